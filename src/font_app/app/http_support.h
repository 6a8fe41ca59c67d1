// What every route of the service shares: JSON replies, the reading of JSON
// request bodies, and the guards of a loopback service (Host and Origin
// checks, the body size limit, the generic 500, the request log).
#pragma once

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "font_app/app/error_codes.h"
#include "font_app/app/server.h"
#include "font_app/settings/check.h"

namespace app {

// Request bodies larger than this are refused with 413.
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
// JSON bodies nested deeper than this are refused with 400.
inline constexpr int kMaxBodyDepth = 256;

// A request that cannot be served: answered with `status` and
// {"ok": false, "error": what(), "code": code}, with "params" when it holds
// anything. A refused request with `errors` (key -> message) names each
// refused key; the message is their texts joined by "; ". `code` is one of
// error_codes.h: kRequestRefused or kValuesRefused unless with_code() names
// the case.
struct RequestError : std::runtime_error {
  RequestError(int status, const std::string& message)
      : std::runtime_error(message), status(status), code(error_code::kRequestRefused) {}
  RequestError(int status, const char* message) : RequestError(status, std::string(message)) {}
  RequestError(int status, nlohmann::ordered_json errors)
      : std::runtime_error(joined(errors)),
        status(status),
        errors(std::move(errors)),
        code(error_code::kValuesRefused) {}
  // A refusal with `errors`: for each key whose message has a stable name
  // (settings/problem_codes.h), {code, params}, which the page words.
  RequestError& with_details(nlohmann::ordered_json d) {
    details = std::move(d);
    return *this;
  }
  // The case's code, and the values the page fills into its text for it.
  RequestError& with_code(std::string_view c,
                          nlohmann::ordered_json p = nlohmann::ordered_json::object()) {
    code = c;
    params = std::move(p);
    return *this;
  }
  int status;
  nlohmann::ordered_json errors;   // null, or a map from key to message
  nlohmann::ordered_json details;  // null, or a map from key to {code, params}
  std::string code;
  nlohmann::ordered_json params = nlohmann::ordered_json::object();

  static std::string joined(const nlohmann::ordered_json& errors);
};

// The refusal (400) of the value of `key` for `problem`: values_refused
// naming the key, with the problem's code and values in details.
RequestError value_refused(const std::string& key, const settings::Problem& problem);

// {"ok": false, "error": e.what(), "code": e.code} with e.status, and
// "params", "errors" and "details" when e has them.
void reply_request_error(httplib::Response& res, const RequestError& e);

void reply_json(httplib::Response& res, const nlohmann::ordered_json& body, int status = 200);

// {"ok": false, "error": message, "code": code} with `status`, and `params`
// (the values the page fills into its own text for `code`) unless empty.
void reply_error(httplib::Response& res, int status, std::string_view code,
                 std::string_view message,
                 const nlohmann::ordered_json& params = nlohmann::ordered_json::object());

// null, false, 0, "", [] and {}: the values a body or a member counts as absent.
bool is_falsy(const nlohmann::ordered_json& value);

// The body of a JSON request as an object. An absent body, or one whose value
// is null, false, 0, "", [] or {}, is an empty object. Throws RequestError
// (400) for text that is not JSON, for another non-object value, and for
// nesting deeper than kMaxBodyDepth.
nlohmann::ordered_json parse_json_body(std::string_view text);

// A JSON endpoint taking a POST body: the body is read with the size limit
// and handed over as an object (parse_json_body). RequestError thrown by the
// handler becomes its JSON error reply; anything else becomes the generic 500.
using JsonPostHandler =
    std::function<void(const nlohmann::ordered_json& body, httplib::Response& res)>;
void post_json(httplib::Server& server, const std::string& pattern, JsonPostHandler handler);

// A POST endpoint that does not look at its body (it is still read, within
// the size limit, so the connection stays usable).
using PostHandler = std::function<void(httplib::Response& res)>;
void post_without_body(httplib::Server& server, const std::string& pattern, PostHandler handler);

// Installs the request checks (Host, Origin), the size limit, the generic
// 500 for failures no endpoint catches, short bodies for bare error statuses,
// and the request log (every request in debug mode, otherwise nothing).
void install_request_guards(httplib::Server& server, const RunSettings& settings);

}  // namespace app
