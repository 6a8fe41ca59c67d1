// The web kit, the hinting step and the language table, on whole builds of
// a small collection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <zip.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "font_app/build_run/build.h"
#include "printed_build.h"
#include "font_app/inspect/languages.h"
#include "font_app/webkit/kit.h"
#include "font_app/webkit/kit_zip.h"
#include "font_reader.h"
#include "test_glyphs.h"

namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;
using testglyphs::box;

// Five characters are enough for these builds: two Latin letters and one Cyrillic letter, each in
// a single case so that the map shows case folding, plus a digit and a currency sign.
svg_parser::GlyphCollection sheet() {
  return testglyphs::collection({box("H", 0, 10, 100, 150, 150), box("x", 120, 60, 200, 150, 150),
                                 box("Ж", 0, 210, 90, 300, 300), box("1", 220, 10, 260, 150, 150),
                                 box("€", 280, 20, 340, 150, 150)});
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A test calls build() and then checks the returned result, the files under dir_ and the text left
// in out_ and err_. Each further build() call replaces that text but leaves older files in dir_.
class Kit : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests that run side by side in separate
    // processes out of each other's files.
    dir_ =
        fs::temp_directory_path() / ("kestrelle-kit-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, so a directory left by an aborted run could carry the same
    // name, and its old files would satisfy the existence checks.
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Builds from sheet() with both output streams captured. googletest allows one capture per
  // stream at a time, so a test must not open its own capture around this call.
  font_builder::BuildResult build(const J& config) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto r = testbuild::build_printed(sheet(), config, dir_.string());
    out_ = testing::internal::GetCapturedStdout();
    err_ = testing::internal::GetCapturedStderr();
    return r;
  }
  fs::path dir_;
  std::string out_, err_;
};

// Turns a unicode-range value back into single code points, so that it can be compared with a
// character map however the ranges were folded. "U+0020-0022, U+0041" gives 0x20, 0x21, 0x22 and
// 0x41. Text between the items is skipped without complaint, so the exact format has to be checked
// separately.
std::set<uint32_t> expand_unicode_range(const std::string& text) {
  std::set<uint32_t> out;
  // The second group is the optional end of a range, which carries no "U+" of its own. Only
  // capital hex digits match.
  std::regex item(R"(U\+([0-9A-F]+)(?:-([0-9A-F]+))?)");
  for (std::sregex_iterator it(text.begin(), text.end(), item), end; it != end; ++it) {
    const uint32_t lo = std::stoul((*it)[1], nullptr, 16);
    // A lone code point is a range that ends where it starts.
    const uint32_t hi = (*it)[2].matched ? std::stoul((*it)[2], nullptr, 16) : lo;
    for (uint32_t cp = lo; cp <= hi; ++cp) out.insert(cp);
  }
  return out;
}

TEST_F(Kit, CssNamesTheFilesTheFaceAndTheCharacterMap) {
  const auto result = build(J{{"family_name", "Test Sans"}, {"style_name", "Bold Italic"}});
  ASSERT_TRUE(result.errors.empty()) << err_;
  const std::string css = read_text(dir_ / "TestSans-BoldItalic.css");
  EXPECT_NE(out_.find("  CSS saved: " + (dir_ / "TestSans-BoldItalic.css").string()),
            std::string::npos);

  EXPECT_NE(css.find("  font-family: \"Test Sans\";\n"
                     "  src: url(\"TestSans-BoldItalic.woff2\") format(\"woff2\"),\n"
                     "       url(\"TestSans-BoldItalic.ttf\") format(\"truetype\");\n"
                     "  font-weight: 700;\n"
                     "  font-style: italic;\n"
                     "  font-display: swap;\n"),
            std::string::npos)
      << css;

  // The match holds iterators into css, so that string must stay alive and unchanged for as long
  // as m is read.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(css, m, std::regex(R"(unicode-range: ([^;]*);)")));
  std::set<uint32_t> cmap;
  for (const auto& [cp, name] : fontread::Font((dir_ / "TestSans-BoldItalic.ttf").string()).cmap())
    cmap.insert(cp);
  // This check ties the CSS to the characters the built TTF really maps. The literal comparison
  // below it pins the order, the separators and the digit count, which a set can't show.
  EXPECT_EQ(expand_unicode_range(m[1]), cmap);
  // H/h, x/X, Ж/ж by case folding; the space and the no-break space; 1 and €.
  EXPECT_EQ(m[1], "U+0020, U+0031, U+0048, U+0058, U+0068, U+0078, U+00A0, U+0416, U+0436, U+20AC");
}

