// Sheets drawn from real fonts with the baseline of every glyph known: the
// reader must find the rows as drawn and put every glyph within half a
// percent of the em of its drawn baseline.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "font_app/svg_parser/load.h"
#include "util/utf8.h"

namespace svg_parser {
namespace {

// The directory macros must expand to string literals, because they are joined to the suffix at
// compile time. The trailing slash lets each test append a bare file name.
const std::string kFixtures = KESTRELLE_FIXTURE_DIR "/sheets/";
const std::string kResources = KESTRELLE_RESOURCE_DIR "/svg/";

// Both values are in the sheet's own units. The em only scales the tolerance, so sheets drawn at
// different sizes are judged alike.
struct Drawn {
  double baseline;
  double em;
};

// "en U+0041 220.00 171.4286": sheet, code point, drawn baseline, em.
std::map<std::pair<std::string, char32_t>, Drawn> read_truth(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::map<std::pair<std::string, char32_t>, Drawn> truth;
  std::string sheet, code;
  double baseline, em;
  // Each record is four fields separated by white space. substr(2) drops the "U+" and the rest is
  // read as hexadecimal, so "U+0041" gives 0x41, which is what GlyphInfo::unicode_val is looked up
  // by.
  while (in >> sheet >> code >> baseline >> em)
    truth[{sheet, static_cast<char32_t>(std::stoul(code.substr(2), nullptr, 16))}] = {baseline, em};
  return truth;
}

TEST(DrawnBaselines, GlyphsSitWhereTheyWereDrawn) {
  struct Case {
    const char* what;
    std::string en, ru, truth;
  } cases[] = {
      {"default sheets (PT Sans)", kResources + "en.svg", kResources + "ru.svg",
       kFixtures + "default-sheets.truth"},
      {"DejaVu Sans, an alphabet a row", kFixtures + "dejavu/en.svg", kFixtures + "dejavu/ru.svg",
       kFixtures + "dejavu/truth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto truth = read_truth(c.truth);
    // A file that cannot be opened is only a non-fatal failure in read_truth, so the test stops
    // here before comparing anything with an empty map.
    ASSERT_FALSE(truth.empty());
    LoadedSheets loaded = load_sheets(c.en, c.ru);
    size_t checked = 0;
    for (const LoadedSheet& sheet : loaded.sheets) {
      ASSERT_TRUE(sheet.read) << sheet.error;
      // Glyphs drawn on one baseline collapse to one entry, so the size of the set is the number
      // of rows drawn on this sheet.
      std::set<double> drawn_rows;
      for (const auto& [key, d] : truth)
        if (key.first == sheet.sheet) drawn_rows.insert(d.baseline);
      EXPECT_EQ(sheet.rows.size(), drawn_rows.size()) << sheet.sheet;
      for (const GlyphInfo& g : sheet.glyphs) {
        auto it = truth.find({sheet.sheet, g.unicode_val});
        ASSERT_NE(it, truth.end()) << g.char_;
        // For the em 171.4286 the limit is about 0.857 units, so a glyph drawn at 220 may be found
        // between about 219.14 and 220.86.
        EXPECT_LE(std::fabs(g.row_baseline - it->second.baseline), 0.005 * it->second.em)
            << sheet.sheet << " " << g.char_ << " found " << g.row_baseline << " drawn "
            << it->second.baseline;
        ++checked;
      }
    }
    // Each glyph counted was found in the truth, so a lower count means that a drawn glyph was not
    // read.
    EXPECT_EQ(checked, truth.size());
  }
}

TEST(BaselineCorrections, ApplyToTheirRowOnly) {
  const std::string en = kFixtures + "dejavu/en.svg", ru = kFixtures + "dejavu/ru.svg";
  const LoadedSheets plain = load_sheets(en, ru);
  const SheetRow& small_letters = plain.sheets[0].rows[1];
  ASSERT_EQ(small_letters.chars, "abcdefghijklmnopqrstuvwxyz");

  // Made before a re-export that added two letters to the row and moved nothing.
  BaselineCorrection kept{"en", 1, "abcdefghijklmnopqrstuvwx", 3.5};
  BaselineCorrection gone{"en", 2, "\u0436\u0437", 1.0};  // no row holds these
  // The letters are those of the English row, but the correction names the Russian sheet, so it
  // must be dropped rather than applied across sheets.
  BaselineCorrection other_sheet{"ru", 1, "abcdefghijklmnopqrstuvwxyz", 2.0};
  testing::internal::CaptureStdout();
  LoadedSheets loaded = load_sheets(en, ru, {kept, gone, other_sheet});
  testing::internal::GetCapturedStdout();

  const SheetRow& moved = loaded.sheets[0].rows[1];
  EXPECT_TRUE(moved.corrected);
  // The offset is added to the baseline the reader found, which stays available unchanged in
  // found_baseline.
  EXPECT_DOUBLE_EQ(moved.baseline, small_letters.found_baseline + 3.5);
  EXPECT_DOUBLE_EQ(moved.found_baseline, small_letters.found_baseline);
  EXPECT_DOUBLE_EQ(loaded.glyphs.find("g")->row_baseline, moved.baseline);
  EXPECT_DOUBLE_EQ(loaded.glyphs.find("A")->row_baseline, plain.glyphs.find("A")->row_baseline);
  for (const SheetRow& r : loaded.sheets[1].rows) EXPECT_FALSE(r.corrected);
  // Dropped corrections keep the order they were passed in, and the applied one is not among them.
  ASSERT_EQ(loaded.dropped.size(), 2u);
  EXPECT_EQ(loaded.dropped[0].chars, gone.chars);
  EXPECT_EQ(loaded.dropped[1].sheet, "ru");

  // A sheet that cannot be read keeps its corrections for later.
  testing::internal::CaptureStdout();
  LoadedSheets unreadable = load_sheets(kFixtures + "missing.svg", ru, {kept});
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(unreadable.dropped.empty());
}

// Four shared characters of six are enough and three are not, whether the other three are absent
// or different. Letter case counts, and a correction without characters matches no row.
TEST(BaselineCorrections, NeverMatchAnotherRow) {
  SheetRow row;
  row.chars = "abcdef";
  struct Case {
    const char* chars;
    bool matches;
  } cases[] = {
      {"abcdef", true}, {"abcdefg", true}, {"abcd", true},  // 4 of 6 shared
      {"abc", false},   {"abcxyz", false}, {"", false},    {"ABCDEF", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(correction_matches({"en", 0, c.chars, 1.0}, row), c.matches) << c.chars;
}

}  // namespace
}  // namespace svg_parser
