// kestrelle-build run as a process in a scratch folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "font_reader.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out, err;
};

class KestrelleBuild : public testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::temp_directory_path() / ("kestrelle-cli-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    dir_ = root_ / "project";
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  std::string fixture_config(const std::string& extra = "") const {
    return "{\"svg_en\": \"" FIXTURES "/en.svg\", \"svg_ru\": \"" FIXTURES "/ru.svg\"" + extra +
           "}";
  }

  // `timeout_seconds` > 0: the run is killed after that long (status 124).
  Outcome run(std::vector<std::string> args = {}, int timeout_seconds = 0) {
    Outcome r;
    std::string cmd =
        "cd '" + dir_.string() + "' && " +
        (timeout_seconds > 0 ? "timeout " + std::to_string(timeout_seconds) + " " : "") +
        "'" KESTRELLE_BUILD "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " 2>'" + (root_ / "stderr").string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream e(root_ / "stderr");
    std::stringstream ss;
    ss << e.rdbuf();
    r.err = ss.str();
    return r;
  }

  fs::path root_, dir_;
};

TEST_F(KestrelleBuild, BuildsTheSheetsOfItsConfiguration) {
  write("config.json", fixture_config(", \"output_dir\": \"fonts\", \"family_name\": \"Fixture\""));
  Outcome r = run();
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string base = "fonts/Fixture-Regular";
  EXPECT_EQ(r.out,
            "Loaded 8 glyphs\n"
            "  Scale: 5.0000  (cap_height=700 / tallest_glyph)\n"
            "  OTF saved: " +
                base +
                ".otf\n"
                "  TTF saved: " +
                base +
                ".ttf\n"
                "  WOFF2 saved: " +
                base +
                ".woff2\n"
                "  CSS saved: " +
                base +
                ".css\n"
                "  Specimen saved: " +
                base +
                "-specimen.html\n"
                "Done: {\"errors\":[],\"files\":{\"otf\":\"" +
                base + ".otf\",\"ttf\":\"" + base + ".ttf\",\"woff2\":\"" + base +
                ".woff2\"},\"scale\":5.0}\n");
  for (const char* ext : {".otf", ".ttf", ".woff2"}) {
    std::string report;
    EXPECT_EQ(fontread::ots_sanitize((dir_ / (base + ext)).string(), &report), 0) << report;
  }
  // The English A wins over the Russian sheet's; a, A each keep their own glyph.
  fontread::Font f((dir_ / (base + ".ttf")).string());
  auto cmap = f.cmap();
  EXPECT_EQ(cmap[U'A'], "uni0041");
  EXPECT_EQ(cmap[U'a'], "a");
  EXPECT_EQ(cmap[U'Я'], "uni044F");
  EXPECT_EQ(cmap[U'ж'], "uni0416");
  EXPECT_EQ(cmap[U'?'], "question");
  EXPECT_EQ(f.hmtx()["uni0041"].advance, 100 * 5 + 80);  // the Russian A is 60 wide
}

TEST_F(KestrelleBuild, DefaultOutputFolderIsBesideTheCurrentOne) {
  write("config.json", fixture_config());
  Outcome r = run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(root_ / "output" / "Vantor-Regular.otf"));
  EXPECT_TRUE(fs::exists(root_ / "output" / "Vantor-Regular.woff2"));
}

TEST_F(KestrelleBuild, FormatErrorsStillEndWithStatusZero) {
  write("config.json", fixture_config(", \"output_dir\": \"out\""));
  fs::create_directories(dir_ / "out" / "Vantor-Regular.ttf");  // blocks the TTF
  fs::create_directories(dir_ / "missing");
  Outcome r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Done: {\"errors\":[\"TTF: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"files\":{\"otf\":\"out/Vantor-Regular.otf\"},\"scale\":5.0}"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("WOFF2 saved"), std::string::npos);
  EXPECT_NE(r.err.find("TTF build failed"), std::string::npos) << r.err;
}

TEST_F(KestrelleBuild, UnreadableSheetIsWarnedAboutAndSkipped) {
  write("config.json", "{\"svg_en\": \"nowhere.svg\", \"svg_ru\": \"" FIXTURES
                       "/ru.svg\", \"output_dir\": \"out\"}");
  Outcome r = run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Warning: could not parse nowhere.svg: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nLoaded 3 glyphs\n"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir_ / "out" / "Vantor-Regular.woff2"));
}

TEST_F(KestrelleBuild, SpecialFilesAreRefusedWithoutWaiting) {
  // Opening a FIFO for reading would wait for a writer that never comes;
  // each run is given 20 s before it counts as hung.
  ASSERT_EQ(mkfifo((dir_ / "en.svg").c_str(), 0600), 0);
  write("config.json",
        "{\"svg_en\": \"en.svg\", \"svg_ru\": \"" FIXTURES "/ru.svg\", \"output_dir\": \"out\"}");
  Outcome r = run({}, 20);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out.rfind("Warning: could not parse en.svg: cannot read file: not a regular file\n", 0), 0u)
      << r.out;
  EXPECT_NE(r.out.find("\nLoaded 3 glyphs\n"), std::string::npos) << r.out;

  fs::remove(dir_ / "config.json");
  ASSERT_EQ(mkfifo((dir_ / "config.json").c_str(), 0600), 0);
  r = run({}, 20);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read config.json in the current folder: cannot read file: not a "
                       "regular file"),
            std::string::npos)
      << r.err;
}

