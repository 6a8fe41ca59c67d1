// JSON bodies of any bytes through the settings, transform and folder
// endpoints, in process: the request is handed to the service's own server
// (routing, request checks, body reading) on a stream in memory. Nothing may
// crash, no endpoint but the folder choice may answer 500, and whatever the
// request did, the stored settings stay ones a font can hold.
//
// The first byte picks the endpoint; the rest is the body. The service runs
// in a temporary world (HOME, XDG_DATA_HOME and a resource folder with the
// shipped config.json), under /dev/shm where there is one, so that the
// settings writes' fsync costs little.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "font_app/app/bounded_server.h"
#include "font_app/app/config_store.h"
#include "font_app/app/paths.h"
#include "font_app/app/server.h"
#include "font_app/app/service_lifetime.h"
#include "font_app/settings/check.h"
#include "font_app/settings/schema.h"
#include "util/utf8.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

class MemoryStream final : public httplib::Stream {
 public:
  explicit MemoryStream(std::string_view in) : in_(in) {}
  bool is_readable() const override { return pos_ < in_.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const size_t n = std::min(size, in_.size() - pos_);
    std::memcpy(ptr, in_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    out.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 40000;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 5000;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

  std::string out;

 private:
  std::string_view in_;
  size_t pos_ = 0;
};

// The service's server with its request handling callable from here.
struct FuzzServer : app::BoundedServer {
  using app::BoundedServer::BoundedServer;
  using httplib::Server::process_request;
};

FuzzServer* g_server = nullptr;

void make_world() {
  const fs::path base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
  std::string tmpl = (base / "kestrelle-fuzz-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  const fs::path root = tmpl;
  fs::create_directories(root / "home");
  fs::create_directories(root / "resources");
  fs::copy_file(fs::path(KESTRELLE_SOURCE_RESOURCE_DIR) / "config.json",
                root / "resources" / "config.json");
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("KESTRELLE_RESOURCE_DIR", (root / "resources").c_str(), 1);
  // The service's own log lines (stdout) would drown the fuzzer's.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

bool finite_number(const json& v) {
  return v.is_number() && std::isfinite(v.get<double>());
}

// Whatever the requests did, the stored settings are ones a font can hold.
void check_stored_settings() {
  std::ifstream in(app::USER_CONFIG_PATH(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const json cfg = json::parse(text.str(), nullptr, false);
  if (!cfg.is_object()) std::abort();
  if (!settings::stored_setting_problems(cfg).empty()) std::abort();
  for (const auto& s : settings::schema())
    if (s.kind == settings::Kind::Text)
      if (auto it = cfg.find(std::string(s.key)); it != cfg.end() && !it->is_string()) std::abort();
  for (const char* key : {"svg_en", "svg_ru", "svg_dir"})
    if (auto it = cfg.find(key); it != cfg.end() && !it->is_string()) std::abort();
  if (auto it = cfg.find("glyph_transforms"); it != cfg.end()) {
    if (!it->is_object()) std::abort();
    for (const auto& [ch, t] : it->items()) {
      if (!util::single_code_point(ch) || !t.is_object()) std::abort();
      for (const char* field : {"x_shift", "y_shift", "scale", "lsb_delta", "rsb_delta"})
        if (!finite_number(t.value(field, json()))) std::abort();
      if (!(t["scale"].get<double>() > 0)) std::abort();
    }
  }
  // Keep the file small: start afresh now and then.
  if (text.str().size() > 64 * 1024) fs::remove_all(app::APP_SUPPORT_DIR());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  make_world();
  auto lifetime = std::make_shared<app::ServiceLifetime>();
  g_server = new FuzzServer(lifetime);
  app::install_app(*g_server, app::RunSettings{}, lifetime);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kPaths[] = {"/api/config", "/api/glyph-transform", "/api/svg-folder"};
  const size_t endpoint = data[0] % 3;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string request = std::string("POST ") + kPaths[endpoint] +
                        " HTTP/1.1\r\nHost: 127.0.0.1:5000\r\n"
                        "Origin: http://127.0.0.1:5000\r\n"
                        "Content-Type: application/json\r\n"
                        "Content-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  request.append(body);

  MemoryStream stream(request);
  bool closed = false;
  g_server->process_request(stream, true, closed, nullptr);

  int status = 0;
  if (stream.out.rfind("HTTP/1.1 ", 0) != 0 ||
      std::sscanf(stream.out.c_str() + 9, "%d", &status) != 1)
    std::abort();
  // The folder choice answers a folder that is not a text with the generic 500.
  if (status >= 500 && endpoint != 2) std::abort();
  check_stored_settings();
  return 0;
}
