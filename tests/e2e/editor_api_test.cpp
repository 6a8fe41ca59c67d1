// The editor endpoints of kestrelle-serve from outside: the glyph list and
// its cache, generation and download, the sheet-folder choice (typed and
// through a stand-in picker), and the event stream. Every test runs its own
// server in a temporary world whose resource folder holds the fixture sheets
// of tests/fixtures/endpoints as svg/en.svg and svg/ru.svg.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "serve_support.h"

namespace {

using namespace e2e;
using json = nlohmann::ordered_json;

const fs::path kFixtures = fs::path(KESTRELLE_TEST_SOURCE_DIR) / "tests" / "fixtures" / "endpoints";

std::vector<std::string> keys_of(const json& object) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : object.items()) keys.push_back(k);
  return keys;
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Moves a file's modification time by `seconds` from what it is now.
void shift_mtime(const fs::path& path, double seconds) {
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
  const long long ns =
      st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec + static_cast<long long>(seconds * 1e9);
  timespec times[2] = {{0, UTIME_OMIT},
                       {static_cast<time_t>(ns / 1000000000LL), ns % 1000000000LL}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The exit status of a program run with `args`, without a shell.
int run_program(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An HTTP request on a socket of its own, read as it arrives: for event
// streams, which never end by themselves within a test.
class RawRequest {
 public:
  RawRequest(int port, const std::string& path) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    const std::string request = "GET " + path +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nAccept: text/event-stream\r\n\r\n";
    send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
  }
  ~RawRequest() { close(); }
  RawRequest(const RawRequest&) = delete;
  RawRequest& operator=(const RawRequest&) = delete;

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Reads until `text` has arrived `times` times in all, the peer closes, or
  // the time runs out.
  bool wait_for(const std::string& text, std::chrono::seconds timeout = 30s, size_t times = 1) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (count_of(received_, text) < times) {
      if (fd_ < 0 || closed_) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 200))) <= 0) continue;
      char buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
        return count_of(received_, text) >= times;
      }
      received_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

  const std::string& received() const { return received_; }
  int status() const {
    if (received_.size() < 12) return -1;
    return std::atoi(received_.c_str() + 9);
  }

 private:
  int fd_ = -1;
  bool closed_ = false;
  std::string received_;
};

class EditorApi : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(world_.root / "resources" / "svg");
    fs::copy_file(kFixtures / "en.svg", en_sheet());
    fs::copy_file(kFixtures / "ru.svg", ru_sheet());
  }

  // Starts the server, with `env` added to its environment and the world's
  // root as its working folder.
  void start(std::vector<std::pair<std::string, std::string>> env = {}) {
    ServeOptions options;
    options.env = std::move(env);
    options.cwd = world_.root;
    serve_ = start_serving(world_, options, port_);
    ASSERT_TRUE(serve_) << "kestrelle-serve did not start";
  }

  fs::path en_sheet() const { return world_.root / "resources" / "svg" / "en.svg"; }
  fs::path ru_sheet() const { return world_.root / "resources" / "svg" / "ru.svg"; }
  fs::path output_dir() const { return world_.support_dir() / "output"; }
  fs::path serve_dir() const { return fs::path(KESTRELLE_SERVE_PATH).parent_path(); }

  httplib::Client client() {
    httplib::Client cli("127.0.0.1", port_);
    cli.set_connection_timeout(10, 0);
    cli.set_read_timeout(120, 0);
    cli.set_write_timeout(60, 0);
    return cli;
  }

  httplib::Result get(const std::string& path) { return client().Get(path.c_str()); }

  std::pair<int, json> get_json(const std::string& path) {
    auto res = get(path);
    if (!res) return {-1, json()};
    return {res->status, json::parse(res->body, nullptr, false)};
  }

  std::pair<int, json> post(const std::string& path, const std::string& body = "") {
    auto res = body.empty() ? client().Post(path.c_str())
                            : client().Post(path.c_str(), body, "application/json");
    if (!res) return {-1, json()};
    return {res->status, json::parse(res->body, nullptr, false)};
  }

  json config() { return get_json("/api/config").second; }

  // Merges `changes` into the user configuration file (after a first load).
  void change_user_file(const json& changes) {
    config();
    json cfg = json::parse(read_file(world_.user_config()));
    for (const auto& [k, v] : changes.items()) cfg[k] = v;
    // Written whole and renamed into place: the service may read the file
    // at any moment (its watcher), and on a busy machine a file caught
    // emptied for long enough counts as damaged and is set aside.
    const fs::path next = world_.user_config().string() + ".next";
    write_file(next, cfg.dump(2));
    fs::rename(next, world_.user_config());
  }

  TempWorld world_;
  std::unique_ptr<ServeProcess> serve_;
  int port_ = 0;
};

// ---------------------------------------------------------------------------
// Glyph list