TEST_F(KestrelleBuild, BadConfigurationsStopBeforeAnyFont) {
  struct Case {
    const char* what;
    const char* config;  // nullptr: no config.json at all
    const char* message;
  } cases[] = {
      {"missing file", nullptr, "config.json"},
      {"not JSON", "{\"svg_en\": ", "not valid JSON"},
      {"not an object", "[1, 2]", "does not hold a JSON object"},
      {"no svg_en", "{\"svg_ru\": \"ru.svg\", \"output_dir\": \"out\"}", "\"svg_en\""},
      {"no svg_ru", "{\"svg_en\": \"en.svg\", \"output_dir\": \"out\"}", "\"svg_ru\""},
      {"svg_en not a path", "{\"svg_en\": 5, \"svg_ru\": \"ru.svg\", \"output_dir\": \"out\"}",
       "\"svg_en\" must be a text"},
      {"family not a text",
       "{\"svg_en\": \"" FIXTURES "/en.svg\", \"svg_ru\": \"" FIXTURES
       "/ru.svg\", \"output_dir\": \"out\", \"family_name\": 5}",
       "family_name must be a text"},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (c.config) write("config.json", c.config);
    Outcome r = run();
    EXPECT_NE(r.status, 0) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "Vantor-Regular.otf")) << c.what;
    EXPECT_FALSE(fs::exists(root_ / "output")) << c.what;
  }
  Outcome r = run({"--help"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("usage: kestrelle-build"), std::string::npos);
}

// The default sheets of the application, once they are part of the tree.
TEST_F(KestrelleBuild, DefaultSheets) {
  const fs::path en = fs::path(RESOURCE_DIR) / "svg" / "en.svg";
  const fs::path ru = fs::path(RESOURCE_DIR) / "svg" / "ru.svg";
  if (!fs::exists(en) || !fs::exists(ru)) GTEST_SKIP() << "no default sheets in " RESOURCE_DIR;
  write("config.json", "{\"svg_en\": \"" + en.string() + "\", \"svg_ru\": \"" + ru.string() +
                           "\", \"output_dir\": \"out\"}");
  Outcome r = run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Done: {\"errors\":[],"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("skip"), std::string::npos) << r.out;
  const std::string base = (dir_ / "out" / "Vantor-Regular").string();
  for (const char* ext : {".otf", ".ttf", ".woff2"}) {
    std::string report;
    EXPECT_EQ(fontread::ots_sanitize(base + ext, &report), 0) << ext << report;
  }
  fontread::Font otf(base + ".otf"), ttf(base + ".ttf");
  EXPECT_EQ(otf.glyph_order(), ttf.glyph_order());
  EXPECT_EQ(otf.cmap(), ttf.cmap());
  EXPECT_GT(otf.num_glyphs(), 60);
  auto cmap = otf.cmap();
  // Both sheets serve both cases.
  for (char32_t c : {U'A', U'a', U'Z', U'z', U'Ж', U'ж', U'Я', U'я'})
    EXPECT_TRUE(cmap.count(c)) << static_cast<uint32_t>(c);
  EXPECT_EQ(otf.name(6), "Vantor-Regular");
  EXPECT_EQ(ttf.hhea()->Ascender, 780);
  // Letters composed with a comma below reach further down than the drawing.
  EXPECT_GE(ttf.os2()->usWinDescent, 220);

  // The default sheets come from a TrueType font, so their paths run the
  // other way round from the fixture sheets': every glyph's largest contour
  // still runs counter-clockwise in the OTF and clockwise in the TTF (and so
  // does .notdef's box).
  for (const auto& name : otf.glyph_order()) {
    auto largest = [](const std::vector<fontread::Polyline>& contours) {
      double best = 0;
      for (const auto& c : contours) {
        const double a = fontread::signed_area(c);
        if (std::fabs(a) > std::fabs(best)) best = a;
      }
      return best;
    };
    if (name == "space") continue;
    EXPECT_GT(largest(otf.contours(name)), 0) << name;
    EXPECT_LT(largest(ttf.contours(name)), 0) << name;
  }

  // Advances agree; the OTF records the configured bearing, the TTF each
  // outline's own left edge; contours run the other way round within the
  // conversion tolerance; glyphs land on the same pixels from both files.
  auto oh = otf.hmtx(), th = ttf.hmtx();
  for (const auto& name : otf.glyph_order()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(th[name].advance, oh[name].advance);
    auto a = otf.contours(name), b = ttf.contours(name);
    if (name == "space") continue;  // drawn in the OTF only when a sheet has one
    // Drawn glyphs get the configured bearing; letters composed from the
    // sheets' grave and comma (À, ș, ...) and the marks themselves are placed
    // by their parts.
    const bool composed =
        name.rfind("uni", 0) == 0 && !(std::stoul(name.substr(3), nullptr, 16) >= 0x401 &&
                                       std::stoul(name.substr(3), nullptr, 16) <= 0x451);
    if (name != ".notdef" && !composed) {
      EXPECT_EQ(oh[name].lsb, 40);
    }
    ASSERT_EQ(a.size(), b.size());
    if (!b.empty()) {
      EXPECT_EQ(th[name].lsb, ttf.control_box_xmin(name));
    }
    for (size_t i = 0; i < a.size(); ++i) {
      double sa = fontread::signed_area(a[i]), sb = fontread::signed_area(b[i]);
      EXPECT_LT(sa * sb, 0) << "contour " << i;
      EXPECT_LE(fontread::max_distance(b[i], a[i]), 1.5) << "contour " << i;
    }
    auto ob = otf.rendered_box(name, 50), tb = ttf.rendered_box(name, 50);
    if (ob[2] > 0) {
      EXPECT_EQ(ob, tb);
    }
  }
}

}  // namespace
