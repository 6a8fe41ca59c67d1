#include "font_app/app/glyph_transform.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "util/number_reading.h"

namespace app {

using json = nlohmann::ordered_json;

namespace {

constexpr double kNeutralTolerance = 1e-9;

const json& empty_object() {
  static const json empty = json::object();
  return empty;
}

// The map under `key`, or nullptr when the key is absent. A present value
// that is not a map cannot be looked into.
const json* map_member(const json& config, const char* key) {
  if (!config.is_object()) return nullptr;
  auto it = config.find(key);
  if (it == config.end()) return nullptr;
  if (!it->is_object()) throw std::runtime_error(std::string(key) + " is not a map");
  return &*it;
}

double field_or(const json& record, const char* field, double fallback) {
  if (!record.is_object()) return fallback;
  auto it = record.find(field);
  if (it == record.end()) return fallback;
  return util::require_number(*it, field);
}

}  // namespace

bool is_neutral(const GlyphTransform& t) {
  return std::fabs(t.x_shift) < kNeutralTolerance && std::fabs(t.y_shift) < kNeutralTolerance &&
         std::fabs(t.scale - 1.0) < kNeutralTolerance &&
         std::fabs(t.lsb_delta) < kNeutralTolerance && std::fabs(t.rsb_delta) < kNeutralTolerance;
}

json to_json(const GlyphTransform& t) {
  json j = json::object();
  j["x_shift"] = t.x_shift;
  j["y_shift"] = t.y_shift;
  j["scale"] = t.scale;
  j["lsb_delta"] = t.lsb_delta;
  j["rsb_delta"] = t.rsb_delta;
  return j;
}

const json& glyph_transform_record(const json& config, std::string_view ch) {
  const json* transforms = map_member(config, "glyph_transforms");
  if (!transforms) return empty_object();
  auto it = transforms->find(std::string(ch));
  if (it == transforms->end() || it->is_null()) return empty_object();
  if (!it->is_object())
    throw std::runtime_error("glyph_transforms entry for " + std::string(ch) + " is not a record");
  return *it;
}

double transform_x_shift(const json& record) {
  return field_or(record, "x_shift", 0.0);
}
double transform_scale(const json& record) {
  return field_or(record, "scale", 1.0);
}
double transform_lsb_delta(const json& record) {
  return field_or(record, "lsb_delta", 0.0);
}
double transform_rsb_delta(const json& record) {
  return field_or(record, "rsb_delta", 0.0);
}

double transform_y_shift(const json& record, const json& config, std::string_view ch) {
  if (record.is_object() && record.contains("y_shift"))
    return util::require_number(record["y_shift"], "y_shift");
  const json* offsets = map_member(config, "glyph_vertical_offsets");
  if (!offsets) return 0.0;
  auto it = offsets->find(std::string(ch));
  if (it == offsets->end()) return 0.0;
  return util::require_number(*it, "glyph_vertical_offsets entry");
}

GlyphTransform effective_glyph_transform(const json& config, std::string_view ch) {
  const json& record = glyph_transform_record(config, ch);
  GlyphTransform t;
  t.x_shift = transform_x_shift(record);
  t.y_shift = transform_y_shift(record, config, ch);
  t.scale = transform_scale(record);
  t.lsb_delta = transform_lsb_delta(record);
  t.rsb_delta = transform_rsb_delta(record);
  return t;
}

}  // namespace app
