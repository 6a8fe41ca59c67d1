// kestrelle-serve from outside: the standalone mode (banner, PORT, signals,
// bind failure) and the settings API over HTTP, each against a real process
// with its own temporary HOME, XDG_DATA_HOME and resource folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "font_app/app/glyph_transform.h"
#include "serve_support.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

using namespace e2e;

// Runs kestrelle-serve as a child process and judges it by its output, its wait status, its HTTP
// replies and the files in its temporary folders. The standalone tests start a process of their
// own for each case and follow it to its end or through a restart. The SettingsApi tests share one
// process, port and world, so their SetUp empties the support folder and restores the resources
// before each test. Those tests mostly plant a settings or defaults file, send a request, and
// compare the reply with what is then on disk. This relies on the service seeing changed files
// without a restart.
const std::string kRule(60, '=');

// ---------------------------------------------------------------------------
// Standalone mode

TEST(StandaloneMode, BannerServingAndCleanStopOnSignal) {
  // The signal ends the process, so each round needs a new world, port and process.
  for (int sig : {SIGTERM, SIGINT}) {
    TempWorld world;
    const int port = free_port();
    ServeProcess serve(world, std::to_string(port));
    ASSERT_TRUE(serve.wait_ready(port)) << serve.stderr_text();

    const auto out = lines_of(serve.stdout_text());
    // An assertion rather than an expectation, because the lines below index out[0] to out[3] and
    // a shorter banner would read past the vector.
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[0], kRule);
    EXPECT_EQ(out[1], "  Kestrelle Font Converter");
    EXPECT_EQ(out[2], "  Open: http://127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(out[3], kRule);

    httplib::Client cli("127.0.0.1", port);
    auto page = cli.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // The request log reaches a file at once (flushed per line).
    ASSERT_TRUE(serve.wait_stdout_lines(6));
    EXPECT_NE(serve.stdout_text().find("\"GET / HTTP/1.1\" 200"), std::string::npos);

    serve.send_signal(sig);
    auto status = serve.wait_exit();
    ASSERT_TRUE(status) << "still running after signal " << sig;
    // Without a handler both signals would kill the process, and the wait status would then report
    // a signal instead of an exit. A normal exit with code 0 therefore shows that the service
    // caught the signal and shut itself down.
    EXPECT_TRUE(WIFEXITED(*status)) << sig;
    EXPECT_EQ(WEXITSTATUS(*status), 0) << sig;
  }
}

TEST(StandaloneMode, SignalStopsTheServiceWhileItReadsALongSheet) {
  TempWorld world;
  // A sheet of some two million elements: reading it takes seconds.
  fs::create_directories(world.root / "resources" / "svg");
  {
    std::ofstream en(world.root / "resources" / "svg" / "en.svg", std::ios::binary);
    en << "<svg xmlns='http://www.w3.org/2000/svg'><path id='A' d='M0 0h10v10h-10z'/>";
    std::string block;
    // One block holds 1000 groups with a rect in each, 2000 elements. Writing it 1000 times gives
    // the two million, while the string is built once.
    for (int i = 0; i < 1000; ++i) block += "<g class='a'><rect width='1' height='1'/></g>";
    for (int i = 0; i < 1000; ++i) en << block << '\n';
    en << "</svg>";
  }
  write_file(world.root / "resources" / "svg" / "ru.svg",
             "<svg xmlns='http://www.w3.org/2000/svg'/>");

  const int port = free_port();
  ServeProcess serve(world, std::to_string(port));
  ASSERT_TRUE(serve.wait_ready(port)) << serve.stderr_text();
  // Atomic because the request thread sets it while the main thread reads it. It turns true when
  // Get returns, with a reply or with an error.
  std::atomic<bool> answered{false};
  std::thread request([&] {
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(120, 0);
    cli.Get("/api/glyphs");
    answered = true;
  });
  // Gives the request time to arrive and the reading time to begin. The flag must be sampled
  // before the signal: the service's end also makes Get return, and a later sample could not tell
  // that from a finished reading.
  std::this_thread::sleep_for(500ms);
  const bool reading = !answered;
  serve.send_signal(SIGTERM);
  // The whole contract: the service ends within 2 s of the signal.
  auto status = serve.wait_exit(2s);
  // Joined before the assertion, because a failed ASSERT returns from the test and destroying a
  // joinable thread ends the whole program. If the service hangs, this waits until the read
  // timeout of 120 s at most between bytes.
  request.join();
  ASSERT_TRUE(status) << "still running 2 s after SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  // The skip comes after the exit checks, so a wrong exit still fails the test. It only marks that
  // this run did not catch the service in the middle of the sheet.
  if (!reading) GTEST_SKIP() << "the sheet was read before the signal came";
}

