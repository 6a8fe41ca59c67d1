#include "font_app/inspect/languages.h"

#include <utf8proc.h>

#include <algorithm>
#include <string_view>

#include "util/utf8.h"

namespace font_builder {

namespace {

struct LanguageRow {
  const char* name;
  const char* locale;
  const char* exemplars;  // entries separated by one blank
};

constexpr LanguageRow kLanguages[] = {
#include "cldr_languages.inc"
};

char32_t upper_of(char32_t cp) {
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp)));
}

}  // namespace

size_t language_table_size() {
  return std::size(kLanguages);
}

LanguageSupport language_support(const std::set<uint32_t>& code_points) {
  LanguageSupport out;
  auto has = [&](char32_t cp) { return code_points.count(static_cast<uint32_t>(cp)) != 0; };
  for (const auto& row : kLanguages) {
    std::string_view text(row.exemplars);
    int entries = 0, missing_entries = 0;
    std::vector<char32_t> missing;
    auto note = [&](char32_t cp) {
      if (!has(cp) && std::find(missing.begin(), missing.end(), cp) == missing.end())
        missing.push_back(cp);
    };
    while (!text.empty()) {
      const size_t end = std::min(text.find(' '), text.size());
      const auto decoded = util::decode_utf8(text.substr(0, end));
      text.remove_prefix(std::min(end + 1, text.size()));
      if (!decoded || decoded->empty()) continue;
      ++entries;
      const size_t before = missing.size();
      if (decoded->size() == 1) {
        const char32_t cp = decoded->front();
        note(cp);
        const char32_t up = upper_of(cp);
        if (up != cp) note(up);
      } else {
        for (char32_t cp : *decoded) note(cp);
      }
      if (missing.size() != before) ++missing_entries;
    }
    if (entries == 0) continue;
    if (missing_entries == 0) {
      out.full.emplace_back(row.name);
    } else if (missing_entries <= kNearMissEntries && missing_entries * 4 <= entries) {
      LanguageNearMiss near{row.name, {}};
      for (char32_t cp : missing) near.missing.push_back(util::encode_utf8(cp));
      out.near.push_back(std::move(near));
    }
  }
  std::sort(out.full.begin(), out.full.end());
  std::stable_sort(out.near.begin(), out.near.end(),
                   [](const LanguageNearMiss& a, const LanguageNearMiss& b) {
                     if (a.missing.size() != b.missing.size())
                       return a.missing.size() < b.missing.size();
                     return a.language < b.language;
                   });
  return out;
}

nlohmann::ordered_json language_support_json(const LanguageSupport& support) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["full"] = support.full;
  j["near"] = nlohmann::ordered_json::array();
  for (const auto& n : support.near) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["language"] = n.language;
    item["missing"] = n.missing;
    j["near"].push_back(std::move(item));
  }
  return j;
}

}  // namespace font_builder