TEST_F(EditorApi, GlyphEntriesMatchTheHandWorkedValues) {
  start();
  // b: every value set, its legacy offset ignored; 😀: only x_shift, so its
  // y shift comes from the legacy map.
  change_user_file({{"glyph_transforms",
                     {{"b",
                       {{"x_shift", 0.004},
                        {"y_shift", 10},
                        {"scale", 2},
                        {"lsb_delta", 2.675},
                        {"rsb_delta", -0.125}}},
                      {"😀", {{"x_shift", -0.3334}}}}},
                    {"glyph_vertical_offsets", {{"b", 99}, {"😀", 3}}}});

  auto [status, reply] = get_json("/api/glyphs");
  ASSERT_EQ(status, 200);
  EXPECT_EQ(keys_of(reply),
            (std::vector<std::string>{"glyphs", "total", "scale", "metrics", "composed"}));
  EXPECT_EQ(reply["composed"], json::array());  // no mark drawn
  // Tallest glyph: A and я, 80 units above their baselines; 700 / 80.
  EXPECT_EQ(reply["scale"], 8.75);
  EXPECT_EQ(reply["total"], 4);
  EXPECT_EQ(reply["metrics"].dump(),
            R"({"upm":1000,"ascender":780,"descender":-220,"line_gap":0,"left_bearing":40,)"
            R"("right_bearing":40,"tracking":0,"space_width":300,"scale_basis":"capitals",)"
            R"("scale_glyphs":["A","я"],"scale_set_by":"tallest",)"
            R"("stated_cap_height":700,"stated_x_height":500})");

  // Thumbnail X = ((x - xmin) k + xs) s + ox, Y = ((y - ymin) k - ys) s + oy;
  // in-font x = ((x - xmin) k + xs) S + 40 + lsb, y = 780 - (100 - y + ys) k S.
  struct Expected {
    const char* char_;
    const char* unicode;
    unsigned unicode_val;
    const char* preview_d;
    const char* font_preview_d;
    std::vector<double> bbox;
    int font_height, font_width;
    double advance;
    double baseline, x_shift, y_shift, scale_mul, lsb, rsb;
  } expected[] = {
      // A: s = min(90/40, 90/80) = 1.125, ox = 27.5, oy = 5; height 80 * 8.75.
      {"A",
       "U+0041",
       0x41,
       "M27.50,95.00 L50.00,5.00 L72.50,95.00 Z",
       "M40.00,780.00 L215.00,80.00 L390.00,780.00 Z",
       {10, 20, 50, 100},
       700,
       350,
       430.0,
       100.0,
       0.0,
       0.0,
       1.0,
       0.0,
       0.0},
      // b: s = 1.5, ox = 35, oy = 5, k = 2, xs = 0.004 (reported as 0.0, still
      // moving the paths), ys = 10; L = 40 + 2.675. advance 350 + 80 + 2.675 - 0.125.
      {"b",
       "U+0062",
       0x62,
       "M35.01,170.00 L35.01,-10.00 C65.01,-10.00 95.01,20.00 95.01,50.00 L95.01,170.00 Z",
       "M42.71,605.00 L42.71,-445.00 C217.71,-445.00 392.71,-270.00 392.71,-95.00 "
       "L392.71,605.00 Z",
       {60, 40, 80, 100},
       1050,
       350,
       432.55,
       100.0,
       0.0,
       10.0,
       2.0,
       2.67,
       -0.12},
      // я: the 0.25 edges round to even in the reply only.
      {"я",
       "U+044F",
       0x44F,
       "M27.50,5.00 L72.50,5.00 L72.50,95.00 L27.50,95.00 Z",
       "M40.00,80.00 L390.00,80.00 L390.00,780.00 L40.00,780.00 Z",
       {0.2, 0.0, 40.2, 80.0},
       700,
       350,
       430.0,
       80.0,
       0.0,
       0.0,
       1.0,
       0.0,
       0.0},
      // 😀: s = 15, ox = 5, oy = 42.5, xs = -0.3334 puts its left edge at
      // X = -0.001 ("-0.00"), ys = 3 from the legacy map. Width 6 * 8.75 =
      // 52.5 goes to the even 52; height 8.75 to 9.
      {"😀",
       "U+1F600",
       0x1F600,
       "M-0.00,-2.50 L90.00,-2.50 L90.00,12.50 L-0.00,12.50 Z",
       "M37.08,745.00 L89.58,745.00 L89.58,753.75 L37.08,753.75 Z",
       {90, 99, 96, 100},
       9,
       52,
       132.0,
       100.0,
       -0.33,
       3.0,
       1.0,
       0.0,
       0.0},
  };
  const json& glyphs = reply["glyphs"];
  ASSERT_EQ(glyphs.size(), std::size(expected));
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const json& g = glyphs[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.char_);
    EXPECT_EQ(keys_of(g),
              (std::vector<std::string>{
                  "char", "unicode", "unicode_val", "preview_d", "font_preview_d", "bbox",
                  "font_height", "font_width", "advance", "row", "sheet", "baseline", "x_shift_svg",
                  "y_shift_svg", "scale_mul", "lsb_delta", "rsb_delta", "warnings"}));
    EXPECT_EQ(g["warnings"], json::array());
    EXPECT_EQ(g["char"], e.char_);
    EXPECT_EQ(g["unicode"], e.unicode);
    EXPECT_EQ(g["unicode_val"], e.unicode_val);
    EXPECT_EQ(g["preview_d"], e.preview_d);
    EXPECT_EQ(g["font_preview_d"], e.font_preview_d);
    EXPECT_EQ(g["bbox"], json(e.bbox));
    EXPECT_EQ(g["font_height"], e.font_height);
    EXPECT_EQ(g["font_width"], e.font_width);
    EXPECT_DOUBLE_EQ(g["advance"].get<double>(), e.advance);
    EXPECT_EQ(g["row"], 0);
    EXPECT_EQ(g["baseline"], e.baseline);
    EXPECT_EQ(g["x_shift_svg"], e.x_shift);
    EXPECT_EQ(g["y_shift_svg"], e.y_shift);
    EXPECT_EQ(g["scale_mul"], e.scale_mul);
    EXPECT_EQ(g["lsb_delta"], e.lsb);
    EXPECT_EQ(g["rsb_delta"], e.rsb);
  }

  // The metrics in effect come from the configuration at each request.
  ASSERT_EQ(post("/api/config", R"({"tracking": 5, "left_bearing": 10, "cap_height": 350})").first,
            200);
  auto [status2, after] = get_json("/api/glyphs");
  ASSERT_EQ(status2, 200);
  EXPECT_EQ(after["scale"], 4.375);
  EXPECT_EQ(after["metrics"]["tracking"], 5);
  EXPECT_EQ(after["glyphs"][0]["font_width"], 175);
  EXPECT_DOUBLE_EQ(after["glyphs"][0]["advance"].get<double>(), 175 + 10 + 40 + 5);
  EXPECT_EQ(after["glyphs"][0]["font_preview_d"], "M10.00,780.00 L97.50,430.00 L185.00,780.00 Z");
}

