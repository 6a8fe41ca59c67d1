// Failures that carry a stable name beside their English message, so that
// a page can word them in its own language (failure_codes.h lists the
// names given here). A library throws one where the cause is something a
// person can act on (a folder that cannot be written, a setting edited by
// hand); the catcher reads the name with failure_code() and the message
// with what() as before.
#pragma once

#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <typeinfo>
#include <utility>

namespace util {

// A message's stable name and the values it names (an object of texts and
// numbers). An empty code: the message has no name.
struct FailureCode {
  std::string code;
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
};

// What every coded exception is besides its base: the base's type, which
// logs name in its place (exception_type).
class CodedException {
 public:
  virtual ~CodedException() = default;
  virtual const std::type_info& base_type() const = 0;
};

// An exception of type `Base` (std::runtime_error, std::invalid_argument...)
// that also carries its FailureCode; catchers of `Base` see no difference.
template <typename Base>
class Coded : public Base, public FailureCode, public CodedException {
 public:
  Coded(const std::string& message, FailureCode code)
      : Base(message), FailureCode(std::move(code)) {
    if (!params.is_object()) params = nlohmann::ordered_json::object();
  }
  const std::type_info& base_type() const override { return typeid(Base); }
};

// The type a log names for `e`: its own, or for a coded exception its base
// (std::runtime_error rather than util::Coded<std::runtime_error>).
inline const std::type_info& exception_type(const std::exception& e) {
  if (const auto* coded = dynamic_cast<const CodedException*>(&e)) return coded->base_type();
  return typeid(e);
}

// The name of a failure: the one it carries; for the system's own failures
// (a file that cannot be read, a folder that cannot be made) one from its
// error number; an empty code otherwise.
FailureCode failure_code(const std::exception& e);

// The stable name of a system error number ("system_permission_denied"...),
// or "" for one the page has no words for.
std::string system_reason_code(int error_number);

// {"reason_code", "reason"} for a system error number: its name and the
// system's own text, to be added to a failure's params.
void add_system_reason(nlohmann::ordered_json& params, int error_number);

}  // namespace util
