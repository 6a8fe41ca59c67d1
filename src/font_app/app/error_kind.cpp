#include "font_app/app/error_kind.h"

#include <cxxabi.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <system_error>
#include <typeinfo>

#include "util/coded_error.h"

namespace app {

std::string error_kind(const std::exception& e) {
  if (auto* k = dynamic_cast<const KindedError*>(&e)) return k->kind();
  if (dynamic_cast<const std::filesystem::filesystem_error*>(&e)) return "FileSystemError";
  if (dynamic_cast<const std::system_error*>(&e)) return "OSError";
  if (dynamic_cast<const nlohmann::json::exception*>(&e)) return "JSONError";
  if (dynamic_cast<const std::invalid_argument*>(&e)) return "ValueError";
  if (dynamic_cast<const std::out_of_range*>(&e) || dynamic_cast<const std::range_error*>(&e))
    return "RangeError";
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "MemoryError";
  return "Error";
}

std::string error_type_name(const std::exception& e) {
  const char* mangled = util::exception_type(e).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

}  // namespace app
