// Short names for the kinds of failure the service reports to the page.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace app {

// A failure that names its own kind (for instance "FolderCheckError").
class KindedError : public std::runtime_error {
 public:
  KindedError(std::string kind, const std::string& message)
      : std::runtime_error(message), kind_(std::move(kind)) {}
  const std::string& kind() const { return kind_; }

 private:
  std::string kind_;
};

// The kind of `e`: a KindedError's own; "FileSystemError", "OSError",
// "JSONError", "ValueError", "RangeError", "MemoryError" for the standard
// failures the service meets; "Error" otherwise.
std::string error_kind(const std::exception& e);

// The dynamic type of `e`, demangled ("std::filesystem::filesystem_error"):
// the detail printed with a caught failure on standard error.
std::string error_type_name(const std::exception& e);

}  // namespace app
