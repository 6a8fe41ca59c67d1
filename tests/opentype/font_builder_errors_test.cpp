// What the builder refuses, with which message; atomic saving; WOFF2 errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "font_test_support.h"
#include "opentype/font_builder.h"
#include "opentype/woff2.h"

namespace opentype {
namespace {

using test_support::T2;
using test_support::TempDir;

void expect_error(const std::function<void()>& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no error; expected: " << message;
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(message), std::string::npos)
        << "message: " << e.what() << "\nexpected to contain: " << message;
  }
}

Charstring empty_charstring(int width) {
  return T2().n(width).op(14);
}

// A complete CFF builder of .notdef and space, one step short of build().
FontBuilder complete_cff() {
  FontBuilder fb(Flavor::CFF, 1000);
  fb.setupGlyphOrder({".notdef", "space"});
  fb.setupCharacterMap({{0x20, "space"}});
  fb.setupCFF({"Test-Regular", "Test Regular", "Test", "Regular", ""},
              {{".notdef", empty_charstring(500)}, {"space", empty_charstring(300)}}, {0, 0});
  fb.setupHorizontalMetrics({{".notdef", {500, 0}}, {"space", {300, 0}}});
  fb.setupHorizontalHeader(800, -200);
  fb.setupNameTable({{1, "Test"}, {2, "Regular"}});
  fb.setupOS2({800, -200, 0, 800, 200, 500, 700, 0});
  fb.setupPost();
  fb.setupHead(1000);
  return fb;
}

TEST(FontBuilderErrors, MissingSetupCalls) {
  expect_error([] { FontBuilder(Flavor::CFF, 1000).build(); },
               "font is incomplete: setupGlyphOrder was not called");
  expect_error(
      [] {
        FontBuilder fb(Flavor::TrueType, 1000);
        fb.setupGlyphOrder({".notdef"});
        fb.setupCharacterMap({});
        fb.build();
      },
      "font is incomplete: setupGlyf was not called");
  expect_error(
      [] {
        FontBuilder(Flavor::CFF, 1000).setupCharacterMap({{0x41, "A"}});
      },
      "setupCharacterMap: the glyph order is not set up yet");
  expect_error([] { FontBuilder(Flavor::CFF, 1000).setupHorizontalMetrics({}); },
               "setupHorizontalMetrics: the glyph order is not set up yet");
  // The complete builder does build, and a moved-from one says so.
  FontBuilder fb = complete_cff();
  EXPECT_FALSE(fb.build().empty());
  FontBuilder other = std::move(fb);
  EXPECT_FALSE(other.build().empty());
  expect_error([&] { fb.build(); }, "moved from");
}