TEST(StandaloneMode, PortThatIsNotAWholeNumberFailsBeforeTheBanner) {
  // The cases cover text, a fraction, blanks, a trailing letter and numbers outside the port
  // range, such as 70000 above 65535. The empty string is a PORT that is set but wrong, unlike the
  // missing PORT of the next test, which means 5000.
  for (const char* bad : {"abc", "12.5", "", " ", "70000", "0", "-5", "5000x"}) {
    TempWorld world;
    ServeProcess serve(world, std::string(bad));
    auto status = serve.wait_exit();
    ASSERT_TRUE(status) << bad;
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first. A crash by
    // signal fails here too: the refusal has to be an orderly exit with a nonzero code.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << bad;
    EXPECT_EQ(serve.stdout_text(), "") << bad;
    EXPECT_NE(serve.stderr_text().find("PORT"), std::string::npos) << bad;
  }
}

TEST(StandaloneMode, WithoutPortTheBannerNames5000) {
  TempWorld world;
  // The test waits for lines of output and not for readiness, since on a machine where 5000 is
  // taken the service would not come to answer requests.
  ServeProcess serve(world, std::nullopt);
  // Whether or not 5000 is free on this machine, the banner comes first.
  ASSERT_TRUE(serve.wait_stdout_lines(4)) << serve.stderr_text();
  EXPECT_EQ(lines_of(serve.stdout_text())[2], "  Open: http://127.0.0.1:5000");
}

TEST(StandaloneMode, PortInUseEndsWithAClearError) {
  // Hold a listening socket on the port.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is still 0 from the empty initializer, so the kernel picks a free port. getsockname
  // below reads back which one it was, in network byte order.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);

  TempWorld world;
  ServeProcess serve(world, std::to_string(port));
  auto status = serve.wait_exit();
  // Closed only once the wait for the service is over, so the port stays taken during its whole
  // attempt to listen, and before the assertions, so that a failing one does not leave the socket
  // open.
  close(fd);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0);
  EXPECT_NE(serve.stderr_text().find("cannot listen on 127.0.0.1:" + std::to_string(port)),
            std::string::npos)
      << serve.stderr_text();
}

TEST(StandaloneMode, KilledDuringSettingsWritesLeavesNoTemporaryFilesAfterRestart) {
  TempWorld world;
  int port = 0;
  auto serve = start_serving(world, {}, port);
  ASSERT_TRUE(serve);
  // Settings writes from two clients at once, and a kill -9 in their midst.
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  // Each writer sends names from its own number range: writer 1 sends F100000, F100001 and so on,
  // writer 2 starts at F200000. Any reply counts as written. After the kill the posts fail and the
  // loops go on until stop is set.
  auto writer = [&](int id) {
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(5, 0);
    for (int i = 0; !stop; ++i)
      if (cli.Post("/api/config", "{\"family_name\": \"F" + std::to_string(id * 100000 + i) + "\"}",
                   "application/json"))
        ++written;
  };
  std::thread a(writer, 1), b(writer, 2);
  // The kill waits for 40 answered posts, so it falls into steady traffic. The 20 s limit keeps a
  // silent service from hanging the test; the count is checked again after the writers have ended.
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (written < 40 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  // The number is needed after the process is gone: the planted file below carries it in its name.
  const pid_t killed = serve->pid();
  serve->send_signal(SIGKILL);
  ASSERT_TRUE(serve->wait_exit());
  // Set after the process has died, so both writers are still sending at the moment of the kill.
  stop = true;
  a.join();
  b.join();
  EXPECT_GE(written, 40);

  // The settings stayed whole. One leftover is made sure of: the killed
  // process's own pattern.
  const json settings = json::parse(read_file(world.user_config()), nullptr, false);
  // The parse above runs with exceptions off and gives a discarded value for cut-off text, which
  // is not an object. So this fails if the kill left a half-written settings file.
  EXPECT_TRUE(settings.is_object());
  // The kill may fall between two writes and leave nothing behind. This plants a cut-off file
  // under the dead process's number, so the restart has something to remove in every run.
  write_file(world.support_dir() / (".config.json.tmp-" + std::to_string(killed) + "-999999"),
             "{\"half\": ");
  auto temporary_files = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(world.support_dir()))
      if (e.path().filename().string().find(".tmp-") != std::string::npos)
        names.push_back(e.path().filename().string());
    return names;
  };
  // Without this check the empty list after the restart would prove nothing, as the folder might
  // have held no such file in the first place.
  EXPECT_FALSE(temporary_files().empty());

  serve = start_serving(world, {}, port);
  ASSERT_TRUE(serve);
  EXPECT_EQ(temporary_files(), std::vector<std::string>{});
  EXPECT_NE(serve->stdout_text().find("left behind by a process that no longer runs"),
            std::string::npos);
  // Removing the leftovers must not cost any settings: the name read after the kill is still there
  // after the restart.
  EXPECT_EQ(json::parse(read_file(world.user_config()))["family_name"], settings["family_name"]);
}