// A CSS hex escape runs on through following hex digits, so each one ends in a space that belongs
// to it: without that space, the quote before B would be read as 22B. The CSS reader swallows this
// space, which is why a quote followed by a real space yields two. Angle brackets are escaped in
// CSS as well, so a family name can't close a style element that holds the rule.
TEST(KitText, EscapesKeepUserTextInsideItsString) {
  struct Case {
    const char* in;
    const char* css;
    const char* html;
  } cases[] = {
      {"Plain", "\"Plain\"", "Plain"},
      {"A \"B\" \\ C", "\"A \\22 B\\22  \\5c  C\"", "A &quot;B&quot; \\ C"},
      {"</style><script>", "\"\\3c /style\\3e \\3c script\\3e \"", "&lt;/style&gt;&lt;script&gt;"},
      {"Тест & 'x'", "\"Тест \\26  'x'\"", "Тест &amp; &#39;x&#39;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(font_builder::css_string(c.in), c.css);
    EXPECT_EQ(font_builder::html_escape(c.in), c.html);
  }
  // Neighbouring code points fold into one range, 0x20 to 0x22 here, while a lone one stands by
  // itself. Numbers are padded to four hex digits and grow to five for 0x10000.
  EXPECT_EQ(font_builder::unicode_range({{0x20, 1}, {0x21, 1}, {0x22, 1}, {0x41, 2}, {0x10000, 3}}),
            "U+0020-0022, U+0041, U+10000");
}

// A url() reads ':' as a scheme, '#' as a fragment, '?' as a query and '%'
// as an escape: file names are percent-encoded, byte by byte.
TEST(KitText, FileNamesInUrlsArePercentEncoded) {
  // The name with %41 shows why the percent sign itself must be encoded: left alone, the URL would
  // decode to SansA-Regular.woff2. In the Cyrillic name each letter becomes two escapes, one per
  // UTF-8 byte, so Ш gives %D0%A8.
  struct Case {
    const char* name;
    const char* url;
  } cases[] = {
      {"Vantor-Regular.woff2", "url(\"Vantor-Regular.woff2\")"},
      {"Vantor:2-Regular.woff2", "url(\"Vantor%3A2-Regular.woff2\")"},
      {"Sans#1-Regular.ttf", "url(\"Sans%231-Regular.ttf\")"},
      {"What?-Regular.woff2", "url(\"What%3F-Regular.woff2\")"},
      {"Sans%41-Regular.woff2", "url(\"Sans%2541-Regular.woff2\")"},
      {"A\"B)\\C'.ttf", "url(\"A%22B%29%5CC%27.ttf\")"},
      {"Шрифт.ttf", "url(\"%D0%A8%D1%80%D0%B8%D1%84%D1%82.ttf\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(font_builder::css_url(c.name), c.url) << c.name;
}

// The two sets of facts differ only in their table list, so the change in wording must come from
// the fpgm and prep tables.
TEST(KitText, ReadmeSaysWhichFontIsHinted) {
  const std::vector<std::string> files = {"V-Regular.ttf", "V-Regular.woff2", "V-Regular.css",
                                          "V-Regular-specimen.html"};
  font_builder::FontFacts plain;
  plain.family = "V";
  plain.style = "Regular";
  plain.tables = {"cmap", "glyf", "head"};
  font_builder::FontFacts hinted = plain;
  hinted.tables = {"cmap", "fpgm", "glyf", "head", "prep"};
  const std::string a = font_builder::kit_readme(plain, files);
  const std::string b = font_builder::kit_readme(hinted, files);
  // The search also finds "unhinted", so the text for a plain font may not mention hinting in
  // either form.
  EXPECT_EQ(a.find("hinted"), std::string::npos) << a;
  EXPECT_NE(a.find("the web font: the TTF compressed"), std::string::npos) << a;
  EXPECT_NE(b.find("hinted with ttfautohint"), std::string::npos) << b;
  EXPECT_NE(b.find("without the TTF's hinting"), std::string::npos) << b;
  EXPECT_EQ(b.find("the TTF compressed"), std::string::npos) << b;
  EXPECT_NE(b.find("carries the font inside it"), std::string::npos) << b;
}

// The entries cover binary data with 0 and 255 in it, a short text, a name outside ASCII and a
// long run of one byte that compresses well. The archive is read back with libzip from memory.
TEST(KitText, ZipHoldsEachEntryByteForByte) {
  std::vector<font_builder::ZipEntry> entries = {
      {"Font-Regular.woff2", {0x77, 0x4F, 0x46, 0x32, 0, 1, 2, 255}, 1700000000},
      {"Font-Regular.css", {'a', 'b', '\n'}, 0},
      {"Шрифт.txt", std::vector<uint8_t>(100000, 'z'), 0},
  };
  const auto bytes = font_builder::make_zip(entries);
  zip_error_t error;
  zip_error_init(&error);
  // The zero tells libzip not to free the buffer, so bytes keeps ownership and must outlive the
  // archive.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  // Once this succeeds the archive owns the source, and closing the archive releases it, so src
  // must not be freed here.
  zip_t* archive = zip_open_from_source(src, ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(zip_get_num_entries(archive, 0), 3);
  for (zip_int64_t i = 0; i < 3; ++i) {
    EXPECT_EQ(zip_get_name(archive, i, ZIP_FL_ENC_GUESS), entries[i].name);
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(archive, i, 0, &st), 0);
    // The size in the stat record is the uncompressed one, so a single read can fetch the whole
    // entry.
    std::vector<uint8_t> data(st.size);
    zip_file_t* f = zip_fopen_index(archive, i, 0);
    ASSERT_EQ(zip_fread(f, data.data(), data.size()), static_cast<zip_int64_t>(data.size()));
    zip_fclose(f);
    EXPECT_EQ(data, entries[i].data) << entries[i].name;
  }
  zip_close(archive);
}

// The behaviour is -1 when the font has no gasp table or one that isn't a single range for all
// sizes, so it can't be mistaken for a real value.
struct TableSet {
  bool fpgm, prep, cvt, gasp;
  int gasp_behavior;
};

TableSet tables_of(const std::string& path) {
  fontread::Font f(path);
  TableSet t{f.has_table(FT_MAKE_TAG('f', 'p', 'g', 'm')),
             f.has_table(FT_MAKE_TAG('p', 'r', 'e', 'p')),
             f.has_table(FT_MAKE_TAG('c', 'v', 't', ' ')),
             f.has_table(FT_MAKE_TAG('g', 'a', 's', 'p')), -1};
  if (t.gasp) {
    // The fields are big-endian 16-bit numbers, so the last two bytes form the behaviour: 0x00 and
    // 0x0F give 0x000F.
    auto g = f.table(FT_MAKE_TAG('g', 'a', 's', 'p'));
    // version, numRanges = 1, then (0xFFFF, behaviour).
    if (g.size() == 8 && g[2] == 0 && g[3] == 1 && g[4] == 0xFF && g[5] == 0xFF)
      t.gasp_behavior = (g[6] << 8) | g[7];
  }
  return t;
}

// A null case leaves the setting out of the config and must give the same result as "none". An
// unknown value is reported as an error, yet the fonts are still written, unhinted.
TEST_F(Kit, HintingOnOrOffAndTheWoff2StaysUnhinted) {
  struct Case {
    J hinting;
    bool instructions;
    int gasp_behavior;
    const char* error;  // prefix, or nullptr
  } cases[] = {
      {nullptr, false, 0x000A, nullptr},
      {"none", false, 0x000A, nullptr},
      {"auto", true, 0x000F, nullptr},
      {"yes", false, 0x000A, "TTF hinting: ttf_hinting must be \"none\" or \"auto\", not \"yes\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hinting.dump());
    // SetUp runs once for the whole test, not once per case. Without this, files from the case
    // before could pass the checks below.
    fs::remove_all(dir_);
    J config = J::object();
    if (!c.hinting.is_null()) config["ttf_hinting"] = c.hinting;
    const auto result = build(config);
    if (c.error) {
      ASSERT_EQ(result.errors.size(), 1u);
      EXPECT_EQ(result.errors[0], c.error);
    } else {
      EXPECT_TRUE(result.errors.empty()) << err_;
    }
    // Nothing else is lost: all three fonts and the kit are there.
    ASSERT_EQ(result.files.size(), 3u);
    const std::string ttf = (dir_ / "Vantor-Regular.ttf").string();
    std::string ots;
    EXPECT_EQ(fontread::ots_sanitize(ttf, &ots), 0) << ots;
    const TableSet t = tables_of(ttf);
    EXPECT_EQ(t.fpgm, c.instructions);
    EXPECT_EQ(t.prep, c.instructions);
    EXPECT_EQ(t.cvt, c.instructions);
    EXPECT_TRUE(t.gasp);
    EXPECT_EQ(t.gasp_behavior, c.gasp_behavior);
    EXPECT_EQ(out_.find("TTF hinted") != std::string::npos, c.instructions);
    // The web font is made from the unhinted TTF.
    const TableSet w = tables_of((dir_ / "Vantor-Regular.woff2").string());
    EXPECT_FALSE(w.fpgm || w.prep || w.cvt);
    // Even when the TTF next to it has 0x000F, the WOFF2 keeps the unhinted value.
    EXPECT_EQ(w.gasp_behavior, 0x000A);
    EXPECT_TRUE(fs::is_regular_file(dir_ / "Vantor-Regular.css"));
    EXPECT_TRUE(fs::is_regular_file(dir_ / "Vantor-Regular-specimen.html"));

    // The TTF renders in FreeType through its own instructions.
    fontread::Font font(ttf);
    FT_Set_Pixel_Sizes(font.face(), 0, 16);
    // Forbidding the autohinter keeps FreeType from hinting the glyph by itself, so the bitmap
    // depends on the font alone.
    ASSERT_EQ(FT_Load_Char(font.face(), 'H', FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT), 0);
    // The bitmap belongs to the face's glyph slot, so it is valid only until the next glyph is
    // loaded and while font lives.
    const FT_Bitmap& bm = font.face()->glyph->bitmap;
    int ink = 0;
    for (unsigned y = 0; y < bm.rows; ++y)
      for (unsigned x = 0; x < bm.width; ++x) ink += bm.buffer[y * bm.pitch + x] > 128;
    EXPECT_GT(ink, 20);
  }
}

// The capture is done by hand because build() always uses sheet(), and this test needs an empty
// collection.
TEST_F(Kit, AFailingHinterLosesNothingElse) {
  // Nothing for the hinter to measure the font on.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const auto r = testbuild::build_printed(svg_parser::GlyphCollection{},
                                           J{{"ttf_hinting", "auto"}}, dir_.string());
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(r.errors.size(), 1u) << err;
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the hinter's own message free.
  EXPECT_EQ(r.errors[0].rfind("TTF hinting: the hinter failed", 0), 0u) << r.errors[0];
  EXPECT_NE(err.find("TTF hinting build failed: "), std::string::npos);
  EXPECT_EQ(r.files.size(), 3u);
  const std::string ttf = (dir_ / "Vantor-Regular.ttf").string();
  EXPECT_EQ(fontread::ots_sanitize(ttf), 0);
  EXPECT_FALSE(tables_of(ttf).fpgm);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "Vantor-Regular-specimen.html"));
}

// Both ends are included, so a pair such as 0x401, 0x401 adds one character.
std::set<uint32_t> range_set(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
  std::set<uint32_t> out;
  for (auto [lo, hi] : ranges)
    for (uint32_t cp = lo; cp <= hi; ++cp) out.insert(cp);
  return out;
}

// Ё and ё lie outside the block 0x410 to 0x44F, so the first case adds them by hand and the
// second, without them, must list Russian as a near miss. The last case shows that a language
// needs its capitals too. The expected lists are minimums: further languages or missing letters
// don't fail the test.
TEST(Languages, FullCoverageAndNearMisses) {
  ASSERT_GT(font_builder::language_table_size(), 100u);
  struct Near {
    const char* language;
    std::vector<std::string> missing;  // each must be listed
  };
  struct Case {
    const char* what;
    std::set<uint32_t> cps;
    std::vector<std::string> full;  // each must be there
    std::vector<std::string> not_full;
    std::vector<Near> near;
  } cases[] = {
      {"exactly the Russian alphabet",
       range_set({{0x410, 0x44F}, {0x401, 0x401}, {0x451, 0x451}}),
       {"Russian"},
       {"Ukrainian", "Belarusian", "English"},
       {{"Ukrainian", {"ґ", "Ґ", "є", "Є", "і", "І", "ї", "Ї"}}, {"Belarusian", {"і", "ў"}}}},
      {"the Russian alphabet less ё",
       range_set({{0x410, 0x44F}}),
       {},
       {"Russian"},
       {{"Russian", {"ё", "Ё"}}}},
      {"A to Z in both cases",
       range_set({{'A', 'Z'}, {'a', 'z'}}),
       {"English", "Indonesian"},
       {"German", "Russian"},
       {{"German", {"ä", "Ä", "ö", "ü", "ß"}}}},
      {"small letters only", range_set({{'a', 'z'}}), {}, {"English"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto s = font_builder::language_support(c.cps);
    auto has_full = [&](const std::string& n) {
      return std::find(s.full.begin(), s.full.end(), n) != s.full.end();
    };
    for (const auto& n : c.full) EXPECT_TRUE(has_full(n)) << n;
    for (const auto& n : c.not_full) EXPECT_FALSE(has_full(n)) << n;
    for (const auto& n : c.near) {
      auto it = std::find_if(s.near.begin(), s.near.end(),
                             [&](const auto& x) { return x.language == n.language; });
      // This has to stop the test, since the loop below reads through the iterator.
      ASSERT_NE(it, s.near.end()) << n.language;
      for (const auto& ch : n.missing)
        EXPECT_NE(std::find(it->missing.begin(), it->missing.end(), ch), it->missing.end())
            << n.language << " " << ch;
    }
  }
}

}  // namespace