TEST_F(EditorApi, GlyphCacheParsesOnlyWhenPathsOrModificationTimesChange) {
  start();
  // The Russian sheet path leads nowhere, so every parse prints one warning
  // line naming it, normalised against the resource folder.
  change_user_file({{"svg_ru", "./svg/../svg/late.svg"}});
  const fs::path late = world_.root / "resources" / "svg" / "late.svg";
  const std::string warning = "Warning: could not parse " + late.string() + ":";
  auto warnings = [&] { return count_of(serve_->stdout_text(), warning); };

  struct Step {
    const char* what;
    std::function<void()> action;
    const char* path;
    size_t warnings_after;
    int total_after;
  } steps[] = {
      {"first request parses", [] {}, "/api/glyphs", 1, 3},
      {"unchanged sheets are not parsed again", [] {}, "/api/glyphs", 1, 3},
      {"reload=true is not reload", [] {}, "/api/glyphs?reload=true", 1, 3},
      {"reload=1 empties the cache", [] {}, "/api/glyphs?reload=1", 2, 3},
      {"a touched sheet is parsed again", [&] { shift_mtime(en_sheet(), 10); }, "/api/glyphs", 3,
       3},
      {"a modification time moving back counts too", [&] { shift_mtime(en_sheet(), -0.25); },
       "/api/glyphs", 4, 3},
      {"a sheet that comes into existence is read",
       [&] { fs::copy_file(kFixtures / "ru.svg", late); }, "/api/glyphs", 4, 4},
      {"and then cached", [] {}, "/api/glyphs", 4, 4},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.action();
    auto [status, reply] = get_json(step.path);
    ASSERT_EQ(status, 200);
    EXPECT_EQ(reply["total"], step.total_after);
    EXPECT_EQ(warnings(), step.warnings_after);
  }

  // An absolute path is used as written, ".." and all.
  const std::string absolute = (world_.root / "resources" / "svg" / ".." / "none.svg").string();
  change_user_file({{"svg_ru", absolute}});
  ASSERT_EQ(get_json("/api/glyphs").first, 200);
  EXPECT_NE(serve_->stdout_text().find("Warning: could not parse " + absolute + ":"),
            std::string::npos);

  // With no glyph at all, the scale is the cap height itself.
  change_user_file({{"svg_en", absolute}});
  auto [status, empty] = get_json("/api/glyphs");
  ASSERT_EQ(status, 200);
  EXPECT_EQ(empty["glyphs"], json::array());
  EXPECT_EQ(empty["total"], 0);
  EXPECT_EQ(empty["scale"], 700.0);
}

TEST_F(EditorApi, SpecialFilesInPlaceOfFilesAreRefusedWithoutWaiting) {
  // Opening a FIFO for reading waits for a writer; none ever comes here. Each
  // request is given 20 s before it counts as hung.
  start();
  ASSERT_EQ(get_json("/api/glyphs").second["total"], 4);
  ASSERT_EQ(post("/api/generate").first, 200);
  auto quick = [&] {
    httplib::Client cli("127.0.0.1", port_);
    cli.set_read_timeout(20, 0);
    return cli;
  };

  fs::remove(en_sheet());
  ASSERT_EQ(mkfifo(en_sheet().c_str(), 0600), 0);
  for (int i = 0; i < 2; ++i) {
    auto glyphs = quick().Get("/api/glyphs");
    ASSERT_TRUE(glyphs) << "the glyph list hangs";
    EXPECT_EQ(glyphs->status, 200);
    EXPECT_EQ(json::parse(glyphs->body)["total"], 1);  // the Russian sheet's alone
  }
  auto generated = quick().Post("/api/generate");
  ASSERT_TRUE(generated) << "generation hangs";
  EXPECT_EQ(generated->status, 200);
  EXPECT_NE(serve_->stdout_text().find("Warning: could not parse " + en_sheet().string() +
                                       ": cannot read file: not a regular file"),
            std::string::npos);

  // A font file replaced by a FIFO: the download fails at once.
  const fs::path ttf = output_dir() / "Vantor-Regular.ttf";
  fs::remove(ttf);
  ASSERT_EQ(mkfifo(ttf.c_str(), 0600), 0);
  auto download = quick().Get("/api/download/ttf");
  ASSERT_TRUE(download) << "the download hangs";
  EXPECT_EQ(download->status, 500);

  // The settings file replaced by a FIFO counts as damaged: moved aside and
  // replaced by the defaults.
  fs::remove(world_.user_config());
  ASSERT_EQ(mkfifo(world_.user_config().c_str(), 0600), 0);
  auto settings = quick().Get("/api/config");
  ASSERT_TRUE(settings) << "reading the settings hangs";
  EXPECT_EQ(settings->status, 200);
  EXPECT_TRUE(fs::is_regular_file(world_.user_config()));
}

// ---------------------------------------------------------------------------
// Generate and download

TEST_F(EditorApi, GenerateWritesAllThreeFormatsAndEachDownloads) {
  start();
  ASSERT_EQ(post("/api/config", R"({"family_name": "My Font", "style_name": "Bold Italic"})").first,
            200);
  auto [status, reply] = post("/api/generate");
  ASSERT_EQ(status, 200) << serve_->stderr_text();
  EXPECT_EQ(reply.dump(),
            R"({"ok":true,"files":{"otf":"MyFont-BoldItalic.otf","ttf":"MyFont-BoldItalic.ttf",)"
            R"("woff2":"MyFont-BoldItalic.woff2"},"errors":[],"scale":8.75})");
  EXPECT_NE(serve_->stdout_text().find("  TTF saved: " +
                                       (output_dir() / "MyFont-BoldItalic.ttf").string()),
            std::string::npos);

  struct Case {
    const char* format;
    const char* content_type;
  } cases[] = {{"otf", "font/otf"}, {"ttf", "font/ttf"}, {"woff2", "font/woff2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const fs::path file = output_dir() / (std::string("MyFont-BoldItalic.") + c.format);
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(run_program({"/usr/bin/ots-sanitize", file.string()}), 0);

    auto res = get(std::string("/api/download/") + c.format);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), c.content_type);
    EXPECT_EQ(res->get_header_value("Content-Disposition"),
              std::string("attachment; filename=\"MyFont-BoldItalic.") + c.format + "\"");
    EXPECT_TRUE(res->body == read_file(file)) << "the download differs from the file";
  }
}

TEST_F(EditorApi, GenerateReportsAFailedFormatWithStatus200) {
  start();
  // A folder where the TTF file goes: the TTF fails, and with it the WOFF2.
  fs::create_directories(output_dir() / "Vantor-Regular.ttf");
  auto [status, reply] = post("/api/generate");
  ASSERT_EQ(status, 200);
  EXPECT_EQ(keys_of(reply),
            (std::vector<std::string>{"ok", "files", "errors", "scale", "details"}));
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["files"], json({{"otf", "Vantor-Regular.otf"}}));
  ASSERT_EQ(reply["errors"].size(), 1u);
  EXPECT_EQ(reply["errors"][0].get<std::string>().rfind("TTF: ", 0), 0u) << reply["errors"][0];
  // The same error by its code, with the format and the failure's text.
  ASSERT_EQ(reply["details"].size(), 1u);
  EXPECT_EQ(reply["details"][0]["code"], "build_format_failed");
  EXPECT_EQ(reply["details"][0]["params"]["format"], "TTF");
  EXPECT_EQ("TTF: " + reply["details"][0]["params"]["detail"].get<std::string>(),
            reply["errors"][0]);
  // And the cause by its own code: the file's place is taken by a folder.
  EXPECT_EQ(reply["details"][0]["params"]["detail_code"], "file_not_written");
  EXPECT_EQ(reply["details"][0]["params"]["reason_code"], "system_is_folder");
  EXPECT_EQ(reply["details"][0]["params"]["path"], (output_dir() / "Vantor-Regular.ttf").string());
  EXPECT_EQ(reply["scale"], 8.75);

  auto otf = get("/api/download/otf");
  ASSERT_TRUE(otf);
  EXPECT_EQ(otf->status, 200);
  auto woff2 = get("/api/download/woff2");
  ASSERT_TRUE(woff2);
  EXPECT_EQ(woff2->status, 404);
  EXPECT_EQ(woff2->body, "WOFF2 file not found \u2014 click Generate first");
}

