#include "font_app/app/http_support.h"

#include <fmt/core.h>
#include <cctype>
#include <ctime>
#include <exception>
#include <utility>

#include "font_app/app/log.h"

namespace app {

using json = nlohmann::ordered_json;

namespace {

// An oversized chunked body is read and dropped up to this size, then the
// connection is closed.
constexpr size_t kMaxDrainBytes = 16 * 1024 * 1024;

std::string lower_ascii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The request's path as it may appear in a log line: control characters
// escaped, so a crafted URL cannot forge lines.
std::string printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f)
      out += fmt::format("\\x{:02x}", c);
    else
      out.push_back(static_cast<char>(c));
  }
  return out;
}

bool host_allowed(const httplib::Request& req) {
  if (!req.has_header("Host")) return false;
  const std::string host = lower_ascii(req.get_header_value("Host"));
  const std::string port = std::to_string(req.local_port);
  if (host == "127.0.0.1:" + port || host == "localhost:" + port) return true;
  return req.local_port == 80 && (host == "127.0.0.1" || host == "localhost");
}

bool origin_allowed(const httplib::Request& req) {
  const std::string origin = lower_ascii(req.get_header_value("Origin"));
  const std::string port = std::to_string(req.local_port);
  if (origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port) return true;
  return req.local_port == 80 && (origin == "http://127.0.0.1" || origin == "http://localhost");
}

// A refusal sent before the body was read: the connection is closed after it,
// since the unread body would otherwise be taken for the next request.
void refuse(httplib::Response& res, int status, std::string_view code, std::string_view message) {
  reply_error(res, status, code, message);
  res.set_header("Connection", "close");
}

// cpp-httplib compresses a reply with Brotli at its highest quality whenever
// the client accepts "br", as every browser does: over a second for the glyph
// list on this kind of machine, where gzip at zlib's default level takes a few
// milliseconds. The library only reads Accept-Encoding, so the request keeps
// "gzip" alone when it offers it. The Request is the library's own non-const
// object, handed to the pre-routing handler by const reference.
void prefer_gzip(const httplib::Request& req) {
  auto& headers = const_cast<httplib::Request&>(req).headers;
  auto it = headers.find("Accept-Encoding");
  if (it == headers.end() || lower_ascii(it->second).find("br") == std::string::npos) return;
  const bool gzip = lower_ascii(it->second).find("gzip") != std::string::npos;
  headers.erase("Accept-Encoding");
  if (gzip) headers.emplace("Accept-Encoding", "gzip");
}

bool is_blank(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

bool is_chunked(const httplib::Request& req) {
  return lower_ascii(req.get_header_value("Transfer-Encoding")).find("chunked") !=
         std::string::npos;
}

// Reads the whole body within kMaxBodyBytes; throws RequestError (413 or 400).
std::string read_body(const httplib::Request& req, httplib::Response& res,
                      const httplib::ContentReader& reader) {
  std::string body;
  // A request without a length and without chunks carries no body.
  if (!req.has_header("Content-Length") && !is_chunked(req)) return body;
  // A stated length above the limit makes the library skip the body and set
  // 413. A chunked body is read up to the limit, then drained unkept (so the
  // client can finish sending and read the reply), up to kMaxDrainBytes.
  size_t received = 0;
  bool ok = reader([&](const char* data, size_t n) {
    received += n;
    if (received <= kMaxBodyBytes) {
      body.append(data, n);
      return true;
    }
    body.clear();
    return received <= kMaxDrainBytes;
  });
  if (res.status == 413 || received > kMaxBodyBytes) {
    if (!ok) res.set_header("Connection", "close");
    throw RequestError(413, "Request body is larger than 1 MiB")
        .with_code(error_code::kBodyTooLarge);
  }
  if (!ok) {
    res.set_header("Connection", "close");
    throw RequestError(400, "Could not read the request body")
        .with_code(error_code::kBodyUnreadable);
  }
  return body;
}

std::string status_text(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Payload Too Large";
    case 500:
      return "Internal Server Error";
    default:
      return fmt::format("Error {}", status);
  }
}

std::string log_time() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[40];
  std::strftime(buf, sizeof buf, "%d/%b/%Y %H:%M:%S", &local);
  return buf;
}

}  // namespace

bool is_falsy(const json& v) {
  if (v.is_null()) return true;
  if (v.is_boolean()) return !v.get<bool>();
  if (v.is_number()) return v.get<double>() == 0.0;
  if (v.is_string()) return v.get_ref<const std::string&>().empty();
  if (v.is_array() || v.is_object()) return v.empty();
  return false;
}

