// The web kit downloads, the zip and the font report against a running
// kestrelle-serve.
#include <gtest/gtest.h>
#include <zip.h>

#include <nlohmann/json.hpp>
#include <set>

#include "serve_support.h"

namespace {

using namespace e2e;
using json = nlohmann::ordered_json;

const fs::path kFixtures = fs::path(KESTRELLE_TEST_SOURCE_DIR) / "tests" / "fixtures" / "endpoints";

class KitApi : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(world_.root / "resources" / "svg");
    fs::copy_file(kFixtures / "en.svg", world_.root / "resources" / "svg" / "en.svg");
    fs::copy_file(kFixtures / "ru.svg", world_.root / "resources" / "svg" / "ru.svg");
    ServeOptions options;
    options.cwd = world_.root;
    serve_ = start_serving(world_, options, port_);
    ASSERT_TRUE(serve_) << "kestrelle-serve did not start";
  }

  httplib::Client client() {
    httplib::Client cli("127.0.0.1", port_);
    cli.set_connection_timeout(10, 0);
    cli.set_read_timeout(120, 0);
    return cli;
  }
  httplib::Result get(const std::string& path) { return client().Get(path.c_str()); }
  std::pair<int, json> post(const std::string& path, const std::string& body = "") {
    auto res = body.empty() ? client().Post(path.c_str())
                            : client().Post(path.c_str(), body, "application/json");
    if (!res) return {-1, json()};
    return {res->status, json::parse(res->body, nullptr, false)};
  }
  fs::path output_dir() const { return world_.support_dir() / "output"; }

  TempWorld world_;
  std::unique_ptr<ServeProcess> serve_;
  int port_ = 0;
};

// name -> bytes of every entry of a zip archive.
std::vector<std::pair<std::string, std::string>> unzip(const std::string& bytes) {
  std::vector<std::pair<std::string, std::string>> out;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) {
    zip_source_free(src);
    return out;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, data.data(), data.size());
    zip_fclose(f);
    out.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0), data);
  }
  zip_close(archive);
  return out;
}

TEST_F(KitApi, KitDownloadsAndTheZipHoldTheFilesServed) {
  // Before any generation there is nothing to send.
  struct Missing {
    const char* path;
    const char* body;
  } missing[] = {{"/api/download/css", "CSS file not found \u2014 click Generate first"},
                 {"/api/download/specimen", "SPECIMEN file not found \u2014 click Generate first"},
                 {"/api/download/zip", "ZIP file not found \u2014 click Generate first"}};
  for (const auto& m : missing) {
    auto res = get(m.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404) << m.path;
    EXPECT_EQ(res->body, m.body);
  }
  auto report = get("/api/report");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, 404);

  ASSERT_EQ(post("/api/config", R"({"family_name": "Kit Sans"})").first, 200);
  auto [status, reply] = post("/api/generate");
  ASSERT_EQ(status, 200);
  ASSERT_EQ(reply["ok"], true) << reply.dump();

  struct Kind {
    const char* kind;
    const char* file;
    const char* type;
  } kinds[] = {{"otf", "KitSans-Regular.otf", "font/otf"},
               {"ttf", "KitSans-Regular.ttf", "font/ttf"},
               {"woff2", "KitSans-Regular.woff2", "font/woff2"},
               {"css", "KitSans-Regular.css", "text/css; charset=utf-8"},
               {"specimen", "KitSans-Regular-specimen.html", "text/html; charset=utf-8"}};
  std::map<std::string, std::string> served;
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    auto res = get(std::string("/api/download/") + k.kind);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), k.type);
    EXPECT_EQ(res->get_header_value("Content-Disposition"),
              std::string("attachment; filename=\"") + k.file + "\"");
    EXPECT_TRUE(res->body == read_file(output_dir() / k.file));
    served[k.file] = res->body;
  }

  auto zip = get("/api/download/zip");
  ASSERT_TRUE(zip);
  ASSERT_EQ(zip->status, 200);
  EXPECT_EQ(zip->get_header_value("Content-Type"), "application/zip");
  EXPECT_EQ(zip->get_header_value("Content-Disposition"),
            "attachment; filename=\"KitSans-Regular.zip\"");
  const auto entries = unzip(zip->body);
  std::vector<std::string> names;
  for (const auto& [name, data] : entries) {
    names.push_back(name);
    if (name != "README.txt")
      EXPECT_TRUE(data == served[name]) << name << " differs";
    else
      EXPECT_NE(data.find("KitSans-Regular-specimen.html"), std::string::npos) << data;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"KitSans-Regular.otf", "KitSans-Regular.ttf",
                                             "KitSans-Regular.woff2", "KitSans-Regular.css",
                                             "KitSans-Regular-specimen.html", "README.txt"}));
  // Kinds are matched exactly, as the font formats are.
  auto bad = get("/api/download/CSS");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
}

TEST_F(KitApi, ReportAfterGenerationAndHintingSetting) {
  ASSERT_EQ(post("/api/config", R"({"ttf_hinting": "auto"})").first, 200);
  auto [status, reply] = post("/api/generate");
  ASSERT_EQ(status, 200);
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  const std::string ttf = read_file(output_dir() / "Vantor-Regular.ttf");
  EXPECT_NE(ttf.substr(0, 400).find("fpgm"), std::string::npos);
  EXPECT_NE(serve_->stdout_text().find("  TTF hinted: "), std::string::npos);

  auto res = get("/api/report");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  const json report = json::parse(res->body);
  EXPECT_EQ(report["checked"], "Vantor-Regular.ttf");
  std::set<std::string> ids;
  int ots = 0;
  for (const auto& c : report["checks"]) {
    ids.insert(c["id"].get<std::string>());
    const std::string s = c["status"];
    EXPECT_TRUE(s == "pass" || s == "warn" || s == "fail") << s;
    EXPECT_FALSE(c["message"].get<std::string>().empty());
    EXPECT_TRUE(c["glyphs"].is_array());
    if (c["id"] == "ots") {
      ++ots;
      EXPECT_EQ(c["status"], "pass") << c["message"];
    }
  }
  EXPECT_EQ(ots, 3);
  for (const char* id : {"notdef", "space", "win_metrics", "vertical_extent", "empty_letters",
                         "duplicates", "direction", "overlap", "names", "heights"})
    EXPECT_TRUE(ids.count(id)) << id;
  EXPECT_TRUE(report["languages"]["full"].is_array());
  EXPECT_TRUE(report["languages"]["near"].is_array());

  // A second request of the same files is answered from memory, the same.
  auto again = get("/api/report");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, res->body);
}

}  // namespace
