/*
 * Checks the way from an SVG sheet to a collection of glyphs: which character an element id names,
 * which elements become glyphs, and how trouble is reported. Fixture files go through
 * parse_svg_file(), literal XML through parse_svg_text(). A sheet that cannot be read throws
 * SheetError and bad path data throws PathDataError, both with a message code that the tests
 * compare. Lesser trouble reaches an optional callback as a warning, and the sheet still loads.
 */
#include "font_app/svg_parser/sheet.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "font_app/svg_parser/path_data.h"

namespace svg_parser {
namespace {

using ::testing::HasSubstr;

// The macro is joined to the literal by the preprocessor, so the build must define it as a quoted
// string. The trailing slash lets file names be appended directly, and the bare value serves below
// as the path of a directory.
const std::string kSheets = KESTRELLE_FIXTURE_DIR "/sheets/";

// Keeps the collection's own order, so comparing the result with a literal list checks the order
// of the glyphs as well as their characters.
std::vector<std::string> chars_of(const GlyphCollection& glyphs) {
  std::vector<std::string> out;
  for (const GlyphInfo& g : glyphs) out.push_back(g.char_);
  return out;
}

// The body goes in unescaped, and the root element counts as one level of nesting, which the depth
// test takes into account.
std::string sheet_with(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>";
}

// A final underscore with a long run of digits is cut off: A_00000 names A, but A_0000 with four
// digits names nothing. The hexadecimal form must be the whole id, so _x2E__000001 is refused
// although _x2E_ is a full stop. Names match in any letter case, whereas the x of the hexadecimal
// form must be small. A blank has to be spelled out, since trimming leaves nothing of " ".
TEST(IdToChar, Table) {
  struct Case {
    std::string id;
    std::optional<std::string> ch;
  } cases[] = {
      {"A", "A"},
      {" A ", "A"},
      {"\u3000A\u00A0\n", "A"},  // any Unicode white space is trimmed
      {"SPACE", " "},
      {"Space", " "},
      {"_x20_", " "},
      {" ", std::nullopt},
      {"_x2E_", "."},
      {"_x2e_", "."},
      {"_X2E_", std::nullopt},
      {"_x0041_", "A"},
      {"_x00_", std::string(1, '\0')},
      {"_x2116_", "\u2116"},
      {"_xFFFF_", "\uFFFF"},
      {"_xD800_", std::nullopt},  // a surrogate is no character
      {"_x2E5_", "\u02E5"},
      {"_x12345_", std::nullopt},
      {"_x2E__000001", std::nullopt},
      {"\u0435_000001234", "\u0435"},
      {"\u0435_000001", "\u0435"},
      {"A_00000", "A"},
      {"A_0000", std::nullopt},
      {"A_0_00000", std::nullopt},
      {"A _00000", "A"},  // cut first, then trimmed
      {"__00000", "_"},
      {"_00000", std::nullopt},
      {"AB", std::nullopt},
      {"ellipsis", "\u2026"},
      {"At", "@"},
      {"PERIOD", "."},
      {"hyphen", "-"},
      {"dash", "-"},
      {"minus", "-"},
      {"lt", "<"},
      {"greater", ">"},
      {"quote", "\""},
      {"apostrophe", "'"},
      {"backslash", "\\"},
      {" comma ", ","},
      {"comma_000007", ","},
      {"bac\u212Atick", "`"},  // the Kelvin sign is an upper-case k
      {"\u0436", "\u0436"},
      {"\U0001F600", "\U0001F600"},
      {"e\u0301", std::nullopt},  // two code points
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(id_to_char(c.id), c.ch) << c.id;
}

TEST(ParseSvgFile, TheFirstPathClaimsItsCharacter) {
  GlyphCollection glyphs = parse_svg_file(kSheets + "claims.svg");
  EXPECT_EQ(chars_of(glyphs), (std::vector<std::string>{"-", "C", "E"}));
  const GlyphInfo* hyphen = glyphs.find("-");
  ASSERT_NE(hyphen, nullptr);
  EXPECT_EQ(hyphen->path_data, "M30 10 h10 v2 h-10 z");
  EXPECT_EQ(hyphen->unicode_val, U'-');
  // From (30, 10) the path runs 10 right and 2 down, hence x from 30 to 40 and y from 10 to 12.
  EXPECT_EQ(hyphen->bbox, (BBox{30, 10, 40, 12}));
  // Row and baseline are still zero after parsing; find_rows() sets them in a separate step.
  EXPECT_EQ(hyphen->row, 0);
  EXPECT_EQ(hyphen->row_baseline, 0.0);
  EXPECT_EQ(glyphs.find("C")->bbox, (BBox{110, 0, 111, 1}));  // exactly 1 by 1 is enough
  EXPECT_EQ(glyphs.find("E")->bbox[0], 160);                  // the suffixed id came first
}

TEST(ParseSvgFile, PathsAtAnyDepthAndInAnyNamespace) {
  GlyphCollection glyphs = parse_svg_file(kSheets + "nesting.svg");
  // The rectangle "i" is a glyph; "j" inside defs is not drawn and is none.
  EXPECT_EQ(chars_of(glyphs), (std::vector<std::string>{"a", "b", "c", "e", "f", "i"}));
  EXPECT_EQ(glyphs.find("a")->bbox, (BBox{1000, 1000, 1200, 1300}));  // transforms apply
}

// One path with bad data fails the whole sheet instead of being left out. The error has to name
// the path's id, as the caller gets no glyphs to compare with.
TEST(ParseSvgFile, AFailingPathFailsTheSheet) {
  try {
    parse_svg_file(kSheets + "failing-path.svg");
    FAIL() << "no failure";
  } catch (const PathDataError& e) {
    EXPECT_THAT(e.what(), HasSubstr("'B'"));
  }
}

TEST(ParseSvgFile, UnreadableSheets) {
  struct Case {
    std::string path;
    const char* message;
  } cases[] = {
      {kSheets + "no-such-sheet.svg", "No such file or directory"},
      {kSheets, "Is a directory"},
      {"/dev/null", "cannot read file: not a regular file"},
      {kSheets + "not-well-formed.svg", "line 7, column 5"},
  };
  for (const Case& c : cases) {
    try {
      parse_svg_file(c.path);
      // ADD_FAILURE does not leave the function as FAIL would, so the remaining paths are still
      // tried.
      ADD_FAILURE() << c.path << ": no failure";
    } catch (const SheetError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.path;
    }
  }
}

TEST(ParseSvgFile, FifoIsRefusedWithoutWaitingForAWriter) {
  // The process id keeps test runs that share a temporary directory from colliding on the name.
  const std::string fifo = testing::TempDir() + "sheet-fifo-" + std::to_string(getpid());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until some process opens it for writing. The read
  // therefore runs on its own thread, and this one can notice that it hangs.
  auto reading = std::async(std::launch::async, [&] {
    try {
      parse_svg_file(fifo);
      return std::string("no failure");
    } catch (const SheetError& e) {
      return std::string(e.what());
    }
  });
  // A reader still blocked must be released before get() below, which would otherwise wait
  // forever. Opening the write end does that; with O_NONBLOCK the open fails at once if no reader
  // is there, hence the check of fd.
  if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the reader waits for a writer";
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets the blocked reader go on
    if (fd >= 0) close(fd);
  }
  EXPECT_EQ(reading.get(), "cannot read file: not a regular file");
  unlink(fifo.c_str());
}

// A fault anywhere refuses the whole text, even after a complete path: in the fifth case the
// drawing is finished before a second root element appears.
TEST(ParseSvgText, XmlThatIsNotWellFormed) {
  const char* cases[] = {
      "",
      "<svg>",
      "<svg><g></svg>",
      "<svg/><svg/>",
      "<svg><path id='A' d='M0 0 L10 10'/></svg><path/>",
      "<svg><path id='\xC3' d='M0 0 L10 10'/></svg>",  // not UTF-8
      "<svg><path id='A' d='M0 0 L10 \xFF 10'/></svg>",
      "<svg><path id='A' d='M0 0 L10 &#xD800; 10'/></svg>",
  };
  for (const char* text : cases) EXPECT_THROW(parse_svg_text(text), SheetError) << text;
}

// A sheet that cannot be read names why by a code, with the values a page
// words it from: where the XML breaks and what the XML reader says, the
// path whose data fails and why, the system's reason for a file.
TEST(ParseSvgText, FailuresNameTheirCause) {
  using Param = std::pair<std::string, std::string>;
  struct Case {
    std::string text;
    const char* code;
    std::vector<Param> params;
  } cases[] = {
      {"<svg>\n  <g></svg>", "sheet_not_xml", {{"line", "2"}, {"detail_code", "xml_tag_mismatch"}}},
      {"<svg><path id='A' d='M0 0'", "sheet_not_xml", {{"detail_code", "xml_bad_attribute"}}},
      {"<svg/><svg/>", "sheet_several_roots", {}},
      {"<svg><path id='\xC3' d='M0 0 L10 10'/></svg>", "sheet_id_not_utf8", {}},
      {"<svg><path id='A' d='M0 0 L10 \xFF 10'/></svg>",
       "sheet_path_data_not_utf8",
       {{"id", "'A'"}}},
      {sheet_with("<path id='B' d='M0 0 L 5'/>"),
       "sheet_path_data_failed",
       {{"id", "'B'"}, {"detail_code", "path_lone_number"}, {"command", "L"}}},
      {sheet_with("<path id='B' d='M0 0 L 1e999 5'/>"),
       "sheet_path_data_failed",
       {{"detail_code", "path_number_out_of_range"}, {"number", "1e999"}}},
  };
  for (const Case& c : cases) {
    // Declared outside the try so that both exception types end in the same checks. If nothing is
    // thrown it stays empty and the comparison of codes fails too.
    MessageCode code;
    try {
      parse_svg_text(c.text);
      ADD_FAILURE() << c.text << ": no failure";
    } catch (const SheetError& e) {
      code = e.code;
    } catch (const PathDataError& e) {
      code = e.code;
    }
    EXPECT_EQ(code.code, c.code) << c.text;
    for (const Param& p : c.params) EXPECT_THAT(code.params, testing::Contains(p)) << c.text;
  }
  try {
    parse_svg_file(kSheets + "no-such-sheet.svg");
  } catch (const SheetError& e) {
    EXPECT_EQ(e.code.code, "sheet_not_read");
    EXPECT_THAT(e.code.params, testing::Contains(Param{"reason_code", "system_not_found"}));
  }
  // Sheet-wide warnings: a selector the reader does not apply.
  std::vector<MessageCode> codes;
  parse_svg_text(
      sheet_with("<style>path:hover { fill: red }</style><path id='A' d='M0 0 h9 v9 z'/>"),
      [&](const SheetMessage& m) { codes.push_back(m.code); });
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0].code, "sheet_css_selector");
  EXPECT_EQ(codes[0].params, (std::vector<Param>{{"selector", "path:hover"}}));
}