void reply_json(httplib::Response& res, const json& body, int status) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json");
}

void reply_error(httplib::Response& res, int status, std::string_view code,
                 std::string_view message, const json& params) {
  json body = json::object();
  body["ok"] = false;
  body["error"] = std::string(message);
  body["code"] = std::string(code);
  if (params.is_object() && !params.empty()) body["params"] = params;
  reply_json(res, body, status);
}

std::string RequestError::joined(const json& errors) {
  std::string message;
  for (const auto& [key, text] : errors.items())
    message += (message.empty() ? "" : "; ") + text.get<std::string>();
  return message;
}

RequestError value_refused(const std::string& key, const settings::Problem& problem) {
  return RequestError(400, json{{key, problem.message}})
      .with_details(json{{key, json{{"code", problem.code}, {"params", problem.params}}}});
}

void reply_request_error(httplib::Response& res, const RequestError& e) {
  json body = json::object();
  body["ok"] = false;
  body["error"] = std::string(e.what());
  body["code"] = e.code;
  if (e.params.is_object() && !e.params.empty()) body["params"] = e.params;
  if (e.errors.is_object()) body["errors"] = e.errors;
  if (e.details.is_object() && !e.details.empty()) body["details"] = e.details;
  reply_json(res, body, e.status);
}

json parse_json_body(std::string_view text) {
  if (is_blank(text)) return json::object();
  json value;
  try {
    value = json::parse(text, [](int depth, json::parse_event_t, json&) {
      if (depth > kMaxBodyDepth)
        throw RequestError(400, "Request body is nested too deeply")
            .with_code(error_code::kBodyTooDeep);
      return true;
    });
  } catch (const RequestError&) {
    throw;
  } catch (const nlohmann::json::exception&) {
    throw RequestError(400, "Request body is not valid JSON").with_code(error_code::kBodyNotJson);
  }
  if (is_falsy(value)) return json::object();
  if (!value.is_object())
    throw RequestError(400, "Request body must be a JSON object")
        .with_code(error_code::kBodyNotObject);
  return value;
}

void post_json(httplib::Server& server, const std::string& pattern, JsonPostHandler handler) {
  server.Post(pattern, httplib::Server::HandlerWithContentReader(
                           [handler = std::move(handler)](const httplib::Request& req,
                                                          httplib::Response& res,
                                                          const httplib::ContentReader& reader) {
                             try {
                               json body = parse_json_body(read_body(req, res, reader));
                               handler(body, res);
                             } catch (const RequestError& e) {
                               reply_request_error(res, e);
                             }
                           }));
}

void post_without_body(httplib::Server& server, const std::string& pattern, PostHandler handler) {
  server.Post(pattern, httplib::Server::HandlerWithContentReader(
                           [handler = std::move(handler)](const httplib::Request& req,
                                                          httplib::Response& res,
                                                          const httplib::ContentReader& reader) {
                             try {
                               read_body(req, res, reader);
                               handler(res);
                             } catch (const RequestError& e) {
                               reply_request_error(res, e);
                             }
                           }));
}

void install_request_guards(httplib::Server& server, const RunSettings& settings) {
  server.set_payload_max_length(kMaxBodyBytes);

  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    prefer_gzip(req);
    if (!host_allowed(req)) {
      refuse(res, 403, error_code::kHostRefused,
             "Forbidden: requests must be addressed to this service's own address");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Only GET and POST are routed. Answered here, before the library would
    // wait for a body that a PUT or DELETE without a length never sends.
    if (req.method != "GET" && req.method != "HEAD" && req.method != "POST") {
      refuse(res, 405, error_code::kMethodNotAllowed, "Method not allowed");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.method == "POST" && req.has_header("Origin") && !origin_allowed(req)) {
      refuse(res, 403, error_code::kOriginRefused, "Forbidden: cross-origin request");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.set_exception_handler(
      [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown failure";
        try {
          std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        log_error_line(fmt::format("Error on {} {}: {}", req.method, printable(req.path), what));
        res.status = 500;
        res.set_content(status_text(500), "text/plain; charset=utf-8");
      });

  // Statuses the library sets itself (404, 413, ...) come with an empty body.
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        if (res.status == 413)
          reply_error(res, 413, error_code::kBodyTooLarge, "Request body is larger than 1 MiB");
        else
          res.set_content(status_text(res.status), "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
      }));

  if (settings.debug) {
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      log_line(fmt::format("{} - - [{}] \"{} {} {}\" {} -", req.remote_addr, log_time(), req.method,
                           printable(req.target.empty() ? req.path : req.target), req.version,
                           res.status));
    });
  }
}

}  // namespace app