TEST(FontBuilderErrors, InconsistentInput) {
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[] { FontBuilder(Flavor::CFF, 10); }, "unitsPerEm 10 is out of range (16 to 16384)"},
      {[] { FontBuilder(Flavor::CFF, 1000).setupGlyphOrder({"space"}); },
       "glyph order must begin with .notdef"},
      {[] {
         FontBuilder(Flavor::CFF, 1000).setupGlyphOrder({".notdef", "a", "a"});
       },
       "glyph 'a' appears twice in the glyph order"},
      {[] {
         FontBuilder(Flavor::CFF, 1000).setupGlyphOrder({".notdef", "a b"});
       },
       "glyph name 'a b' must be 1 to 255 printable ASCII characters"},
      {[] {
         std::vector<std::string> order{".notdef"};
         for (int i = 0; i < 65535; ++i) order.push_back("g" + std::to_string(i));
         FontBuilder(Flavor::TrueType, 1000).setupGlyphOrder(order);
       },
       "font has 65536 glyphs, more than the 65535 a font can hold"},
      {[] {
         FontBuilder fb(Flavor::CFF, 1000);
         fb.setupGlyphOrder({".notdef"});
         fb.setupCharacterMap({{0x41, "A"}});
       },
       "U+0041 maps to glyph 'A', which is not in the glyph order"},
      {[] {
         FontBuilder fb(Flavor::CFF, 1000);
         fb.setupGlyphOrder({".notdef"});
         fb.setupCharacterMap({{0xD800, ".notdef"}});
       },
       "U+D800 is not a Unicode scalar value"},
      {[] {
         FontBuilder fb(Flavor::CFF, 1000);
         fb.setupGlyphOrder({".notdef", "a"});
         fb.setupCFF(CffNames{"X", "", "", "", ""}, {{".notdef", empty_charstring(0)}}, {});
       },
       "CFF charstrings: glyph 'a' has none"},
      {[] {
         FontBuilder fb(Flavor::CFF, 1000);
         fb.setupGlyphOrder({".notdef"});
         fb.setupCFF(CffNames{"X", "", "", "", ""},
                     {{".notdef", empty_charstring(0)}, {"b", empty_charstring(0)}}, {});
       },
       "CFF charstrings: glyph 'b' is not in the glyph order"},
      {[] {
         FontBuilder fb(Flavor::CFF, 1000);
         fb.setupGlyphOrder({".notdef"});
         fb.setupCFF(CffNames{"X", "", "", "", ""}, {{".notdef", T2().n(0).n(0).op(21)}}, {});
       },
       "glyph '.notdef': charstring: program does not end with endchar"},
      {[] {
         FontBuilder fb(Flavor::CFF, 1000);
         fb.setupGlyphOrder({".notdef"});
         fb.setupCFF(CffNames{"X", "", "", "", ""},
                     {{".notdef", T2().n(0).n(30000).op(21).n(0).n(30000).op(5).op(14)}}, {});
       },
       "glyph '.notdef' reaches outside the 16-bit coordinate range"},
      {[] { FontBuilder(Flavor::CFF, 1000).setupGlyf({}); },
       "setupGlyf: this font has CFF outlines"},
      {[] {
         FontBuilder(Flavor::TrueType, 1000).setupCFF(CffNames{"X", "", "", "", ""}, {}, {});
       },
       "setupCFF: this font has TrueType outlines"},
      {[] {
         FontBuilder fb(Flavor::TrueType, 1000);
         fb.setupGlyphOrder({".notdef"});
         fb.setupGlyf({{".notdef", TrueTypeGlyph{{{{0, 0, true}, {0, 40000, true}}}}}});
       },
       "glyph '.notdef': glyph y coordinate 40000 is outside the 16-bit range"},
      {[] {
         FontBuilder fb(Flavor::TrueType, 1000);
         fb.setupGlyphOrder({".notdef"});
         fb.setupHorizontalMetrics({{".notdef", {70000, 0}}});
       },
       "glyph '.notdef': advance width 70000 is out of range (0 to 65535)"},
      {[] {
         FontBuilder fb(Flavor::TrueType, 1000);
         fb.setupGlyphOrder({".notdef"});
         fb.setupHorizontalMetrics({{".notdef", {500, -40000}}});
       },
       "glyph '.notdef': left side bearing -40000 is out of range"},
      {[] { FontBuilder(Flavor::CFF, 1000).setupHorizontalHeader(40000, 0); },
       "hhea ascender 40000 is out of range (-32768 to 32767)"},
      {[] {
         FontBuilder(Flavor::CFF, 1000).setupOS2({800, -200, 0, -5, 200, 500, 700, 0});
       },
       "OS/2 usWinAscent -5 is out of range (0 to 65535)"},
      {[] {
         FontBuilder(Flavor::CFF, 1000).setupNameTable({{1, "\xc3"}});
       },
       "name ID 1 is not valid UTF-8"},
      {[] {
         FontBuilder fb(Flavor::CFF, 1000);
         fb.setupGlyphOrder({".notdef", "A"});
         fb.setupKerning({{{"A", "V"}, -80}});
       },
       "kerning: glyph 'V' is not in the glyph order"},
      {[] {
         FontBuilder fb(Flavor::TrueType, 1000);
         fb.setupGlyphOrder({".notdef", "A"});
         fb.setupKerning({{{"A", "A"}, -40000}});
       },
       "kerning of 'A' and 'A' -40000 is out of range (-32768 to 32767)"},
      {[] { FontBuilder(Flavor::CFF, 1000).setupHead(2048); },
       "setupHead: unitsPerEm 2048 differs from the font's 1000"},
  };
  for (const auto& [f, message] : cases) expect_error(f, message);
}

TEST(FontBuilderErrors, CffFontNameMustBeAPostScriptName) {
  for (const std::string& name : std::vector<std::string>{"Шрифт-Regular", "My Font-Regular",
                                                          "Font(1)", std::string(128, 'A')}) {
    FontBuilder fb = complete_cff();
    fb.setupCFF({name, "", "", "", ""},
                {{".notdef", empty_charstring(500)}, {"space", empty_charstring(300)}}, {});
    expect_error([&] { fb.build(); }, "must be 1 to 127 printable ASCII characters");
  }
}

TEST(FontFiles, SaveReplacesTheFileWholeAndLeavesNothingBehind) {
  TempDir dir;
  const std::string path = dir.file("Test-Regular.otf");
  test_support::write_bytes(path, {1, 2, 3});
  ::chmod(path.c_str(), 0640);
  const FontBuilder fb = complete_cff();
  fb.save(path);
  EXPECT_EQ(test_support::read_bytes(path).size(), fb.build().size());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // an existing file keeps its permissions
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);

  write_file_atomically(dir.file("new.bin"), {});
  EXPECT_EQ(std::filesystem::file_size(dir.file("new.bin")), 0u);
  expect_error([&] { write_file_atomically(dir.file("missing/x.otf"), {1}); },
               "cannot write " + dir.file("missing/x.otf") + ": cannot create a temporary file");
  expect_error([&] { write_file_atomically(dir.path().string(), {1}); }, "cannot write");
  entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2);
}

TEST(FontFiles, Woff2Errors) {
  TempDir dir;
  expect_error([] { woff2_from_sfnt({}); }, "WOFF2: the font is empty");
  expect_error(
      [] {
        woff2_from_sfnt({'w', 'O', 'F', '2', 0, 0, 0, 0, 0, 0, 0, 0});
      },
      "WOFF2: the file is not a TrueType or OpenType font");
  std::vector<uint8_t> broken = complete_cff().build();
  broken.resize(100);  // the directory points past the end
  expect_error([&] { woff2_from_sfnt(broken); }, "WOFF2: the encoder rejected the font");
  expect_error([&] { convert_ttf_file_to_woff2(dir.file("none.ttf"), dir.file("x.woff2")); },
               "cannot read " + dir.file("none.ttf") + ": No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.woff2")));
}

}  // namespace
}  // namespace opentype