// ---------------------------------------------------------------------------
// The settings API, against one server per test program run.

class SettingsApi : public testing::Test {
 protected:
  // Runs once before the first test of the suite. The world comes first because the process is
  // started inside it. The second wait is not judged here; a process that has ended by then fails
  // the running check in SetUp.
  static void SetUpTestSuite() {
    world_ = new TempWorld();
    port_ = free_port();
    serve_ = new ServeProcess(*world_, std::to_string(port_));
    if (!serve_->wait_ready(port_)) {
      // The port may have been taken in between: one more try on another.
      delete serve_;
      port_ = free_port();
      serve_ = new ServeProcess(*world_, std::to_string(port_));
      serve_->wait_ready(port_);
    }
  }
  static void TearDownTestSuite() {
    // The process goes before the world whose folders it uses.
    delete serve_;
    delete world_;
    serve_ = nullptr;
    world_ = nullptr;
  }

  // Every test starts from a first run on the shipped defaults.
  void SetUp() override {
    ASSERT_TRUE(serve_->running()) << serve_->stderr_text();
    clear_support_dir();
    world_->restore_resources();
  }

  // After every test the service still answers.
  void TearDown() override { expect_serving(); }

  // The service keeps running and may be writing its settings in the
  // background (the live font loads them after every change), so the
  // folder can gain a file while it is being removed: try again.
  void clear_support_dir() {
    std::error_code ec;
    // A folder that does not exist is no error for remove_all, so a first run passes at once.
    // Otherwise up to 100 tries with 10 ms between them allow about a second for background writes
    // to finish.
    for (int attempt = 0; attempt < 100; ++attempt) {
      ec.clear();
      fs::remove_all(world_->support_dir(), ec);
      if (!ec) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << ec.message();
  }

  void expect_serving() {
    auto res = client().Get("/api/config");
    ASSERT_TRUE(res) << "no reply";
    EXPECT_EQ(res->status, 200);
  }

  httplib::Client client() {
    // Each call builds a new client with its own connection, so a connection closed after a
    // refusal does not carry over into the next request.
    httplib::Client cli("127.0.0.1", port_);
    cli.set_connection_timeout(10, 0);
    cli.set_read_timeout(60, 0);
    cli.set_write_timeout(60, 0);
    return cli;
  }

  // POST with a JSON text body; the reply's status and parsed body.
  std::pair<int, json> post(const std::string& path, const std::string& body,
                            const httplib::Headers& headers = {}) {
    auto res = client().Post(path.c_str(), headers, body, "application/json");
    // Status -1 stands for no reply at all, so the caller's status comparison fails instead of an
    // empty result being read. A body that is not JSON gives a discarded value rather than an
    // exception.
    if (!res) return {-1, json()};
    return {res->status, json::parse(res->body, nullptr, false)};
  }

  json get_config() {
    auto res = client().Get("/api/config");
    if (!res || res->status != 200) return json();
    return json::parse(res->body);
  }

  json user_file() { return json::parse(read_file(world_->user_config())); }
  void set_user_file(const std::string& text) {
    // SetUp has removed the support folder, so it must be made again before a file can be written
    // into it.
    fs::create_directories(world_->support_dir());
    write_file(world_->user_config(), text);
  }

  std::string own_origin() { return "http://127.0.0.1:" + std::to_string(port_); }

  static TempWorld* world_;
  static ServeProcess* serve_;
  static int port_;
};

TempWorld* SettingsApi::world_ = nullptr;
ServeProcess* SettingsApi::serve_ = nullptr;
int SettingsApi::port_ = 0;

TEST_F(SettingsApi, IntegerKeysTakeWholeNumbers) {
  // The stored value 7 in the table is the one planted before each request, so it means that the
  // sent value was ignored. Numbers lose their fraction toward zero, 812.9 to 812 and -1.5 to -1.
  // Text counts only as a whole number, with blanks or a sign around it allowed: " 42 " gives 42,
  // but "12.5" leaves 7.
  struct Case {
    const char* value;  // JSON text of the tracking sent
    json stored;
  } cases[] = {
      {R"("800")", 800}, {"812.9", 812},    {"-1.5", -1},   {"-2.9", -2},      {"true", 1},
      {"false", 0},      {R"(" 42 ")", 42}, {R"("+7")", 7}, {R"("12.5")", 7},  {"null", 7},
      {R"("")", 7},      {R"("1e3")", 7},   {"[5]", 7},     {R"({"v":5})", 7}, {R"("abc")", 7},
  };
  for (const auto& c : cases) {
    set_user_file(R"({"tracking": 7})");
    // The value is pasted in as raw JSON: for 812.9 the body becomes {"tracking": 812.9}, and a
    // text case brings its own quotes.
    auto [status, reply] = post("/api/config", std::string(R"({"tracking": )") + c.value + "}");
    EXPECT_EQ(status, 200) << c.value;
    EXPECT_EQ(reply["ok"], true) << c.value;
    EXPECT_EQ(reply["config"]["tracking"], c.stored) << c.value;
    EXPECT_EQ(user_file()["tracking"], c.stored) << c.value;
  }
  // A key that gives no number stays absent when it was absent.
  json defaults = json::parse(read_file(world_->resource_config()));
  // The key has to leave the shipped defaults as well, since loading merges them in and would
  // bring it back. The user file from the loop above is then cleared for the same reason.
  defaults.erase("line_gap");
  write_file(world_->resource_config(), defaults.dump());
  clear_support_dir();
  auto [status, reply] = post("/api/config", R"({"line_gap": "wide"})");
  EXPECT_EQ(status, 200);
  EXPECT_FALSE(reply["config"].contains("line_gap"));
}

TEST_F(SettingsApi, ValuesNoFontCanHoldAreRefusedNamingTheKey) {
  struct Case {
    const char* body;
    const char* key;
  } cases[] = {
      {R"({"upm": "-9223372036854775808"})", "upm"},
      {R"({"line_gap": -9223372036854775808})", "line_gap"},
      {R"({"upm": 0})", "upm"},
      {R"({"upm": 15})", "upm"},
      {R"({"upm": "16385"})", "upm"},
      {R"({"ascender": 70000})", "ascender"},
      {R"({"ascender": 0})", "ascender"},
      {R"({"descender": 1})", "descender"},
      {R"({"cap_height": -700})", "cap_height"},
      {R"({"x_height": false})", "x_height"},
      {R"({"left_bearing": 32768})", "left_bearing"},
      {R"({"tracking": -32769})", "tracking"},
      {R"({"space_width": 65536})", "space_width"},
      {R"({"space_width": -1})", "space_width"},
      {R"({"family_name": {"x": [1, 2]}})", "family_name"},
      {R"({"style_name": ["Bold"]})", "style_name"},
      {R"({"family_name": 12})", "family_name"},
      {R"({"designer": null})", "designer"},
  };
  for (const auto& c : cases) {
    clear_support_dir();
    // Taken after the clearing, so it is the default value. The reply and the file must both still
    // hold it after the refusal.
    const json before = get_config()[c.key];
    auto [status, reply] = post("/api/config", c.body);
    EXPECT_EQ(status, 400) << c.body;
    EXPECT_EQ(reply["ok"], false) << c.body;
    EXPECT_EQ(reply["errors"].size(), 1u) << c.body;
    // rfind with position 0 can match only at the very start, so this is a prefix test: the
    // message has to begin with the key's own name.
    EXPECT_EQ(reply["error"].get<std::string>().rfind(std::string(c.key) + " must be a ", 0), 0u)
        << c.body << ": " << reply["error"];
    EXPECT_EQ(reply["errors"][c.key], reply["error"]) << c.body;
    EXPECT_EQ(reply["config"][c.key], before) << c.body;
    EXPECT_EQ(user_file()[c.key], before) << c.body;
  }
  // The edges of the ranges are taken.
  auto [status, reply] =
      post("/api/config", R"({"upm": 16, "ascender": 32767, "descender": 0, "space_width": 65535,)"
                          R"( "tracking": -32768, "cap_height": "1"})");
  // These values sit right beside refused ones in the table: upm 16 against 15, descender 0
  // against 1, space_width 65535 against 65536, tracking -32768 against -32769.
  EXPECT_EQ(status, 200) << reply.dump();
  EXPECT_EQ(reply["ok"], true);

  // The other keys of a request with a refused key are taken over as ever.
  std::tie(status, reply) =
      post("/api/config", R"({"family_name": "Good", "upm": 0, "ascender": "800",)"
                          R"( "style_name": 5, "tracking": "wide"})");
  EXPECT_EQ(status, 400);
  // Four unusual values are sent but only two are errors: "800" is read as a number, and "wide" is
  // ignored for an integer key as in the test before.
  EXPECT_EQ(reply["errors"].size(), 2u);
  EXPECT_TRUE(reply["errors"].contains("upm") && reply["errors"].contains("style_name"));
  EXPECT_EQ(user_file()["family_name"], "Good");
  EXPECT_EQ(user_file()["ascender"], 800);
  // 16 comes from the accepted request above, as the folder is not cleared between the two. The
  // refused 0 left it alone.
  EXPECT_EQ(user_file()["upm"], 16);
  EXPECT_EQ(user_file()["style_name"], reply["config"]["style_name"]);
}

TEST_F(SettingsApi, NameKeysAreStoredAsGivenAndUnknownKeysIgnored) {
  auto [status, reply] =
      post("/api/config", R"({"family_name": "", "designer": "Ж",)"
                          R"( "app_title": "Mine", "glyph_transforms": {"A": {}},)"
                          R"( "whatever": 1})");
  EXPECT_EQ(status, 200);
  const json& cfg = reply["config"];
  EXPECT_EQ(cfg["family_name"], "");
  EXPECT_EQ(cfg["designer"], "Ж");
  EXPECT_FALSE(cfg.contains("app_title"));
  EXPECT_FALSE(cfg.contains("whatever"));
  // The request sent an entry for A, yet the map stays empty: this endpoint does not take
  // glyph_transforms, which has endpoints of its own.
  EXPECT_EQ(cfg["glyph_transforms"], json::object());
  EXPECT_EQ(get_config()["app_title"], "Kestrelle Font Converter");

  // An empty body saves the configuration unchanged.
  const json before = user_file();
  // Null, an empty list and 0 count as no body here, while a non-empty text such as "x" is refused
  // with 400 in a later test.
  for (const char* empty : {"{}", "", "null", "[]", "0"}) {
    auto [s, r] = post("/api/config", empty);
    EXPECT_EQ(s, 200) << empty;
    EXPECT_EQ(r["ok"], true);
    // Comparing the dumped text also pins the order of the keys, which ordered_json keeps.
    EXPECT_EQ(r["config"].dump(), before.dump()) << empty;
  }
}

TEST_F(SettingsApi, ReadingAddsTheApplicationKeysWithoutStoringThem) {
  set_user_file(R"({"app_title": "Hand made", "upm": 1000})");
  json cfg = get_config();
  EXPECT_EQ(cfg["app_title"], "Kestrelle Font Converter");
  EXPECT_EQ(cfg["app_version"], "1.0.0");
  EXPECT_TRUE(cfg["app_site"].is_string());
  // app_title keeps the place it has in the file; the other two go last.
  std::vector<std::string> keys;
  for (const auto& [k, v] : cfg.items()) keys.push_back(k);
  EXPECT_EQ(keys[keys.size() - 2], "app_version");
  EXPECT_EQ(keys.back(), "app_site");
  // Were app_title missing, find would give the end, whose index equals the size, and the
  // comparison would fail as well.
  EXPECT_LT(std::find(keys.begin(), keys.end(), "app_title") - keys.begin(),
            static_cast<long>(keys.size() - 2));
  EXPECT_FALSE(user_file().contains("app_version"));
}

TEST_F(SettingsApi, TransformRefusalsInTheirOrderTouchNothing) {
  // The order shows in bodies with more than one flaw: an empty char with a scale that is no
  // number is refused for the char. The text "-0.5" is read as a number first and then refused as
  // not positive. A missing scale would mean 1, but an explicit null is invalid.
  struct Case {
    const char* body;
    const char* error;
    const char* code;
  } cases[] = {
      {R"({"char": "AB"})", "Invalid glyph char", "glyph_char_invalid"},
      {R"({})", "Invalid glyph char", "glyph_char_invalid"},
      {R"({"char": " "})", "Invalid glyph char", "glyph_char_invalid"},
      {R"({"char": null})", "Invalid glyph char", "glyph_char_invalid"},
      {R"({"char": 5})", "Invalid glyph char", "glyph_char_invalid"},
      {R"({"char": "", "scale": "not a number"})", "Invalid glyph char", "glyph_char_invalid"},
      {R"({"char": "A", "scale": 0})", "Scale must be > 0", "scale_not_positive"},
      {R"({"char": "A", "scale": -1})", "Scale must be > 0", "scale_not_positive"},
      {R"({"char": "A", "scale": "-0.5"})", "Scale must be > 0", "scale_not_positive"},
      {R"({"char": "A", "scale": null})", "Invalid transform values", "transform_invalid"},
      {R"({"char": "A", "x_shift": "abc"})", "Invalid transform values", "transform_invalid"},
      {R"({"char": "A", "y_shift": [1]})", "Invalid transform values", "transform_invalid"},
      {R"({"char": "A", "lsb_delta": {}})", "Invalid transform values", "transform_invalid"},
      {R"({"char": "A", "rsb_delta": "inf"})", "Invalid transform values", "transform_invalid"},
      {R"({"char": "A", "x_shift": "nan"})", "Invalid transform values", "transform_invalid"},
      {R"({"char": "A", "scale": "x", "x_shift": 1})", "Invalid transform values",
       "transform_invalid"},
  };
  for (const auto& c : cases) {
    auto [status, reply] = post("/api/glyph-transform", c.body);
    EXPECT_EQ(status, 400) << c.body;
    // The full text is compared, so an extra member or another order of the three would fail too.
    EXPECT_EQ(reply.dump(), json({{"ok", false}, {"error", c.error}, {"code", c.code}}).dump())
        << c.body;
  }
  // A refused request neither reads nor writes the settings: still a first run.
  EXPECT_FALSE(fs::exists(world_->user_config()));
}

TEST_F(SettingsApi, TransformStoresAllFiveValuesOrRemovesANeutralRecord) {
  set_user_file(R"({"glyph_vertical_offsets": {"A": 7}})");
  auto [status, reply] = post("/api/glyph-transform", R"({"char": " A ", "x_shift": 5})");
  EXPECT_EQ(status, 200);
  // The blanks around A are trimmed, the four values not sent are filled in as neutral, and the
  // whole number 5 comes back as 5.0.
  EXPECT_EQ(reply.dump(), R"({"ok":true,"char":"A","x_shift":5.0,"y_shift":0.0,"scale":1.0,)"
                          R"("lsb_delta":0.0,"rsb_delta":0.0})");
  json cfg = user_file();
  EXPECT_EQ(cfg["glyph_transforms"]["A"].dump(),
            R"({"x_shift":5.0,"y_shift":0.0,"scale":1.0,"lsb_delta":0.0,"rsb_delta":0.0})");
  // The record has a y_shift now, so the legacy offset no longer applies.
  EXPECT_EQ(app::effective_glyph_transform(cfg, "A").y_shift, 0.0);

  // Texts holding numbers, and a Cyrillic character.
  std::tie(status, reply) =
      post("/api/glyph-transform", R"({"char": "Ж", "scale": "1.5", "lsb_delta": " -3 "})");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply["scale"], 1.5);
  EXPECT_EQ(user_file()["glyph_transforms"]["Ж"]["lsb_delta"], -3.0);

