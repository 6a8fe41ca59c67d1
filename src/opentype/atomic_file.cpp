// write_file_atomically: a temporary file beside the target, renamed into
// place once it is complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "opentype/font_builder.h"

namespace opentype {

void write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  namespace fs = std::filesystem;
  if (path.empty()) throw std::runtime_error("cannot write a file with an empty path");
  const fs::path target(path);
  if (!target.has_filename()) throw std::runtime_error(fmt::format("'{}' names a folder", path));
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string tmpl = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();

  auto error = [&](const std::string& what, int err) {
    return std::runtime_error(
        fmt::format("cannot write {}: {}: {}", path, what, std::strerror(err)));
  };
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw error("cannot create a temporary file", errno);

  auto abandon = [&](const std::string& what) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmpl.c_str());
    throw error(what, err);
  };
  // The new file keeps an existing file's permissions, else gets rw-r--r--.
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  if (::fchmod(fd, mode) != 0) abandon("cannot set permissions");

  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon("write failed");
    }
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) abandon("fsync failed");
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmpl.c_str());
    throw error("close failed", err);
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmpl.c_str());
    throw error("cannot rename the temporary file into place", err);
  }
}

}  // namespace opentype
