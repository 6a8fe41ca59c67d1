// Opening and reading files that must be regular files. The file is opened
// without blocking and checked with fstat before anything is read, so a FIFO,
// a device or a socket put in a file's place is refused at once instead of
// holding up the reader.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace util {

// Why a file could not be read. what() is one of
//   "cannot open file: <system reason>"
//   "cannot read file: not a regular file"
//   "cannot read file: <system reason>"   (a folder gives "Is a directory")
// without the path, which the caller adds where it wants it.
struct FileReadError : std::runtime_error {
  FileReadError(const std::string& message, int error_number)
      : std::runtime_error(message), error_number(error_number) {}
  int error_number;  // the errno behind it; 0 for "not a regular file"

  // The reason alone: the system's text, or "not a regular file".
  std::string reason() const;
};

// An open descriptor, closed when the object goes.
class RegularFile {
 public:
  // Opens `path` read-only and checks that it is a regular file; throws
  // FileReadError otherwise. The descriptor is blocking again afterwards.
  explicit RegularFile(const std::filesystem::path& path);
  ~RegularFile();
  RegularFile(RegularFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  RegularFile& operator=(RegularFile&&) = delete;

  int fd() const { return fd_; }
  // The size fstat gave when the file was opened.
  std::size_t size() const { return size_; }

  // Everything from the current position to the end (the file may have grown).
  std::string read_all();

 private:
  int fd_ = -1;
  std::size_t size_ = 0;
};

// The whole content of the regular file at `path`; throws FileReadError.
std::string read_regular_file(const std::filesystem::path& path);

}  // namespace util