TEST_F(EditorApi, GenerateFailuresOutsideAFormat) {
  start();
  // An output folder that cannot be created fails before the build: the
  // generic server error.
  write_file(world_.root / "a-file", "x");
  change_user_file({{"output_dir", (world_.root / "a-file" / "out").string()}});
  auto res = client().Post("/api/generate");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_EQ(res->body, "Internal Server Error");
}

TEST_F(EditorApi, RefusedSettingsLeaveGlyphListAndGenerationWorking) {
  start();
  for (const char* body :
       {R"({"upm": "-9223372036854775808"})", R"({"line_gap": -9223372036854775808})",
        R"({"upm": 0})", R"({"ascender": 70000})", R"({"family_name": {"x": [1, 2]}})",
        R"({"style_name": ["Bold"]})", R"({"cap_height": -700})"})
    EXPECT_EQ(post("/api/config", body).first, 400) << body;
  auto [status, glyphs] = get_json("/api/glyphs");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(glyphs["scale"], 8.75);
  EXPECT_FALSE(glyphs.contains("warnings"));
  auto [gen_status, generated] = post("/api/generate");
  EXPECT_EQ(gen_status, 200);
  EXPECT_EQ(generated["ok"], true) << generated.dump();
  auto download = get("/api/download/ttf");
  ASSERT_TRUE(download);
  EXPECT_EQ(download->status, 200);
}

TEST_F(EditorApi, HandEditedSettingsNoFontCanHoldGiveWarningsNot500) {
  start();
  change_user_file({{"upm", 0},
                    {"ascender", 70000},
                    {"cap_height", -700},
                    {"line_gap", "-9223372036854775808"},
                    {"family_name", {{"x", {1, 2}}}}});
  // The glyph list carries on with the defaults in their place and says so.
  auto [status, glyphs] = get_json("/api/glyphs");
  ASSERT_EQ(status, 200);
  EXPECT_EQ(glyphs["total"], 4);
  EXPECT_EQ(glyphs["scale"], 8.75);  // cap height 700
  EXPECT_EQ(glyphs["metrics"]["upm"], 1000);
  EXPECT_EQ(glyphs["metrics"]["ascender"], 780);
  ASSERT_EQ(glyphs["warnings"].size(), 4u) << glyphs["warnings"].dump();
  const char* expected[] = {
      "upm must be a whole number from 16 to 16384, not 0; 1000 used instead",
      "ascender must be a whole number from 1 to 32767, not 70000; 780 used instead",
      "line_gap must be a whole number from -32768 to 32767, not \"-9223372036854775808\"; 0 "
      "used instead",
      "cap_height must be a whole number from 1 to 32767, not -700; 700 used instead",
  };
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(glyphs["warnings"][i], expected[i]);
  // Each by its code, naming the setting, the default used and the problem.
  ASSERT_EQ(glyphs["warning_details"].size(), 4u);
  EXPECT_EQ(glyphs["warning_details"][0], json::parse(R"({"code": "setting_used_instead",
      "params": {"key": "upm", "replacement": "1000",
                 "problem": "upm must be a whole number from 16 to 16384, not 0",
                 "problem_code": "setting_not_whole", "min": 16, "max": 16384, "value": "0"}})"));

  // Glyph adjustments that cannot be read cost their glyph its adjustment,
  // not the list.
  change_user_file({{"glyph_transforms", {{"A", 5}}}});
  auto [adjusted_status, adjusted] = get_json("/api/glyphs");
  ASSERT_EQ(adjusted_status, 200);
  EXPECT_EQ(adjusted["total"], 4);
  ASSERT_EQ(adjusted["warnings"].size(), 5u) << adjusted["warnings"].dump();
  EXPECT_EQ(adjusted["warnings"][4],
            "the glyph transform of 'A' is not a JSON object: 5; 'A' shown unadjusted");
  EXPECT_EQ(adjusted["warning_details"][4]["code"], "glyph_shown_unadjusted");
  EXPECT_EQ(adjusted["warning_details"][4]["params"]["glyph"], "A");
  EXPECT_EQ(adjusted["warning_details"][4]["params"]["problem_code"], "adjustment_not_map");
  change_user_file({{"glyph_transforms", json::object()}});

  // Generation names every such key and builds nothing.
  auto [gen_status, generated] = post("/api/generate");
  EXPECT_EQ(gen_status, 200);
  EXPECT_EQ(generated["ok"], false);
  EXPECT_EQ(generated["files"], json::object());
  ASSERT_EQ(generated["errors"].size(), 5u) << generated.dump();
  EXPECT_EQ(generated["errors"][0], R"(Settings: family_name must be a text, not {"x":[1,2]})");
  EXPECT_EQ(generated["errors"][1], "Settings: upm must be a whole number from 16 to 16384, not 0");
  // Beside each error its code and values, for a page in another language.
  ASSERT_EQ(generated["details"].size(), 5u);
  EXPECT_EQ(generated["details"][0], json::parse(R"({"code": "setting_not_text",
                            "params": {"key": "family_name", "value": "{\"x\":[1,2]}"}})"));
  EXPECT_EQ(generated["details"][1], json::parse(R"({"code": "setting_not_whole",
                            "params": {"key": "upm", "min": 16, "max": 16384, "value": "0"}})"));
  EXPECT_FALSE(fs::exists(output_dir() / "Vantor-Regular.otf"));
  // A download cannot even name its file; a link of the page in Russian
  // says so in Russian.
  auto download = get("/api/download/otf");
  ASSERT_TRUE(download);
  EXPECT_EQ(download->status, 409);
  EXPECT_EQ(download->body, R"(family_name must be a text, not {"x":[1,2]})");
  auto russian = get("/api/download/otf?lang=ru");
  ASSERT_TRUE(russian);
  EXPECT_EQ(russian->status, 409);
  EXPECT_EQ(russian->body, R"(family_name: нужен текст, а не {"x":[1,2]})");

  // Setting the values right again is all it takes.
  ASSERT_EQ(post("/api/apply-recommended-metrics").first, 200);
  ASSERT_EQ(post("/api/config", R"({"family_name": "Vantor"})").first, 200);
  EXPECT_FALSE(get_json("/api/glyphs").second.contains("warnings"));
  EXPECT_EQ(post("/api/generate").second["ok"], true);
}

