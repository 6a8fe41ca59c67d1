/*
 * Converts a glyph's adjustment between its stored record and its struct: reading is left to the
 * settings reader, writing builds an ordered object, and a tolerance test tells whether the values
 * differ from neutral.
 */
#include "font_app/app/glyph_transform.h"

#include <cmath>

namespace app {

using json = nlohmann::ordered_json;

namespace {

// The bound is strict: a scale of 1.0000000001 counts as neutral, 1.00000001 does not.
constexpr double kNeutralTolerance = 1e-9;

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

GlyphTransform effective_glyph_transform(const json& config, std::string_view ch) {
  return settings::GlyphAdjustments(config, ch).of(ch);
}

}  // namespace app
