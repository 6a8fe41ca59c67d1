#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "font_app/app/config_store.h"
#include "font_app/app/paths.h"
#include "font_app/app/server.h"
#include "test_env.h"
#include "util/utf8.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using namespace app_test;

namespace {

// The application served on a free loopback port for the life of the object.
struct RunningServer {
  RunningServer() : server(app::create_app(app::RunSettings{})) {
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) return;
    serving = std::thread([this] { server->listen_after_bind(); });
    for (int i = 0; i < 3000 && !server->is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~RunningServer() {
    server->stop();
    if (serving.joinable()) serving.join();
  }
  std::unique_ptr<httplib::Server> server;
  std::thread serving;
  int port = 0;
};

// Several clients change different parts of the configuration at the same
// time through the endpoints; every change must survive, and the file must be
// a whole JSON object whenever anybody reads it.
TEST(Concurrency, OverlappingChangesAllSurvive) {
  clear_user_settings();
  write_resource_config(shipped_resource_config());

  RunningServer running;
  ASSERT_GT(running.port, 0);
  ASSERT_TRUE(running.server->is_running());
  const int port = running.port;

  std::atomic<bool> writers_done{false};
  std::atomic<int> reads{0}, bad_reads{0};
  std::thread reader([&] {
    while (!writers_done) {
      std::error_code ec;
      if (!fs::exists(app::USER_CONFIG_PATH(), ec)) continue;
      const std::string text = read_file(app::USER_CONFIG_PATH());
      json parsed = json::parse(text, nullptr, false);
      if (parsed.is_discarded() || !parsed.is_object()) ++bad_reads;
      ++reads;
    }
  });

  constexpr int kThreads = 6, kPerThread = 8;
  auto glyph = [](int t, int j) { return util::encode_utf8(char32_t(0x410 + t * kPerThread + j)); };
  const char* text_keys[] = {"font_name", "family_name",  "style_name", "copyright",
                             "designer",  "manufacturer", "version"};
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      httplib::Client cli("127.0.0.1", port);
      cli.set_read_timeout(60, 0);
      for (int j = 0; j < kPerThread; ++j) {
        json body = {{"char", glyph(t, j)}, {"x_shift", t + 1}, {"y_shift", j}};
        auto res = cli.Post("/api/glyph-transform", body.dump(), "application/json");
        if (!res || res->status != 200) ++failures;
      }
    });
  }
  writers.emplace_back([&] {
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(60, 0);
    for (const char* key : text_keys) {
      json body = {{key, std::string("set-") + key}};
      auto res = cli.Post("/api/config", body.dump(), "application/json");
      if (!res || res->status != 200) ++failures;
    }
  });
  for (auto& w : writers) w.join();
  writers_done = true;
  reader.join();

  EXPECT_EQ(failures, 0);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(bad_reads, 0);

  json cfg = app::load_config();
  for (int t = 0; t < kThreads; ++t)
    for (int j = 0; j < kPerThread; ++j) {
      const json rec = cfg["glyph_transforms"].value(glyph(t, j), json::object());
      EXPECT_EQ(rec.value("x_shift", 0.0), double(t + 1)) << glyph(t, j);
      EXPECT_EQ(rec.value("y_shift", -1.0), double(j)) << glyph(t, j);
    }
  for (const char* key : text_keys) EXPECT_EQ(cfg.value(key, ""), std::string("set-") + key);
  for (const auto& e : fs::directory_iterator(app::APP_SUPPORT_DIR()))
    EXPECT_EQ(e.path().filename(), "config.json");  // no backups, no temporary files
}

}  // namespace