TEST_F(EditorApi, OutputFolderAndDownloadRefusals) {
  start();
  struct Case {
    std::string output_dir;  // as stored
    fs::path expected;       // where the files land
  } cases[] = {
      {(world_.root / "x" / ".." / "abs-out").string(), world_.root / "abs-out"},
      {fs::relative(world_.root / "rel-out", serve_dir()).string() + "/", world_.root / "rel-out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output_dir);
    change_user_file({{"output_dir", c.output_dir}});
    ASSERT_EQ(post("/api/generate").first, 200);
    EXPECT_TRUE(fs::is_regular_file(c.expected / "Vantor-Regular.ttf"));
    auto res = get("/api/download/ttf");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }

  struct Refusal {
    const char* path;
    int status;
    const char* body;
  } refusals[] = {
      {"/api/download/TTF", 400, "invalid format"},
      {"/api/download/pdf", 400, "invalid format"},
      // The family name changed after the generation: nothing under the new name.
      {"/api/download/otf", 404, "OTF file not found \u2014 click Generate first"},
      {"/api/download/ttf", 404, "TTF file not found \u2014 click Generate first"},
      {"/api/download/woff2", 404, "WOFF2 file not found \u2014 click Generate first"},
      // The page's links name its language; any other is English.
      {"/api/download/pdf?lang=ru", 400, "недопустимый формат"},
      {"/api/download/woff2?lang=ru", 404,
       "Файл WOFF2 не найден \u2014 сначала нажмите «Создать шрифты»"},
      {"/api/download/woff2?lang=de", 404, "WOFF2 file not found \u2014 click Generate first"},
  };
  ASSERT_EQ(post("/api/config", R"({"family_name": "Other"})").first, 200);
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.path);
    auto res = get(r.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, r.status);
    EXPECT_EQ(res->body, r.body);
  }
  // A client that asks for JSON gets the refusal as JSON, with its code.
  auto res = client().Get("/api/download/ttf?lang=ru", {{"Accept", "application/json"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  const json refusal = json::parse(res->body);
  EXPECT_EQ(refusal["error"], "TTF file not found \u2014 click Generate first");
  EXPECT_EQ(refusal["code"], "download_not_found");
  EXPECT_EQ(refusal["params"], json::parse(R"({"kind": "TTF"})"));
}

TEST_F(EditorApi, DownloadNameOfAFamilyWithCharactersOutsideAscii) {
  start();
  ASSERT_EQ(post("/api/config", R"({"family_name": "Шрифт \"Q\"", "style_name": "A/B"})").first,
            200);
  auto [status, reply] = post("/api/generate");
  ASSERT_EQ(status, 200);
  // Blanks removed; the separator made safe by the compiler's file-name rule.
  EXPECT_EQ(reply["files"]["otf"], "Шрифт\"Q\"-A_B.otf");
  // Read from the socket: the HTTP client library decodes %-escapes in
  // header values.
  RawRequest download(port_, "/api/download/otf");
  ASSERT_TRUE(download.wait_for("\r\n\r\n"));
  EXPECT_EQ(download.status(), 200);
  EXPECT_NE(download.received().find(
                "\r\nContent-Disposition: attachment; filename=\"______Q_-A_B.otf\"; "
                "filename*=UTF-8''%D0%A8%D1%80%D0%B8%D1%84%D1%82%22Q%22-A_B.otf\r\n"),
            std::string::npos)
      << download.received().substr(0, 400);
}

// ---------------------------------------------------------------------------
// Sheet folder, typed

TEST_F(EditorApi, TypedFolderFindsSheetsInAnyLetterCase) {
  start();
  const fs::path sheets = world_.root / "sheets";
  struct Case {
    const char* name;
    std::vector<const char*> files;    // sheet files in the folder
    std::vector<const char*> folders;  // sub-folders
    std::function<std::string(const fs::path&)> typed;
    const char* en;  // expected file name of svg_en, nullptr: unchanged
    const char* ru;
  } cases[] = {
      {"only-eng-caps",
       {"ENG.SVG"},
       {},
       [](const fs::path& d) { return d.string(); },
       "ENG.SVG",
       nullptr},
      {"en-before-eng",
       {"eng.svg", "en.svg"},
       {},
       [](const fs::path& d) { return d.string(); },
       "en.svg",
       nullptr},
      {"en-is-a-folder",
       {"eng.svg"},
       {"en.svg"},
       [](const fs::path& d) { return d.string(); },
       "eng.svg",
       nullptr},
      {"both-mixed-case",
       {"Ru.Svg", "EN.svg"},
       {},
       [](const fs::path& d) { return d.string(); },
       "EN.svg",
       "Ru.Svg"},
      {"only-rus",
       {"rus.svg"},
       {},
       [](const fs::path& d) { return d.string(); },
       nullptr,
       "rus.svg"},
      {"blanks-and-separator",
       {"en.svg"},
       {},
       [](const fs::path& d) { return " \t" + d.string() + "/ \n"; },
       "en.svg",
       nullptr},
      {"relative",
       {"ru.svg"},
       {},
       [](const fs::path&) { return std::string("sheets/relative"); },
       nullptr,
       "ru.svg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = sheets / c.name;
    fs::create_directories(dir);
    for (const char* f : c.files) fs::copy_file(kFixtures / "en.svg", dir / f);
    for (const char* f : c.folders) fs::create_directories(dir / f);
    const json before = config();

    auto [status, reply] = post("/api/svg-folder", json({{"folder", c.typed(dir)}}).dump());
    ASSERT_EQ(status, 200) << reply;
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"ok", "svg_en", "svg_ru", "svg_dir"}));
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["svg_en"], c.en ? json((dir / c.en).string()) : before["svg_en"]);
    EXPECT_EQ(reply["svg_ru"], c.ru ? json((dir / c.ru).string()) : before["svg_ru"]);
    EXPECT_EQ(reply["svg_dir"], dir.string());
    const json after = config();
    for (const char* key : {"svg_en", "svg_ru", "svg_dir"}) EXPECT_EQ(after[key], reply[key]);
  }

  // The next glyph list reads the chosen sheets: here the English fixture
  // under both names, so its three glyphs.
  auto [status, glyphs] = get_json("/api/glyphs");
  ASSERT_EQ(status, 200);
  EXPECT_EQ(glyphs["total"], 3);
}

