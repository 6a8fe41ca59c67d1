// Build-time generator of the language table: reads the main exemplar sets
// of the CLDR locale files and the English language and script names, and
// writes a C++ table of the languages written in the Latin, Greek or
// Cyrillic script.
//
//   cldr_languages_gen CLDR_MAIN_DIR OUTPUT.inc
//
// Every exemplar entry is written in NFC, ranges expanded, entries separated
// by one blank. Locales with a region (de_CH) are left out; a script subtag
// (sr_Latn) is kept and named "Serbian (Latin)".
#include <utf8proc.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::u32string decode(const std::string& s) {
  std::u32string out;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) break;
    out.push_back(static_cast<char32_t>(cp));
    p += n;
    left -= n;
  }
  return out;
}

std::string encode(const std::u32string& s) {
  std::string out;
  for (char32_t cp : s) {
    utf8proc_uint8_t buf[4];
    const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
    out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
  }
  return out;
}

std::string nfc(const std::string& s) {
  utf8proc_uint8_t* out = utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(s.c_str()));
  if (!out) return s;
  std::string r(reinterpret_cast<char*>(out));
  std::free(out);
  return r;
}

// One escape after a backslash: \uXXXX, \UXXXXXXXX, \x{...}, or the next
// character itself.
char32_t read_escape(const std::u32string& s, size_t& i) {
  auto hex = [&](size_t n) {
    char32_t v = 0;
    for (size_t k = 0; k < n && i < s.size(); ++k, ++i) {
      const char32_t c = s[i];
      v = v * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
  };
  const char32_t c = s[i++];
  if (c == 'u') return hex(4);
  if (c == 'U') return hex(8);
  return c;
}

// The entries of a UnicodeSet such as "[a á b {ch} c-e \u0301]": single
// characters, strings in braces and ranges.
std::optional<std::vector<std::u32string>> parse_set(const std::u32string& text) {
  std::u32string s = text;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\t')) s.erase(0, 1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t')) s.pop_back();
  if (s.size() < 2 || s.front() != '[' || s.back() != ']') return std::nullopt;
  s = s.substr(1, s.size() - 2);
  std::vector<std::u32string> entries;
  size_t i = 0;
  while (i < s.size()) {
    char32_t c = s[i];
    if (c == ' ' || c == '\n' || c == '\t') {
      ++i;
      continue;
    }
    if (c == '[' || c == ']' || c == '^' || c == '&' || c == '$') return std::nullopt;
    if (c == '{') {
      std::u32string str;
      ++i;
      while (i < s.size() && s[i] != '}') {
        if (s[i] == '\\') {
          ++i;
          str.push_back(read_escape(s, i));
        } else {
          str.push_back(s[i++]);
        }
      }
      ++i;
      entries.push_back(str);
      continue;
    }
    ++i;
    if (c == '\\') c = read_escape(s, i);
    if (i < s.size() && s[i] == '-' && i + 1 < s.size()) {
      ++i;
      char32_t last = s[i++];
      if (last == '\\') last = read_escape(s, i);
      if (last < c || last - c > 0x3000) return std::nullopt;
      for (char32_t x = c; x <= last; ++x) entries.push_back(std::u32string(1, x));
      continue;
    }
    entries.push_back(std::u32string(1, c));
  }
  return entries;
}

// Latin, Greek and Cyrillic blocks, with the combining marks and modifier
// letters their orthographies use, and general punctuation.
bool in_table_scripts(char32_t cp) {
  static const std::pair<char32_t, char32_t> ranges[] = {
      {0x0020, 0x036F}, {0x0370, 0x03FF}, {0x0400, 0x052F}, {0x1C80, 0x1C8F}, {0x1D00, 0x1DFF},
      {0x1E00, 0x1EFF}, {0x1F00, 0x1FFF}, {0x2000, 0x206F}, {0x2C60, 0x2C7F}, {0x2DE0, 0x2DFF},
      {0xA640, 0xA69F}, {0xA720, 0xA7FF}, {0xAB30, 0xAB6F}};
  for (const auto& [lo, hi] : ranges)
    if (cp >= lo && cp <= hi) return true;
  return false;
}

bool is_letter(char32_t cp) {
  const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_LO;
}

std::string text_of(const pugi::xml_node& n) {
  return n.text().as_string();
}

std::string cxx_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CLDR_MAIN_DIR OUTPUT.inc\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  pugi::xml_document en;
  if (!en.load_file((dir / "en.xml").c_str())) {
    std::fprintf(stderr, "cannot read %s\n", (dir / "en.xml").c_str());
    return 1;
  }
  std::map<std::string, std::string> language_names, script_names;
  const auto names = en.child("ldml").child("localeDisplayNames");
  for (auto n : names.child("languages").children("language"))
    if (!n.attribute("alt")) language_names[n.attribute("type").as_string()] = text_of(n);
  for (auto n : names.child("scripts").children("script"))
    if (!n.attribute("alt")) script_names[n.attribute("type").as_string()] = text_of(n);

  struct Row {
    std::string name, locale, exemplars;
  };
  std::vector<Row> rows;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".xml") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    const std::string locale = path.stem().string();
    if (locale == "root") continue;
    std::string language = locale, script;
    if (auto us = locale.find('_'); us != std::string::npos) {
      language = locale.substr(0, us);
      script = locale.substr(us + 1);
      // Keep language_Script only: a region or a variant is a variation.
      if (script.size() != 4 || script.find('_') != std::string::npos) continue;
    }
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str())) continue;
    pugi::xml_node main_set;
    for (auto n : doc.child("ldml").child("characters").children("exemplarCharacters"))
      if (!n.attribute("type")) main_set = n;
    if (!main_set) continue;
    auto entries = parse_set(decode(text_of(main_set)));
    if (!entries || entries->empty()) continue;
    bool fits = true, any_letter = false;
    std::vector<std::string> texts;
    for (const auto& entry : *entries) {
      for (char32_t cp : entry) {
        fits = fits && in_table_scripts(cp);
        any_letter = any_letter || is_letter(cp);
      }
      texts.push_back(nfc(encode(entry)));
    }
    if (!fits || !any_letter) continue;
    auto ln = language_names.find(language);
    if (ln == language_names.end()) continue;
    std::string name = ln->second;
    if (!script.empty()) {
      auto sn = script_names.find(script);
      name += " (" + (sn != script_names.end() ? sn->second : script) + ")";
    }
    std::string joined;
    for (const auto& t : texts) joined += (joined.empty() ? "" : " ") + t;
    rows.push_back({name, locale, joined});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });

  std::ofstream out(argv[2], std::ios::binary);
  out << "// Generated from the CLDR locale files by cldr_languages_gen. Do not edit.\n";
  out << "// {English name, locale, main exemplar entries separated by blanks}\n";
  for (const auto& r : rows)
    out << "{" << cxx_string(r.name) << ", " << cxx_string(r.locale) << ", "
        << cxx_string(r.exemplars) << "},\n";
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