  // Within 1e-9 of neutral: A's record goes, the reply echoes what was sent,
  // and the legacy offset applies again.
  std::tie(status, reply) = post("/api/glyph-transform", R"({"char": "A", "x_shift": 1e-10})");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply["x_shift"], 1e-10);
  cfg = user_file();
  EXPECT_FALSE(cfg["glyph_transforms"].contains("A"));
  EXPECT_TRUE(cfg["glyph_transforms"].contains("Ж"));
  EXPECT_EQ(cfg["glyph_vertical_offsets"].dump(), R"({"A":7})");
  EXPECT_EQ(app::effective_glyph_transform(cfg, "A").y_shift, 7.0);
}

TEST_F(SettingsApi, ResetEmptiesBothMapsAndDefaultEntriesReturn) {
  json defaults = json::parse(read_file(world_->resource_config()));
  defaults["glyph_transforms"] = json::parse(R"({"B": {"x_shift": 3}})");
  write_file(world_->resource_config(), defaults.dump(2));
  set_user_file(
      R"({"glyph_transforms": {"A": {"x_shift": 1}}, "glyph_vertical_offsets": {"A": 2}})");

  // The same text sent to /api/config would be refused as invalid JSON; this endpoint has to
  // succeed whatever the body holds.
  auto [status, reply] = post("/api/reset-glyph-transforms", "this body is not read");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply.dump(), R"({"ok":true})");
  // Read from disk and not through a GET, because a GET would already show B from the defaults
  // again.
  json cfg = user_file();
  EXPECT_EQ(cfg["glyph_transforms"], json::object());
  EXPECT_EQ(cfg["glyph_vertical_offsets"], json::object());
  // The next load merges the defaults in again.
  EXPECT_EQ(get_config()["glyph_transforms"].dump(), R"({"B":{"x_shift":3}})");
}