TEST(ParseSvgText, DeepNestingFailsCleanly) {
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<g>";
    s += "<path id='A' d='M0 0 L10 10'/>";
    for (int i = 0; i < depth; ++i) s += "</g>";
    return s;
  };
  // The root plus MAX_ELEMENT_DEPTH - 2 groups puts the path at the limit.
  EXPECT_EQ(parse_svg_text(sheet_with(nested(MAX_ELEMENT_DEPTH - 2))).size(), 1u);
  // The root, MAX_ELEMENT_DEPTH - 1 groups and the path make one level more than the limit, the
  // smallest depth refused. A million levels would exhaust the stack of a recursive walk that had
  // no limit.
  for (int depth : {MAX_ELEMENT_DEPTH - 1, 1000000}) {
    try {
      parse_svg_text(sheet_with(nested(depth)));
      ADD_FAILURE() << depth << ": no failure";
    } catch (const SheetError& e) {
      EXPECT_THAT(e.what(), HasSubstr("nested deeper than"));
    }
  }
  // Depth inside a path is never walked, so it does not count.
  std::string in_path = "<path id='B' d='M0 0 L10 10'>" + nested(1000) + "</path>";
  // Only B comes out: the path with id A nested inside it is not a glyph of its own.
  EXPECT_EQ(chars_of(parse_svg_text(sheet_with(in_path))), std::vector<std::string>{"B"});
}

