#include "font_app/compiler/naming.h"

#include <gtest/gtest.h>

#include "font_app/settings/record.h"

#include "font_app/compiler/file_names.h"
#include "test_glyphs.h"

namespace {

using J = nlohmann::ordered_json;

settings::FontSettings settings_of(const J& config) {
  return settings::read_font_settings(config);
}
using testglyphs::box;

TEST(GlyphName, Table) {
  struct Case {
    char32_t cp;
    const char* name;
  } cases[] = {{U'a', "a"},
               {U'z', "z"},
               {U'A', "uni0041"},
               {U'0', "uni0030"},
               {U'.', "period"},
               {U',', "comma"},
               {U'!', "exclam"},
               {U'?', "question"},
               {U' ', "space"},
               {U'Ж', "uni0416"},
               {U'ё', "uni0451"},
               {0x1F600, "uni1F600"},
               {0x10FFFF, "uni10FFFF"},
               {U'é', "uni00E9"},
               {0x0A, "uni000A"}};
  for (auto c : cases) EXPECT_EQ(font_builder::glyph_name(c.cp), c.name) << c.name;
  EXPECT_EQ(font_builder::glyph_name(std::string_view("Ж")), "uni0416");
  EXPECT_THROW(font_builder::glyph_name(std::string_view("ab")), std::invalid_argument);
}

svg_parser::GlyphCollection letters(std::initializer_list<const char*> chars) {
  svg_parser::GlyphCollection c;
  for (const char* ch : chars) c.add(box(ch, 0, 0, 1, 1, 1));
  return c;
}

TEST(CharacterMap, CaseFolding) {
  using M = opentype::CharacterMap;
  struct Case {
    const char* what;
    svg_parser::GlyphCollection glyphs;
    M cmap;
  } cases[] = {
      {"only A serves both", letters({"A"}),
       M{{0x20, "space"}, {0xA0, "space"}, {0x41, "uni0041"}, {0x61, "uni0041"}}},
      {"only a serves both", letters({"a"}),
       M{{0x20, "space"}, {0xA0, "space"}, {0x41, "a"}, {0x61, "a"}}},
      // Both cases drawn: each keeps its own code point, whatever the order.
      {"A before a", letters({"A", "a"}),
       M{{0x20, "space"}, {0xA0, "space"}, {0x41, "uni0041"}, {0x61, "a"}}},
      {"a before A", letters({"a", "A"}),
       M{{0x20, "space"}, {0xA0, "space"}, {0x41, "uni0041"}, {0x61, "a"}}},
      {"only Ё, by the pair rule", letters({"Ё"}),
       M{{0x20, "space"}, {0xA0, "space"}, {0x401, "uni0401"}, {0x451, "uni0401"}}},
      {"only ё", letters({"ё"}),
       M{{0x20, "space"}, {0xA0, "space"}, {0x401, "uni0451"}, {0x451, "uni0451"}}},
      {"only Ж", letters({"Ж"}),
       M{{0x20, "space"}, {0xA0, "space"}, {0x416, "uni0416"}, {0x436, "uni0416"}}},
      {"Я and я", letters({"я", "Я"}),
       M{{0x20, "space"}, {0xA0, "space"}, {0x42F, "uni042F"}, {0x44F, "uni044F"}}},
      {"empty collection", letters({}), M{{0x20, "space"}, {0xA0, "space"}}},
      {"a drawn space", letters({" ", "b"}),
       M{{0x20, "space"}, {0xA0, "space"}, {0x42, "b"}, {0x62, "b"}}},
      {"nothing else folds", letters({"é", "1", "Ѓ", "ß"}),
       M{{0x20, "space"},
         {0xA0, "space"},
         {0x31, "uni0031"},
         {0xDF, "uni00DF"},
         {0xE9, "uni00E9"},
         {0x403, "uni0403"}}},
      {"a drawn no-break space keeps its glyph", letters({"\u00A0"}),
       M{{0x20, "space"}, {0xA0, "uni00A0"}}},
      {"ends of the ranges", letters({"Z", "а", "@", "["}),
       M{{0x20, "space"},
         {0xA0, "space"},
         {0x40, "uni0040"},
         {0x5A, "uni005A"},
         {0x5B, "uni005B"},
         {0x7A, "uni005A"},
         {0x410, "uni0430"},
         {0x430, "uni0430"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(font_builder::build_cmap(c.glyphs), c.cmap) << c.what;
}

TEST(NameStrings, FromConfiguration) {
  using N = opentype::NameStrings;
  struct Case {
    J config;
    N names;
  } cases[] = {
      {J::object(), N{{0, ""},
                      {1, "Vantor"},
                      {2, "Regular"},
                      {3, "1.000;Vantor-Regular"},
                      {4, "Vantor Regular"},
                      {5, "Version 1.000"},
                      {6, "Vantor-Regular"},
                      {8, ""},
                      {9, ""}}},
      {J{{"family_name", "My Font"},
         {"style_name", "Bold Italic"},
         {"version", "2.5"},
         {"copyright", "(c) 2024 Me"},
         {"manufacturer", "Kestrelle"},
         {"designer", "Анна"}},
       N{{0, "(c) 2024 Me"},
         {1, "My Font"},
         {2, "Bold Italic"},
         {3, "2.5;MyFont-BoldItalic"},
         {4, "My Font Bold Italic"},
         {5, "Version 2.5"},
         {6, "MyFont-BoldItalic"},
         {8, "Kestrelle"},
         {9, "Анна"}}},
      // A present empty family is used as it is; the full name is trimmed.
      {J{{"family_name", ""}}, N{{0, ""},
                                 {1, ""},
                                 {2, "Regular"},
                                 {3, "1.000;-Regular"},
                                 {4, "Regular"},
                                 {5, "Version 1.000"},
                                 {6, "-Regular"},
                                 {8, ""},
                                 {9, ""}}},
      {J{{"family_name", "Vantor"}, {"style_name", ""}}, N{{0, ""},
                                                           {1, "Vantor"},
                                                           {2, ""},
                                                           {3, "1.000;Vantor-"},
                                                           {4, "Vantor"},
                                                           {5, "Version 1.000"},
                                                           {6, "Vantor-"},
                                                           {8, ""},
                                                           {9, ""}}},
      // Cyrillic names stay in every record but the PostScript name.
      {J{{"family_name", "Тест Шрифт"}, {"style_name", "Обычный"}},
       N{{0, ""},
         {1, "Тест Шрифт"},
         {2, "Обычный"},
         {3, "1.000;ТестШрифт-Обычный"},
         {4, "Тест Шрифт Обычный"},
         {5, "Version 1.000"},
         {6, "TestShrift-Obychnyi"},
         {8, ""},
         {9, ""}}},
      // A version that is not a text goes in as its JSON text (a family
      // that is not one stops the build: see FileNames).
      {J{{"version", 2.0}}, N{{0, ""},
                              {1, "Vantor"},
                              {2, "Regular"},
                              {3, "2.0;Vantor-Regular"},
                              {4, "Vantor Regular"},
                              {5, "Version 2.0"},
                              {6, "Vantor-Regular"},
                              {8, ""},
                              {9, ""}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(font_builder::make_name_strings(settings_of(c.config)), c.names) << c.config.dump();
}

TEST(NameStrings, TabsAndOtherWhiteSpaceAreTrimmedFromTheFullNameOnly) {
  auto n = font_builder::make_name_strings(
      settings_of(J{{"family_name", "\tMy Font"}, {"style_name", "\u3000"}}));
  EXPECT_EQ(n[4], "My Font");
  EXPECT_EQ(n[6], "MyFont-");  // the tab and the ideographic space are not printable ASCII
  EXPECT_EQ(n[3], "1.000;\tMyFont-\u3000");
}

TEST(PostScriptNames, PrintableAsciiOnly) {
  struct Case {
    const char* in;
    const char* ps;
    const char* cff;
  } cases[] = {
      {"Vantor-Regular", "Vantor-Regular", "Vantor-Regular"},
      {"ТестШрифт-Обычный", "TestShrift-Obychnyi", "TestShrift-Obychnyi"},
      {"Жук Щука Ёж Ъ Ь Юла Яблоко", "ZhukShchukaEzhIeIulaIabloko",
       "Zhuk Shchuka Ezh Ie  Iula Iabloko"},
      {"Їжак Ґанок Євро Ўсё", "IzhakGanokIevroUse", "Izhak Ganok Ievro Use"},
      {"A[b](c){d}<e>/f%g", "Abcdefg", "A[b](c){d}<e>/f%g"},
      {"Café Noir™", "CafNoir", "Caf Noir"},
      {"Tab\there", "Tabhere", "Tabhere"},
  };
  for (auto c : cases) {
    EXPECT_EQ(font_builder::sanitize_postscript_name(c.in), c.ps) << c.in;
    EXPECT_EQ(font_builder::sanitize_cff_string(c.in), c.cff) << c.in;
  }
  std::string long_name(70, 'x');
  EXPECT_EQ(font_builder::sanitize_postscript_name(long_name), std::string(63, 'x'));
  EXPECT_EQ(font_builder::sanitize_cff_string(long_name), long_name);
}

TEST(CffNames, NoticeKeepsLatin1AndLeavesNoStrayBlanks) {
  struct Case {
    const char* in;
    const char* notice;
  } cases[] = {
      {"© 2024 Студия", "\xA9 2024 Studiia"},
      {"Copyright ® Café", "Copyright \xAE Caf\xE9"},
      {"™ Foo", "Foo"},  // nothing Latin-1 can hold: dropped, with its blank
      {"Foo ™ Bar ™", "Foo Bar"},
      {"a\u00A0b  c", "a b  c"},  // blanks of the text itself stay
      {"\u4E2D\u6587", ""},
  };
  for (auto c : cases) EXPECT_EQ(font_builder::sanitize_cff_notice(c.in), c.notice) << c.in;
}

TEST(CffNames, FromConfiguration) {
  auto n = font_builder::make_cff_names(
      settings_of(J{{"family_name", "My Font"}, {"style_name", ""}, {"copyright", "© Студия"}}));
  EXPECT_EQ(n.fontName, "MyFont-");
  EXPECT_EQ(n.fullName, "My Font ");  // not trimmed
  EXPECT_EQ(n.familyName, "My Font");
  EXPECT_EQ(n.weight, "");
  EXPECT_EQ(n.notice, "\xA9 Studiia");  // © as its Latin-1 byte

  auto d = font_builder::make_cff_names(settings_of(J::object()));
  EXPECT_EQ(d.fontName, "Vantor-Regular");
  EXPECT_EQ(d.fullName, "Vantor Regular");
  EXPECT_EQ(d.familyName, "Vantor");
  EXPECT_EQ(d.weight, "Regular");
  EXPECT_EQ(d.notice, "");
}

TEST(FileNames, StayInsideTheOutputFolder) {
  struct Case {
    J config;
    const char* base;
  } cases[] = {
      {J::object(), "Vantor-Regular"},
      {J{{"family_name", "My Font"}, {"style_name", "Bold Italic"}}, "MyFont-BoldItalic"},
      {J{{"family_name", "Тест Шрифт"}, {"style_name", "Обычный"}}, "ТестШрифт-Обычный"},
      {J{{"family_name", "../../etc"}, {"style_name", "x"}}, "_._.._etc-x"},
      {J{{"family_name", ".hidden"}}, "_hidden-Regular"},
      {J{{"family_name", "a\\b"}, {"style_name", "c/d"}}, "a_b-c_d"},
      {J{{"family_name", std::string("nul\0x", 5)}, {"style_name", "tab\tnl\n\x7f\u0085"}},
       "nul_x-tab_nl___"},
      {J{{"family_name", ""}, {"style_name", ""}}, "-"},
      {J{{"family_name", "(My) Font%"}}, "(My)Font%-Regular"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(font_builder::font_file_base(settings_of(c.config)), c.base) << c.config.dump();
    EXPECT_EQ(font_builder::font_file_name(settings_of(c.config), "woff2"),
              std::string(c.base) + ".woff2");
  }
  // A name that is not a text stops a build before any file is named.
  EXPECT_THROW(settings::require_buildable(settings_of(J{{"family_name", 5}})),
               settings::SettingsError);
  EXPECT_THROW(settings::require_buildable(settings_of(J{{"style_name", nullptr}})),
               settings::SettingsError);

  struct Join {
    const char* folder;
    const char* joined;
  } joins[] = {{"out", "out/f.otf"}, {"out/", "out/f.otf"}, {"", "f.otf"}, {"/", "/f.otf"}};
  for (auto j : joins) EXPECT_EQ(font_builder::join_path(j.folder, "f.otf"), j.joined);
}

}  // namespace
