#include "util/coded_error.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

#include "util/failure_codes.h"
#include "util/regular_file.h"

namespace util {

std::string system_reason_code(int error_number) {
  switch (error_number) {
    case 0:
      return std::string(failure_codes::kNotRegular);  // FileReadError's "not a regular file"
    case EACCES:
    case EPERM:
      return std::string(failure_codes::kPermissionDenied);
    case ENOSPC:
    case EDQUOT:
      return std::string(failure_codes::kNoSpace);
    case EROFS:
      return std::string(failure_codes::kReadOnly);
    case EISDIR:
      return std::string(failure_codes::kIsFolder);
    case ENOTDIR:
      return std::string(failure_codes::kNotFolder);
    case ENOENT:
      return std::string(failure_codes::kNotFound);
    case ENAMETOOLONG:
      return std::string(failure_codes::kNameTooLong);
    case EMFILE:
    case ENFILE:
      return std::string(failure_codes::kTooManyOpen);
    case EIO:
      return std::string(failure_codes::kIoError);
    default:
      return "";
  }
}

void add_system_reason(nlohmann::ordered_json& params, int error_number) {
  params["reason_code"] = system_reason_code(error_number);
  params["reason"] = error_number ? std::strerror(error_number) : "not a regular file";
}

FailureCode failure_code(const std::exception& e) {
  if (const auto* coded = dynamic_cast<const FailureCode*>(&e)) return *coded;
  FailureCode out;
  if (const auto* read = dynamic_cast<const FileReadError*>(&e)) {
    out.code = failure_codes::kFileNotRead;
    add_system_reason(out.params, read->error_number);
  } else if (const auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
    out.code = failure_codes::kFileSystemFailed;
    out.params["path"] = fs->path1().string();
    if (fs->code().category() == std::generic_category() ||
        fs->code().category() == std::system_category())
      add_system_reason(out.params, fs->code().value());
    else
      out.params["reason_code"] = "", out.params["reason"] = fs->code().message();
  } else if (dynamic_cast<const std::bad_alloc*>(&e)) {
    out.code = failure_codes::kOutOfMemory;
  }
  return out;
}

}  // namespace util
