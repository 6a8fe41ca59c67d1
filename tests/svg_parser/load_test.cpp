/*
 * Loads pairs of sheets from fixtures and temporary files, and checks how their glyphs merge, how
 * failures are reported and how the result is listed. The English sheet's glyphs come first and
 * the Russian sheet adds only characters not yet present, each glyph keeping the row of its own
 * sheet. Messages pass through a reporter callback, which the tests use to record text, order and
 * thread. The last tests run the built executable through a shell and compare its complete output,
 * so they also cover its arguments and exit status.
 */
#include "font_app/svg_parser/load.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "font_app/svg_parser/listing.h"

namespace svg_parser {
namespace {

const std::string kSheets = KESTRELLE_FIXTURE_DIR "/sheets/";

struct Loaded {
  GlyphCollection glyphs;
  std::string out;
};

// Only sheet failures are printed, so the captured text holds exactly those warnings and messages
// about single glyphs cannot disturb the comparison.
Loaded load(const std::string& en, const std::string& ru) {
  testing::internal::CaptureStdout();
  Loaded r{load_glyphs(en, ru,
                       [](const SheetMessage& m) {
                         if (m.kind == SheetMessage::kSheetFailed)
                           std::printf("%s\n", message_line(m).c_str());
                       }),
           ""};
  // The capture can end only after load_glyphs has returned, so the text is filled in here and not
  // in the initializer above.
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

struct Row {
  std::string ch;
  int row;
  double baseline;
  // Baselines are compared exactly, without a tolerance, so the fixtures need baselines that the
  // reader finds as exact values.
  bool operator==(const Row&) const = default;
};
// GoogleTest prints rows through this operator when a comparison fails; it has no part in the
// comparison itself.
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << r.ch << " row " << r.row << " baseline " << r.baseline;
}

std::vector<Row> rows_of(const GlyphCollection& glyphs) {
  std::vector<Row> out;
  for (const GlyphInfo& g : glyphs) out.push_back({g.char_, g.row, g.row_baseline});
  return out;
}

TEST(LoadGlyphs, EnglishFirstThenTheRestOfTheRussianSheet) {
  Loaded r = load(kSheets + "merge-en.svg", kSheets + "merge-ru.svg");
  EXPECT_EQ(r.out, "");
  // "x" comes from the English sheet with its English row; on the Russian
  // sheet it still made a row of its own, so "я" and "б" share row 0.
  EXPECT_EQ(
      rows_of(r.glyphs),
      (std::vector<Row>{
          {"b", 0, 100}, {"a", 0, 100}, {"x", 1, 200}, {"\u044F", 0, 150}, {"\u0431", 0, 150}}));
  EXPECT_EQ(r.glyphs.find("x")->bbox[0], 60);
}

TEST(LoadGlyphs, AFailingSheetIsReportedAndSkipped) {
  struct Case {
    std::string en, ru;
    std::vector<std::string> chars;
    std::string out;
  } cases[] = {
      {kSheets + "merge-en.svg",
       kSheets + "missing-ru.svg",
       {"b", "a", "x"},
       "Warning: could not parse " + kSheets +
           "missing-ru.svg: cannot open file: No such file or directory\n"},
      {kSheets + "failing-path.svg",
       kSheets + "merge-ru.svg",
       {"\u044F", "x", "\u0431"},
       "Warning: could not parse " + kSheets +
           "failing-path.svg: path 'B': 'L' command with a single number at offset 7 of the path "
           "data\n"},
      {kSheets,
       kSheets + "not-well-formed.svg",
       {},
       "Warning: could not parse " + kSheets + ": cannot read file: Is a directory\n" +
           "Warning: could not parse " + kSheets +
           "not-well-formed.svg: not well-formed XML: Start-end tags mismatch at line 7, column "
           "5\n"},
  };
  // The cases fail the Russian sheet, the English sheet and then both. With the English sheet
  // gone, "x" is taken from the Russian one and so stands between its neighbours there instead of
  // at the end of the English glyphs.
  for (const Case& c : cases) {
    Loaded r = load(c.en, c.ru);
    std::vector<std::string> chars;
    for (const GlyphInfo& g : r.glyphs) chars.push_back(g.char_);
    EXPECT_EQ(chars, c.chars);
    EXPECT_EQ(r.out, c.out);
  }
}

// The sheets are read side by side; their messages still reach the
// reporter on the caller's thread, the English sheet's first, each message
// named by its sheet, and only the sheet that failed adds nothing.
TEST(LoadSheets, MessagesOfBothSheetsArriveInTheSheetsOrder) {
  // mkdtemp replaces the X characters in place, so the template must be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/kestrelle-load-XXXXXX";
  const std::filesystem::path dir = mkdtemp(tmpl);
  // Every sheet gets one drawable glyph, "B", and a text element for each given character. Text
  // yields no outline, so those characters are left out of the glyphs and each gives one warning,
  // in document order.
  auto text_glyphs = [](std::initializer_list<const char*> chars) {
    std::string body = "<svg xmlns='http://www.w3.org/2000/svg'><path id='B' d='M0 0 h9 v9 z'/>";
    for (const char* ch : chars) body += std::string("<text id='") + ch + "'>x</text>";
    return body + "</svg>";
  };
  // Each stream is a temporary destroyed at the end of its statement, which flushes and closes the
  // file before load_sheets opens it.
  std::ofstream(dir / "en.svg") << text_glyphs({"a", "b", "c"});
  std::ofstream(dir / "ru.svg") << text_glyphs({"\u0434", "\u0436"});
  std::ofstream(dir / "bad.svg") << "<svg";
  struct Case {
    std::string en, ru;
    std::vector<std::string> expected;  // "{sheet file} {char or FAILED}"
  } cases[] = {
      {"en.svg", "ru.svg", {"en.svg a", "en.svg b", "en.svg c", "ru.svg \u0434", "ru.svg \u0436"}},
      {"bad.svg", "ru.svg", {"bad.svg FAILED", "ru.svg \u0434", "ru.svg \u0436"}},
      {"en.svg", "bad.svg", {"en.svg a", "en.svg b", "en.svg c", "bad.svg FAILED"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> seen;
    bool other_thread = false;
    const std::thread::id caller = std::this_thread::get_id();
    const LoadedSheets loaded = load_sheets(dir / c.en, dir / c.ru, {}, [&](const SheetMessage& m) {
      // The flag accumulates, so a single call on another thread is remembered even if later calls
      // come from the caller's.
      other_thread = other_thread || std::this_thread::get_id() != caller;
      seen.push_back(std::filesystem::path(m.sheet).filename().string() + " " +
                     (m.kind == SheetMessage::kSheetFailed ? "FAILED" : m.glyph));
    });
    EXPECT_EQ(seen, c.expected) << c.en << " " << c.ru;
    EXPECT_FALSE(other_thread);
    // "B" is on both readable sheets but is kept once, so the size is 1 whether one sheet or both
    // were read.
    EXPECT_EQ(loaded.glyphs.size(), 1u);
    // The warnings of glyphs left out stay with their sheet.
    EXPECT_EQ(loaded.sheets[0].unattached.size(), c.en == "en.svg" ? 3u : 0u);
    // Index 0 is the English sheet and index 1 the Russian one. A sheet that failed has no
    // warnings of this kind, because its failure is reported separately.
    EXPECT_EQ(loaded.sheets[1].unattached.size(), c.ru == "ru.svg" ? 2u : 0u);
  }
  std::filesystem::remove_all(dir);
}

TEST(SheetListing, Format) {
  GlyphCollection glyphs;
  auto add = [&](std::string ch, char32_t cp, BBox bbox, int row, double baseline) {
    GlyphInfo g;
    g.char_ = std::move(ch);
    g.unicode_val = cp;
    g.bbox = bbox;
    g.row = row;
    g.row_baseline = baseline;
    glyphs.add(std::move(g));
  };
  // Added out of order: the listing sorts by code point.
  add("\u0416", 0x416, {12, 7.5, 100.25, 100.35}, 2, 100.85);
  add("'", 0x27, {0.25, -0.04, 1e-7, 123456.75}, 0, -0.04);  // 0.25: a tie, to even
  // A backslash is doubled, and the tab, no-break space and line separator are written as escapes.
  // The apostrophe above makes the listing switch to double quotes, while printable characters,
  // the emoji included, appear as themselves.
  add("\\", 0x5C, {0, 0, 1, 1}, 1, 0);
  add("\u00A0", 0xA0, {0, 0, 1, 1}, 0, 0.25);
  add("\t", 0x9, {0, 0, 1, 1}, 0, 0);
  add("\u2028", 0x2028, {0, 0, 1, 1}, 0, 0);
  add("\U0001F600", 0x1F600, {0, 0, 1, 1}, 0, 0);
  // Numbers are rounded to one decimal from their binary value. 100.25 is an exact tie and goes to
  // the even 100.2, and 123456.75 to 123456.8, while 100.35 and 100.85 are stored just below the
  // tie and give 100.3 and 100.8. A small negative keeps its sign, so -0.04 prints as -0.0.
  EXPECT_EQ(sheet_listing(glyphs),
            "  '\\t' U+0009  bbox=(0.0, 0.0, 1.0, 1.0)  baseline=0.0  row=0\n"
            "  \"'\" U+0027  bbox=(0.2, -0.0, 0.0, 123456.8)  baseline=-0.0  row=0\n"
            "  '\\\\' U+005C  bbox=(0.0, 0.0, 1.0, 1.0)  baseline=0.0  row=1\n"
            "  '\\xa0' U+00A0  bbox=(0.0, 0.0, 1.0, 1.0)  baseline=0.2  row=0\n"
            "  '\u0416' U+0416  bbox=(12.0, 7.5, 100.2, 100.3)  baseline=100.8  row=2\n"
            "  '\\u2028' U+2028  bbox=(0.0, 0.0, 1.0, 1.0)  baseline=0.0  row=0\n"
            "  '\U0001F600' U+1F600  bbox=(0.0, 0.0, 1.0, 1.0)  baseline=0.0  row=0\n"
            "\n"
            "Total glyphs: 7\n");
  EXPECT_EQ(sheet_listing(GlyphCollection()), "\nTotal glyphs: 0\n");
}

// A file that cannot be opened gives an empty string, which is why the caller asserts that the
// listing is not empty before comparing.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The listing of the default sheets, from the executable run the way a user
// runs it (from a folder beside svg/), against the checked-in listing.
TEST(KestrelleSheets, ListsTheDefaultSheets) {
  // Standard error is merged into the output, so a warning from the executable also makes the
  // comparison fail.
  std::string cmd = "cd '" KESTRELLE_RESOURCE_DIR "/svg' && '" KESTRELLE_SHEETS_EXE "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
  // release() gives up ownership so that the deleter does not close the pipe a second time, and
  // the explicit pclose makes the exit status available.
  EXPECT_EQ(pclose(pipe.release()), 0);
  std::string expected = read_file(KESTRELLE_FIXTURE_DIR "/sheets/default-sheets.listing");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(out, expected);
}

TEST(KestrelleSheets, TwoArgumentsNameOtherSheets) {
  std::string cmd =
      "'" KESTRELLE_SHEETS_EXE "' '" + kSheets + "merge-en.svg' '" + kSheets + "merge-ru.svg' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
  EXPECT_EQ(pclose(pipe.release()), 0);
  // Lines are sorted by code point, unlike the merged order of the collection, and row numbers
  // start again for each sheet. That is why the Russian glyphs show row 0 after the "x" of English
  // row 1.
  EXPECT_EQ(out,
            "  'a' U+0061  bbox=(30.0, 70.0, 50.0, 100.0)  baseline=100.0  row=0\n"
            "  'b' U+0062  bbox=(0.0, 70.0, 20.0, 100.0)  baseline=100.0  row=0\n"
            "  'x' U+0078  bbox=(60.0, 180.0, 80.0, 200.0)  baseline=200.0  row=1\n"
            "  '\u0431' U+0431  bbox=(60.0, 100.0, 80.0, 140.0)  baseline=150.0  row=0\n"
            "  '\u044F' U+044F  bbox=(0.0, 100.0, 20.0, 150.0)  baseline=150.0  row=0\n"
            "\n"
            "Total glyphs: 5\n");
}

}  // namespace
}  // namespace svg_parser