TEST_F(SettingsApi, RecommendedMetricsSetTheTenKeysOnly) {
  // The planted values differ from the recommended ones, one even in type, so each has to be
  // overwritten; the family name stands for the keys that must stay.
  set_user_file(R"({"upm": 2048, "family_name": "Mine", "ascender": "tall", "tracking": 15})");
  auto [status, reply] = post("/api/apply-recommended-metrics", "");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply["ok"], true);
  const json want = json::parse(R"({"upm": 1000, "ascender": 780, "descender": -220,
      "line_gap": 0, "cap_height": 700, "x_height": 500, "left_bearing": 40,
      "right_bearing": 40, "tracking": 0, "space_width": 300})");
  for (const auto& [k, v] : want.items()) {
    EXPECT_EQ(reply["config"][k], v) << k;
    EXPECT_EQ(user_file()[k], v) << k;
  }
  EXPECT_EQ(reply["config"]["family_name"], "Mine");
}

TEST_F(SettingsApi, RefusalsAndBadBodiesKeepTheServiceServing) {
  const std::string port = std::to_string(port_);
  // Twice the limit, and blank, so a reply of 413 instead of 400 shows that the size is judged
  // before the content.
  const std::string big(2 * 1024 * 1024, ' ');
  struct Case {
    const char* what;
    std::string method, path;
    httplib::Headers headers;
    std::string body;
    int status;
    std::string error;  // expected "error" text; empty: not checked
  } cases[] = {
      {"foreign Host", "GET", "/api/config", {{"Host", "evil.example:" + port}}, "", 403, ""},
      {"Host with another port", "GET", "/", {{"Host", "127.0.0.1:1"}}, "", 403, ""},
      {"localhost Host", "GET", "/api/config", {{"Host", "localhost:" + port}}, "", 200, ""},
      {"foreign Origin",
       "POST",
       "/api/config",
       {{"Origin", "http://evil.example"}},
       R"({"family_name": "pwned"})",
       403,
       "Forbidden: cross-origin request"},
      {"null Origin", "POST", "/api/reset-glyph-transforms", {{"Origin", "null"}}, "", 403, ""},
      {"own Origin", "POST", "/api/config", {{"Origin", own_origin()}}, "{}", 200, ""},
      {"localhost Origin",
       "POST",
       "/api/config",
       {{"Origin", "http://localhost:" + port}},
       "{}",
       200,
       ""},
      {"foreign Origin on GET",
       "GET",
       "/api/config",
       {{"Origin", "http://evil.example"}},
       "",
       200,
       ""},
      {"not JSON", "POST", "/api/config", {}, "{", 400, "Request body is not valid JSON"},
      {"array body",
       "POST",
       "/api/glyph-transform",
       {},
       "[1]",
       400,
       "Request body must be a JSON object"},
      {"text body", "POST", "/api/config", {}, R"("x")", 400, "Request body must be a JSON object"},
      {"body over 1 MiB", "POST", "/api/config", {}, big, 413, "Request body is larger than 1 MiB"},
      {"PUT", "PUT", "/api/config", {}, "{}", 405, ""},
      {"GET on a POST route", "GET", "/api/glyph-transform", {}, "", 404, ""},
  };
  for (const auto& c : cases) {
    auto cli = client();
    httplib::Result res = c.method == "GET" ? cli.Get(c.path.c_str(), c.headers)
                          : c.method == "PUT"
                              ? cli.Put(c.path.c_str(), c.headers, c.body, "application/json")
                              : cli.Post(c.path.c_str(), c.headers, c.body, "application/json");
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
    if (!c.error.empty()) {
      json reply = json::parse(res->body, nullptr, false);
      EXPECT_EQ(reply["ok"], false) << c.what;
      EXPECT_EQ(reply["error"], c.error) << c.what;
    }
    expect_serving();
  }
  // A 403 alone would not show that the refused name was also kept out of the settings.
  EXPECT_NE(get_config()["family_name"], "pwned");

  // A chunked body over the limit is refused the same way.
  size_t sent = 0;
  // This form of Post is given no length, so httplib sends the body in chunks without a
  // Content-Length. The service has to count what arrives instead of reading the size from a
  // header.
  auto res = client().Post(
      "/api/config",
      [&](size_t, httplib::DataSink& sink) {
        // 2 MiB in pieces of 64 KiB makes 32 writes, and the next call ends the body. The size is
        // a multiple of the piece, so no write reaches past the string.
        if (sent >= big.size()) {
          sink.done();
          return true;
        }
        sink.write(big.data() + sent, 64 * 1024);
        sent += 64 * 1024;
        return true;
      },
      "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
}

TEST_F(SettingsApi, FailureInsideTheServiceIsAGeneric500AndServingGoesOn) {
  set_user_file(R"({"upm": 1234})");
  // Loading needs the defaults even when the user's own file is sound, so breaking them makes each
  // request that loads settings fail.
  write_file(world_->resource_config(), "{ broken");
  auto cli = client();
  for (const char* path : {"/", "/api/config"}) {
    auto res = cli.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500) << path;
    // The client gets no more than the generic text; the cause goes to stderr, which is checked
    // below.
    EXPECT_EQ(res->body, "Internal Server Error") << path;
  }
  auto [status, reply] = post("/api/apply-recommended-metrics", "");
  EXPECT_EQ(status, 500);
  EXPECT_EQ(read_file(world_->user_config()), R"({"upm": 1234})");  // untouched
  EXPECT_NE(serve_->stderr_text().find("default configuration"), std::string::npos);

  world_->restore_resources();
  // The same process answers again once the file is whole, so the failure was not remembered.
  // TearDown depends on this too, as it expects a 200.
  EXPECT_EQ(get_config()["upm"], 1234);
}

