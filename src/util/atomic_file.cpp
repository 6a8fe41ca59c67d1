#include "util/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "util/coded_error.h"
#include "util/durable_write.h"
#include "util/failure_codes.h"

namespace util {

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  namespace fs = std::filesystem;
  static std::atomic<unsigned> counter{0};
  if (path.empty()) throw std::runtime_error("cannot write a file with an empty path");
  const DurableWrite durable;
  if (!path.has_filename()) {
    nlohmann::ordered_json params{{"path", path.string()}};
    add_system_reason(params, EISDIR);
    throw Coded<std::runtime_error>(fmt::format("'{}' names a folder", path.string()),
                                    {std::string(failure_codes::kFileNotWritten), params});
  }
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  auto error = [&](const std::string& what, int err) {
    nlohmann::ordered_json params{{"path", path.string()}};
    add_system_reason(params, err);
    return Coded<std::runtime_error>(
        fmt::format("cannot write {}: {}: {}", path.string(), what, std::strerror(err)),
        {std::string(failure_codes::kFileNotWritten), std::move(params)});
  };

  fs::path tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = folder /
          fmt::format(".{}{}{}-{}", path.filename().string(), kTempInfix, ::getpid(), counter++);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw error("cannot create a temporary file", errno);

  auto abandon = [&](const std::string& what) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    throw error(what, err);
  };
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
    ::unlink(tmp.c_str());
    throw error("close failed", err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw error("cannot rename the temporary file into place", err);
  }
}

}  // namespace util
