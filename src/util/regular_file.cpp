#include "util/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace util {

namespace {

[[noreturn]] void fail(const char* what, int err) {
  throw FileReadError(std::string(what) + ": " + std::strerror(err), err);
}

}  // namespace

std::string FileReadError::reason() const {
  return error_number ? std::strerror(error_number) : "not a regular file";
}

RegularFile::RegularFile(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) fail("cannot open file", errno);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int err = errno;
    ::close(fd_);
    fail("cannot read file", err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd_);
    if (S_ISDIR(st.st_mode)) fail("cannot read file", EISDIR);
    throw FileReadError("cannot read file: not a regular file", 0);
  }
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  size_ = static_cast<std::size_t>(st.st_size);
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string RegularFile::read_all() {
  std::string out;
  out.resize(size_ + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(out.size() * 2);  // the file grew while being read
    const ssize_t got = ::read(fd_, out.data() + used, out.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail("cannot read file", errno);
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  out.resize(used);
  return out;
}

std::string read_regular_file(const std::filesystem::path& path) {
  RegularFile file(path);
  return file.read_all();
}

}  // namespace util