TEST(ParseSvgText, SmallInternalEntitiesAreExpandedBombsAreNot) {
  // A billion-laughs declaration: its references stay unexpanded text, so
  // that id names no character, with a warning, and the sheet loads at once;
  // a small entity gives its character.
  std::string bomb = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY lol 'lol'>";
  // Level 1 refers ten times to lol and each later level ten times to the one before, so lol9
  // would expand to 10^9 copies, three billion characters.
  for (int i = 1; i <= 9; ++i)
    bomb += "<!ENTITY lol" + std::to_string(i) + " '" + [&] {
      std::string r;
      for (int k = 0; k < 10; ++k) r += "&lol" + (i > 1 ? std::to_string(i - 1) : "") + ";";
      return r;
    }() + "'>";
  bomb += "<!ENTITY letter 'A'>]>";
  bomb += sheet_with(
      "<path id='&lol9;' d='M0 0 L10 10'/><path id='&letter;' d='M0 0 L10 10'/>"
      "<path id='&#x416;' d='M0 0 L10 10'/><path id='&amp;' d='M0 0 L10 10'/>");
  std::vector<std::string> warnings;
  std::vector<MessageCode> codes;
  GlyphCollection glyphs = parse_svg_text(bomb, [&](const SheetMessage& m) {
    warnings.push_back(m.text);
    codes.push_back(m.code);
  });
  EXPECT_EQ(chars_of(glyphs), (std::vector<std::string>{"A", "\u0416", "&"}));
  // Both vectors grow together in the callback, so this one size check also covers the access to
  // codes[0].
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], HasSubstr("id=\"&lol9;\": entity references not expanded"));
  EXPECT_THAT(codes[0].code, testing::StartsWith("sheet_entities_too_"));
  EXPECT_THAT(codes[0].params,
              testing::IsSupersetOf({std::pair<std::string, std::string>{"attribute", "id"},
                                     {"element_tag", "<path>"},
                                     {"levels", "8"}}));
  // Path data through an entity.
  GlyphCollection drawn = parse_svg_text(
      "<!DOCTYPE svg [<!ENTITY box 'M0 0 h20 v30 h-20 z'>]><svg><path id='B' d='&box;'/></svg>");
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn.find("B")->bbox, (BBox{0, 0, 20, 30}));
}

