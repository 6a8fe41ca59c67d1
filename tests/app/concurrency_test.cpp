#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "font_app/app/config_store.h"
#include "font_app/app/paths.h"
#include "font_app/app/server.h"
#include "running_server.h"
#include "test_env.h"
#include "util/utf8.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using namespace app_test;

namespace {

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

namespace {

// The mix of requests the page makes while the designer works, run at once
// against sheets that are being rewritten on disk: every reply must be a
// success or a documented refusal, and every setting written along the way
// must survive. KESTRELLE_CONCURRENCY_REQUESTS sets the total (default 240).
TEST(Concurrency, MixedRequestsAgainstChangingSheets) {
  clear_user_settings();
  write_resource_config(shipped_resource_config());
  const fs::path dir = temp_root() / "changing-sheets";
  fs::create_directories(dir);
  const fs::path source = fs::path(KESTRELLE_TEST_SOURCE_DIR) / "resources" / "svg";
  const std::string en = read_file(source / "en.svg"), ru = read_file(source / "ru.svg");
  write_file(dir / "en.svg", en);
  write_file(dir / "ru.svg", ru);

  RunningServer running;
  ASSERT_GT(running.port, 0);
  const int port = running.port;
  {
    httplib::Client cli("127.0.0.1", port);
    auto res =
        cli.Post("/api/svg-folder", json{{"folder", dir.string()}}.dump(), "application/json");
    ASSERT_TRUE(res && res->status == 200) << (res ? res->body : "no reply");
  }

  int total = 240;
  if (const char* n = std::getenv("KESTRELLE_CONCURRENCY_REQUESTS")) total = std::atoi(n);
  std::atomic<int> issued{0}, unexpected{0};
  std::atomic<bool> done{false};
  std::mutex log_mutex;
  std::vector<std::string> log;
  auto note = [&](const std::string& what) {
    ++unexpected;
    std::lock_guard lock(log_mutex);
    if (log.size() < 20) log.push_back(what);
  };

  // Rewrites the sheets (a blank appended or removed), so every glyph
  // request may find them changed.
  std::thread rewriter([&] {
    for (int i = 0; !done; ++i) {
      write_file(dir / "en.svg", i % 2 ? en + " " : en);
      write_file(dir / "ru.svg", i % 2 ? ru : ru + " ");
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  });

  struct Call {
    const char* method;
    const char* path;
    std::string body;
    std::vector<int> allowed;  // besides 200
  };
  const std::vector<Call> calls = {
      {"POST", "/api/suggest-spacing", "{}", {}},
      {"POST", "/api/suggest-kerning", R"({"text": "AVATAR"})", {}},
      {"GET", "/api/glyphs?reload=1", "", {}},
      {"GET", "/api/sheets", "", {}},
      {"POST", "/api/generate", "", {}},
      {"GET", "/api/report", "", {404}},        // before the first generation
      {"GET", "/api/download/ttf", "", {404}},  // likewise
      {"GET", "/api/download/zip", "", {404}},
  };
  constexpr int kClients = 6;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client cli("127.0.0.1", port);
      cli.set_read_timeout(120, 0);
      for (int i = c;; i += kClients) {
        if (issued++ >= total) break;
        const Call& call = calls[static_cast<size_t>(i) % calls.size()];
        // Generation is the slowest by far: one in four of its turns.
        if (std::string_view(call.path) == "/api/generate" && (i / calls.size()) % 4 != 0) continue;
        auto res = call.method == std::string("GET")
                       ? cli.Get(call.path)
                       : cli.Post(call.path, call.body, "application/json");
        if (!res) {
          note(std::string(call.path) + ": no reply");
          continue;
        }
        const bool ok = res->status == 200 || std::find(call.allowed.begin(), call.allowed.end(),
                                                        res->status) != call.allowed.end();
        if (!ok) note(fmt::format("{}: {} {}", call.path, res->status, res->body.substr(0, 200)));
      }
    });
  }
  // Settings written meanwhile, one glyph each: all must survive.
  constexpr int kMarks = 24;
  std::thread writer([&] {
    httplib::Client cli("127.0.0.1", port);
    for (int j = 0; j < kMarks; ++j) {
      json body = {{"char", util::encode_utf8(char32_t(0x2460 + j))}, {"x_shift", j + 1}};
      auto res = cli.Post("/api/glyph-transform", body.dump(), "application/json");
      if (!res || res->status != 200) note("glyph-transform failed");
      res = cli.Post(
          "/api/kerning-pair",
          json{{"pair", util::encode_utf8(char32_t(0x2460 + j)) + "A"}, {"value", -j - 1}}.dump(),
          "application/json");
      if (!res || res->status != 200) note("kerning-pair failed");
    }
  });
  for (auto& t : clients) t.join();
  writer.join();
  done = true;
  rewriter.join();

  for (const auto& line : log) ADD_FAILURE() << line;
  EXPECT_EQ(unexpected, 0);
  const json cfg = app::load_config();
  for (int j = 0; j < kMarks; ++j) {
    const std::string ch = util::encode_utf8(char32_t(0x2460 + j));
    EXPECT_EQ(cfg["glyph_transforms"].value(ch, json::object()).value("x_shift", 0.0), j + 1.0)
        << ch;
    EXPECT_EQ(cfg["kerning"].value(ch + "A", 0), -j - 1) << ch;
  }
}

}  // namespace