TEST_F(EditorApi, TypedFolderRefusalsChangeNothing) {
  start();
  fs::create_directories(world_.root / "no-sheets");
  write_file(world_.root / "no-sheets" / "other.svg", "<svg/>");
  write_file(world_.root / "plain-file", "x");
  const std::string kNotAFolder = "Выбранный путь не является папкой";
  struct Case {
    std::string body;
    int status;
    std::string error;  // empty: the generic server error
    std::string code;   // the page's key for the message
  } cases[] = {
      {R"({"folder": ""})", 400, "Папка не указана", "folder_not_given"},
      {R"({"folder": "  \t "})", 400, "Папка не указана", "folder_not_given"},
      {R"({"folder": null})", 400, "Папка не указана", "folder_not_given"},
      {"{}", 400, "Папка не указана", "folder_not_given"},
      {"", 400, "Папка не указана", "folder_not_given"},
      {json({{"folder", (world_.root / "missing").string()}}).dump(), 400, kNotAFolder,
       "folder_not_found"},
      {json({{"folder", (world_.root / "plain-file").string()}}).dump(), 400, kNotAFolder,
       "folder_not_found"},
      {json({{"folder", (world_.root / "no-sheets").string()}}).dump(), 400,
       "В папке не найдено ни en.svg/eng.svg, ни ru.svg/rus.svg", "folder_has_no_sheets"},
      {R"({"folder": 5})", 400, "folder must be a text, not number", ""},
  };
  const json before = config();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto res = client().Post("/api/svg-folder", c.body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    const json reply = json::parse(res->body);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], c.error);
    if (!c.code.empty()) EXPECT_EQ(reply["code"], c.code);
    EXPECT_EQ(config(), before);
  }
}

// ---------------------------------------------------------------------------
// Sheet folder, through the picker (a stand-in program)

// The stand-in picker: does what the file named by PICKER_MODE_FILE says,
// and leaves its arguments and process ids beside that file.
const char* kStandInPicker = R"SH(#!/bin/sh
printf '%s' "$*" > "$PICKER_MODE_FILE.args"
mode=$(cat "$PICKER_MODE_FILE")
case "$mode" in
  choose:*) printf '%s/\n' "${mode#choose:}"; exit 0 ;;
  cancel) echo "execution error: User canceled. (-128)" >&2; exit 1 ;;
  fail-silent) exit 1 ;;
  fail) echo "  cannot open display :99  " >&2; exit 2 ;;
  nothing) exit 0 ;;
  hang) sleep 300 & echo $! > "$PICKER_MODE_FILE.pids"; echo $$ >> "$PICKER_MODE_FILE.pids"; wait ;;
esac
exit 3
)SH";

class PickerApi : public EditorApi {
 protected:
  void start_with_picker(std::vector<std::pair<std::string, std::string>> more = {}) {
    picker_ = world_.root / "stand-in-picker.sh";
    write_file(picker_, kStandInPicker);
    fs::permissions(picker_, fs::perms::owner_all);
    mode_file_ = world_.root / "picker-mode";
    more.push_back({"KESTRELLE_FOLDER_PICKER", picker_.string()});
    more.push_back({"PICKER_MODE_FILE", mode_file_.string()});
    start(std::move(more));
  }
  void set_mode(const std::string& mode) { write_file(mode_file_, mode); }

  fs::path picker_, mode_file_;
};