TEST_F(SettingsApi, PageShowsTheSettingsEscapedForHtml) {
  set_user_file(R"({"family_name": "<b>\"Fam\" & 'x'</b>", "style_name": "Жирный"})");
  auto res = client().Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_NE(res->get_header_value("Content-Type").find("text/html"), std::string::npos);
  EXPECT_NE(res->body.find("&lt;b&gt;&quot;Fam&quot; &amp; &apos;x&apos;&lt;/b&gt;"),
            std::string::npos);
  // The raw form must not appear anywhere in the page, not just be escaped in one place.
  EXPECT_EQ(res->body.find("<b>\"Fam\""), std::string::npos);
  EXPECT_NE(res->body.find("Жирный"), std::string::npos);
}

TEST_F(SettingsApi, DamagedSettingsFileIsBackedUpAndReported) {
  set_user_file("{ \"upm\": 12");
  json cfg = get_config();
  // 1000 is the default: the 12 in the cut-off text must not be picked up.
  EXPECT_EQ(cfg["upm"], 1000);
  std::vector<fs::path> backups;
  for (const auto& e : fs::directory_iterator(world_->support_dir()))
    if (e.path().filename().string().rfind("config.json.damaged-", 0) == 0)
      backups.push_back(e.path());
  // Must hold before backups[0] is read below. The copy has to keep the damaged text byte for
  // byte, so the user can still recover something from it.
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(read_file(backups[0]), "{ \"upm\": 12");
  EXPECT_NE(serve_->stdout_text().find(backups[0].string()), std::string::npos);
}

}  // namespace