TEST(ParseSvgText, OtherEncodings) {
  // UTF-16 with a byte order mark, and Latin-1 by declaration.
  std::u16string u16 = u"\uFEFF<svg><path id='\u0416' d='M0 0 L10 10'/></svg>";
  std::string bytes;
  // Low byte first makes this UTF-16LE, and the leading U+FEFF becomes the bytes FF FE that mark
  // it as such.
  for (char16_t c : u16) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  EXPECT_EQ(chars_of(parse_svg_text(bytes)), std::vector<std::string>{"\u0416"});
  // The byte E9 followed by a quote is not valid UTF-8, so this sheet loads only if the declared
  // encoding is honoured.
  std::string latin1 =
      "<?xml version='1.0' encoding='ISO-8859-1'?><svg><path id='\xE9' d='M0 0 L10 10'/></svg>";
  EXPECT_EQ(chars_of(parse_svg_text(latin1)), std::vector<std::string>{"\u00E9"});
}

TEST(ParseSvgText, AttributeValuesAsTheXmlParserReportsThem) {
  // Line breaks in attribute values become blanks; references are resolved.
  GlyphCollection glyphs =
      parse_svg_text(sheet_with("<path id='&#x41;' d='M0 0\n L10&#x20;10'/><path d='M0 0 L1 1'/>"));
  // The second path has no id and therefore yields no glyph.
  ASSERT_EQ(glyphs.size(), 1u);
  // The line break turns into a blank next to the one already there, hence two blanks before L10.
  EXPECT_EQ(glyphs.find("A")->path_data, "M0 0  L10 10");
  // A rectangle without width and height draws nothing, so its id claims no character.
  EXPECT_TRUE(parse_svg_text(sheet_with("<rect id='A'/>")).empty());
  // Multi-byte UTF-8 of every length passes the encoding check.
  GlyphCollection wide = parse_svg_text(
      sheet_with("<path id='\u00E9' d='M0 0 L10 10 \u00A0'/><path id='\u2116' d='M0 0 L10 10'/>"
                 "<path id='\U0001F600' d='M0 0 L10 10 \U0001F600'/>"));
  // These ids take two, three and four bytes in UTF-8. The non-ASCII characters at the end of the
  // path data are skipped like separators.
  EXPECT_EQ(chars_of(wide), (std::vector<std::string>{"\u00E9", "\u2116", "\U0001F600"}));
}

}  // namespace
}  // namespace svg_parser
