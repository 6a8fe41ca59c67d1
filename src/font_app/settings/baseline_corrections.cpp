/*
 * Turns the configured list into the sheet reader's records, and one record back into JSON under
 * the same four keys. Reading is tolerant: an entry that fails a test is skipped, the others keep
 * their order, and a missing or non-array list gives an empty result.
 */
#include "font_app/settings/baseline_corrections.h"

#include <cmath>

#include "font_app/settings/schema.h"

namespace settings {

std::vector<svg_parser::BaselineCorrection> baseline_corrections_from_config(
    const nlohmann::ordered_json& config) {
  std::vector<svg_parser::BaselineCorrection> out;
  auto list = config.find("baseline_corrections");
  if (list == config.end() || !list->is_array()) return out;
  for (const auto& entry : *list) {
    if (!entry.is_object()) continue;
    auto sheet = entry.find("sheet");
    auto chars = entry.find("chars");
    auto offset = entry.find("offset");
    auto row = entry.find("row");
    if (sheet == entry.end() || !sheet->is_string() ||
        (*sheet != svg_parser::SHEET_NAMES[0] && *sheet != svg_parser::SHEET_NAMES[1]))
      continue;
    if (chars == entry.end() || !chars->is_string() || chars->get_ref<const std::string&>().empty())
      continue;
    // The finite test is needed beside the limit: NaN compares false with everything, so the `>`
    // alone would let it through.
    if (offset == entry.end() || !offset->is_number() || !std::isfinite(offset->get<double>()) ||
        std::fabs(offset->get<double>()) > kMaxBaselineOffset)
      continue;
    svg_parser::BaselineCorrection c;
    c.sheet = sheet->get<std::string>();
    c.chars = chars->get<std::string>();
    c.offset = offset->get<double>();
    // The row is optional: when it is absent or not an integer, the entry is still taken and the
    // record keeps its default row.
    if (row != entry.end() && row->is_number_integer()) c.row = row->get<int>();
    out.push_back(std::move(c));
  }
  return out;
}

nlohmann::ordered_json to_json(const svg_parser::BaselineCorrection& correction) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["sheet"] = correction.sheet;
  j["row"] = correction.row;
  j["chars"] = correction.chars;
  j["offset"] = correction.offset;
  return j;
}

}  // namespace settings
