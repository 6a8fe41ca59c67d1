// The stable names of the failures the shared helpers report (coded_error.h),
// with the values each names. A page words them in its own language; the
// English messages may change, the names do not.
#pragma once

#include <string_view>

namespace util::failure_codes {

// A file write that failed: params path, reason_code, reason.
inline constexpr std::string_view kFileNotWritten = "file_not_written";
// A file that could not be read: params reason_code, reason; path when known.
inline constexpr std::string_view kFileNotRead = "file_not_read";
// Another failure of the file system (a folder that cannot be made): params
// path, reason_code, reason.
inline constexpr std::string_view kFileSystemFailed = "file_system_failed";
inline constexpr std::string_view kOutOfMemory = "out_of_memory";

// The reasons (reason_code): system error numbers by what they mean; the
// reason's own text is the system's English, shown when the code is "".
inline constexpr std::string_view kPermissionDenied = "system_permission_denied";
inline constexpr std::string_view kNoSpace = "system_no_space";
inline constexpr std::string_view kReadOnly = "system_read_only";
inline constexpr std::string_view kIsFolder = "system_is_folder";
inline constexpr std::string_view kNotFolder = "system_not_folder";
inline constexpr std::string_view kNotFound = "system_not_found";
inline constexpr std::string_view kNameTooLong = "system_name_too_long";
inline constexpr std::string_view kTooManyOpen = "system_too_many_open";
inline constexpr std::string_view kIoError = "system_io_error";
inline constexpr std::string_view kNotRegular = "system_not_regular";

}  // namespace util::failure_codes