TEST_F(PickerApi, ChoiceCancelAndFailures) {
  start_with_picker();
  const fs::path chosen = world_.root / "chosen";
  fs::create_directories(chosen);
  fs::copy_file(kFixtures / "en.svg", chosen / "Eng.svg");
  fs::create_directories(world_.root / "empty");
  const std::string kCatchAll = "Ошибка выбора папки: FolderCheckError: ";
  struct Case {
    std::string mode;
    int status;
    std::string error;  // empty: the folder reply
    std::string code;
    std::string detail;            // the page's value for the code's message, if any
    std::string detail_code = "";  // the name of the picker's own words
  } cases[] = {
      {"cancel", 400, "Выбор отменен", "folder_choice_cancelled", ""},
      {"nothing", 400, "Выбор отменен", "folder_choice_cancelled", ""},
      {"fail-silent", 500, "Не удалось открыть диалог папки: unknown osascript error",
       "folder_dialog_failed", "unknown osascript error"},
      {"fail", 500, "Не удалось открыть диалог папки: cannot open display :99",
       "folder_dialog_failed", "cannot open display :99", "folder_picker_no_display"},
      {"choose:" + (world_.root / "empty").string(), 500,
       kCatchAll + "В папке не найдено ни en.svg/eng.svg, ни ru.svg/rus.svg",
       "folder_has_no_sheets", ""},
      {"choose:" + (world_.root / "missing").string(), 500,
       kCatchAll + "Выбранный путь не является папкой", "folder_not_found", ""},
      {"choose:" + chosen.string(), 200, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const json before = config();
    set_mode(c.mode);
    auto [status, reply] = post("/api/svg-folder-dialog");
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(read_file(world_.root / "picker-mode.args"),
              "Выберите папку с en.svg/eng.svg и/или ru.svg/rus.svg");
    if (!c.error.empty()) {
      json want = {{"ok", false}, {"error", c.error}, {"code", c.code}};
      if (!c.detail.empty()) want["params"] = {{"detail", c.detail}};
      if (!c.detail_code.empty()) want["params"]["detail_code"] = c.detail_code;
      EXPECT_EQ(reply, want);
      EXPECT_EQ(config(), before);
      continue;
    }
    EXPECT_EQ(reply, json({{"ok", true},
                           {"svg_en", (chosen / "Eng.svg").string()},
                           {"svg_ru", before["svg_ru"]},
                           {"svg_dir", chosen.string()}}));
    EXPECT_EQ(config()["svg_en"], (chosen / "Eng.svg").string());
  }
  // Only the catch-all failures print their details.
  EXPECT_EQ(count_of(serve_->stderr_text(), "Folder selection failed: "), 2u);
}

TEST_F(PickerApi, PickerPastItsTimeLimitIsKilledAndReaped) {
  start_with_picker({{"KESTRELLE_PICKER_TIMEOUT_SECONDS", "4.5"}});
  set_mode("hang");
  const json before = config();
  auto [status, reply] = post("/api/svg-folder-dialog");
  EXPECT_EQ(status, 500);
  const std::string error = reply["error"];
  EXPECT_EQ(error.rfind("Ошибка выбора папки: TimeoutExpired: ", 0), 0u) << error;
  EXPECT_NE(error.find("did not finish within 4.5 seconds"), std::string::npos) << error;
  EXPECT_EQ(reply["params"]["detail_code"], "folder_picker_timed_out") << reply.dump();
  EXPECT_EQ(config(), before);

  // The picker and the helper it started are gone (killed, and reaped by
  // whoever is their parent by now).
  const auto pids = lines_of(read_file(world_.root / "picker-mode.pids"));
  ASSERT_EQ(pids.size(), 2u);
  for (const std::string& pid : pids) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (kill(std::stoi(pid), 0) == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(50ms);
    EXPECT_EQ(kill(std::stoi(pid), 0), -1) << "process " << pid << " still there";
    EXPECT_EQ(errno, ESRCH);
  }
}

TEST_F(PickerApi, PickerThatCannotStart) {
  start({{"KESTRELLE_FOLDER_PICKER", (world_.root / "no-such-picker").string()}});
  auto [status, reply] = post("/api/svg-folder-dialog");
  EXPECT_EQ(status, 500);
  EXPECT_EQ(reply["error"], "Ошибка выбора папки: ChildStartError: cannot start " +
                                (world_.root / "no-such-picker").string() +
                                ": No such file or directory");
}

// Without KESTRELLE_FOLDER_PICKER the service runs our own picker beside its
// executable; with no display that picker fails with its own error text.
TEST_F(PickerApi, OwnPickerWithoutADisplayReportsItsError) {
  if (!fs::exists(serve_dir() / "kestrelle-folder-picker"))
    GTEST_SKIP() << "kestrelle-folder-picker is not built (desktop build off)";
  start({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  const json before = config();
  auto [status, reply] = post("/api/svg-folder-dialog");
  EXPECT_EQ(status, 500);
  const std::string error = reply["error"];
  EXPECT_EQ(error.rfind("Не удалось открыть диалог папки: ", 0), 0u) << error;
  EXPECT_NE(error.find("display"), std::string::npos) << error;
  EXPECT_EQ(config(), before);
}

// ---------------------------------------------------------------------------
// Event stream

TEST_F(EditorApi, EventStreamAnnouncesSheetAndConfigurationChanges) {
  start();
  RawRequest stream(port_, "/api/events");
  ASSERT_TRUE(stream.wait_for(": connected")) << stream.received();
  EXPECT_EQ(stream.status(), 200);
  EXPECT_NE(stream.received().find("Content-Type: text/event-stream"), std::string::npos);

  const std::string kSheets = "event: sheets-changed\ndata: {}\n\n";
  const std::string kConfig = "event: config-changed\ndata: {}\n\n";
  shift_mtime(en_sheet(), 20);
  EXPECT_TRUE(stream.wait_for(kSheets, 30s, 1)) << stream.received();
  fs::remove(ru_sheet());
  EXPECT_TRUE(stream.wait_for(kSheets, 30s, 2)) << stream.received();
  fs::copy_file(kFixtures / "ru.svg", ru_sheet());
  EXPECT_TRUE(stream.wait_for(kSheets, 30s, 3)) << stream.received();

  EXPECT_EQ(count_of(stream.received(), kConfig), 0u);
  ASSERT_EQ(post("/api/glyph-transform", R"({"char": "A", "x_shift": 3})").first, 200);
  EXPECT_TRUE(stream.wait_for(kConfig, 30s, 1)) << stream.received();
  // A refused change is no change.
  ASSERT_EQ(post("/api/glyph-transform", R"({"char": "AB"})").first, 400);
  ASSERT_EQ(post("/api/reset-glyph-transforms").first, 200);
  EXPECT_TRUE(stream.wait_for(kConfig, 30s, 2)) << stream.received();
  EXPECT_EQ(count_of(stream.received(), kConfig), 2u);

  // Each change is followed by a live font, built in memory: announced with
  // its version, served as a TTF, and no file written for it.
  ASSERT_TRUE(stream.wait_for("event: font-ready\ndata: {\"version\": ", 30s)) << stream.received();
  auto font = get("/api/live-font");
  ASSERT_TRUE(font);
  EXPECT_EQ(font->status, 200);
  EXPECT_EQ(font->get_header_value("Content-Type"), "font/ttf");
  EXPECT_EQ(font->body.substr(0, 4), std::string("\0\1\0\0", 4));
  EXPECT_GE(std::stoi(font->get_header_value("X-Font-Version")), 1);
  EXPECT_FALSE(fs::exists(world_.support_dir() / "output")) << "the live font wrote files";

  // Another folder chosen changes the settings, not a sheet on disk; a file
  // of the new folder saved later is announced again.
  const fs::path other = world_.root / "other-sheets";
  fs::create_directories(other);
  fs::copy_file(kFixtures / "en.svg", other / "en.svg");
  ASSERT_EQ(post("/api/svg-folder", json({{"folder", other.string()}}).dump()).first, 200);
  EXPECT_TRUE(stream.wait_for(kConfig, 30s, 3)) << stream.received();
  std::this_thread::sleep_for(1500ms);  // several polls of the sheet files
  EXPECT_EQ(count_of(stream.received(), kSheets), 3u) << stream.received();
  shift_mtime(other / "en.svg", 20);
  EXPECT_TRUE(stream.wait_for(kSheets, 30s, 4)) << stream.received();
}

TEST_F(EditorApi, EventStreamsAreCappedAndEndByThemselves) {
  start({{"KESTRELLE_EVENTS_MAX_SECONDS", "3"}});
  std::vector<std::unique_ptr<RawRequest>> streams;
  for (int i = 0; i < 8; ++i) {
    streams.push_back(std::make_unique<RawRequest>(port_, "/api/events"));
    ASSERT_TRUE(streams.back()->wait_for(": connected")) << i;
  }
  // Either the ninth is refused, or (on a very slow machine) the first ones
  // have already ended and freed their places.
  RawRequest ninth(port_, "/api/events");
  ASSERT_TRUE(ninth.wait_for("\r\n\r\n"));
  if (ninth.status() == 503) {
    EXPECT_TRUE(ninth.wait_for("Too many event streams")) << ninth.received();
  } else {
    EXPECT_TRUE(streams.front()->wait_for("\r\n0\r\n\r\n", 1s)) << ninth.received();
  }
  // Each stream ends on its own with the last chunk; then new ones are let in.
  for (auto& s : streams) EXPECT_TRUE(s->wait_for("\r\n0\r\n\r\n", 60s)) << s->received();
  RawRequest later(port_, "/api/events");
  ASSERT_TRUE(later.wait_for(": connected")) << later.received();
  EXPECT_EQ(later.status(), 200);
}

TEST_F(EditorApi, OpenEventStreamDoesNotHoldUpStopping) {
  start();
  RawRequest stream(port_, "/api/events");
  ASSERT_TRUE(stream.wait_for(": connected")) << stream.received();
  serve_->send_signal(SIGTERM);
  // The stream would last five minutes; the service stops long before.
  auto status = serve_->wait_exit(60s);
  ASSERT_TRUE(status) << "kestrelle-serve still running with an open event stream";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Sheets, rows and baseline corrections

TEST_F(EditorApi, SheetRowsAndBaselineCorrections) {
  const fs::path dejavu = fs::path(KESTRELLE_TEST_SOURCE_DIR) / "tests" / "fixtures" / "sheets";
  fs::copy_file(dejavu / "dejavu" / "en.svg", en_sheet(), fs::copy_options::overwrite_existing);
  fs::copy_file(dejavu / "dejavu" / "ru.svg", ru_sheet(), fs::copy_options::overwrite_existing);
  start();

  auto [status, sheets] = get_json("/api/sheets");
  ASSERT_EQ(status, 200);
  ASSERT_EQ(sheets["sheets"].size(), 2u);
  const json& en = sheets["sheets"][0];
  EXPECT_EQ(en["sheet"], "en");
  EXPECT_EQ(en["read"], true);
  ASSERT_EQ(en["rows"].size(), 4u);
  const json row = en["rows"][1];
  EXPECT_EQ(row["chars"], "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(row["found_baseline"], 520.0);
  EXPECT_EQ(row["baseline"], 520.0);
  EXPECT_EQ(row["uncertain"], false);
  EXPECT_EQ(row["corrected"], false);
  EXPECT_EQ(en["glyphs"][0]["char"], "A");
  EXPECT_EQ(en["glyphs"][0]["d"].get<std::string>().substr(0, 1), "M");
  // « » № are on both sheets: the English drawings go into the font.
  for (const json& g : sheets["sheets"][1]["glyphs"])
    if (g["char"] == "\u00AB") EXPECT_EQ(g["in_font"], false);

  auto x_height = [&] {
    const json list = get_json("/api/glyphs").second;
    for (const json& g : list["glyphs"])
      if (g["char"] == "x") return g["font_height"].get<int>();
    return -1;
  };
  const int before = x_height();

  // Moving the small letters' baseline 5 units down raises them in the font.
  auto [moved_status, moved] =
      post("/api/baseline-correction", R"({"sheet":"en","row":1,"baseline":525})");
  ASSERT_EQ(moved_status, 200) << moved.dump();
  EXPECT_EQ(moved["sheets"][0]["rows"][1]["baseline"], 525.0);
  EXPECT_EQ(moved["sheets"][0]["rows"][1]["found_baseline"], 520.0);
  EXPECT_EQ(moved["sheets"][0]["rows"][1]["corrected"], true);
  EXPECT_GT(x_height(), before);
  const json stored = config()["baseline_corrections"];
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0],
            json({{"sheet", "en"}, {"row", 1}, {"chars", row["chars"]}, {"offset", 5.0}}));
  EXPECT_EQ(post("/api/generate").first, 200);

  // Exported again unchanged: the correction stays on its row.
  write_file(en_sheet(), read_file(en_sheet()));
  shift_mtime(en_sheet(), 5);
  EXPECT_EQ(get_json("/api/sheets").second["sheets"][0]["rows"][1]["baseline"], 525.0);

  // Exported with other rows: the correction is no longer applied, and said so.
  fs::copy_file(dejavu / "merge-en.svg", en_sheet(), fs::copy_options::overwrite_existing);
  shift_mtime(en_sheet(), 10);
  auto [_, changed] = get_json("/api/sheets");
  ASSERT_EQ(changed["dropped"].size(), 1u);
  EXPECT_EQ(changed["dropped"][0]["chars"], row["chars"]);
  for (const json& r : changed["sheets"][0]["rows"]) EXPECT_EQ(r["corrected"], false);

  // The next correction drops it from the settings; a reset removes its own.
  EXPECT_EQ(post("/api/baseline-correction", R"({"sheet":"ru","row":0,"baseline":230})").first,
            200);
  EXPECT_EQ(config()["baseline_corrections"].size(), 1u);
  EXPECT_EQ(post("/api/baseline-correction", R"({"sheet":"ru","row":0,"reset":true})").first, 200);
  EXPECT_EQ(config()["baseline_corrections"], json::array());

  struct Refusal {
    const char* body;
    const char* error;
  } refusals[] = {
      {R"({"sheet":"de","row":0,"baseline":1})", "sheet must be \"en\" or \"ru\""},
      {R"({"sheet":"en","row":9,"baseline":1})", "The en sheet has no row 9"},
      {R"({"sheet":"en","row":"0","baseline":1})", "row must be a row number"},
      {R"({"sheet":"en","row":0,"baseline":"high"})", "baseline must be a number (SVG units)"},
  };
  for (const Refusal& r : refusals) {
    auto [code, reply] = post("/api/baseline-correction", r.body);
    EXPECT_EQ(code, 400) << r.body;
    EXPECT_EQ(reply["error"], r.error) << r.body;
  }
  EXPECT_EQ(config()["baseline_corrections"], json::array());
}

TEST_F(EditorApi, ScaleBasisSetting) {
  start();
  auto [bad_status, bad] = post("/api/config", R"({"scale_basis":"widest","designer":"Ann"})");
  EXPECT_EQ(bad_status, 400);
  EXPECT_EQ(bad["error"], "scale_basis must be \"tallest\" or \"capitals\"");
  EXPECT_EQ(config()["scale_basis"], "capitals");  // a new store's default
  EXPECT_EQ(config()["designer"], "Ann");          // the other keys are still saved

  EXPECT_EQ(post("/api/config", R"({"scale_basis":"tallest"})").first, 200);
  EXPECT_EQ(config()["scale_basis"], "tallest");
  EXPECT_EQ(get_json("/api/glyphs").second["metrics"]["scale_basis"], "tallest");
}
