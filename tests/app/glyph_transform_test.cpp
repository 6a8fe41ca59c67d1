/*
 * Checks how one glyph's adjustments are read from the settings JSON, judged neutral or not, and
 * turned back into JSON. The effective values come from two maps: the glyph's record in
 * glyph_transforms, and glyph_vertical_offsets as the fallback for y_shift. Absent values take
 * defaults, while values that are present but unreadable throw. Each test builds its own input, so
 * none depends on another.
 */
#include <gtest/gtest.h>

#include "font_app/app/glyph_transform.h"

namespace {

using json = nlohmann::ordered_json;
using app::GlyphTransform;

// Numbers may also arrive as text, with spaces around them or an exponent, so " -2e1 " reads as
// -20, and true reads as 1. The expected values are exact in binary, which is why plain equality
// works.
TEST(GlyphTransform, EffectiveValues) {
  const json cfg = json::parse(R"({
    "glyph_transforms": {
      "A": {"x_shift": 5},
      "B": {"y_shift": 0, "scale": "1.5", "lsb_delta": true, "rsb_delta": " -2e1 "},
      "Ж": {"x_shift": -1.25, "y_shift": 3},
      "N": null
    },
    "glyph_vertical_offsets": {"A": 7, "B": 9, "C": -4, "N": 1}
  })");
  struct Case {
    const char* ch;
    GlyphTransform want;
  } cases[] = {
      {"A", {5, 7, 1, 0, 0}},      // no y_shift: the legacy offset applies
      {"B", {0, 0, 1.5, 1, -20}},  // y_shift 0 overrides the offset; texts and booleans read
      {"C", {0, -4, 1, 0, 0}},     // no record: offset only
      {"Ж", {-1.25, 3, 1, 0, 0}}, {"N", {0, 1, 1, 0, 0}},  // a null record counts as none
      {"Z", {0, 0, 1, 0, 0}},                              // nothing at all
  };
  for (const auto& c : cases) {
    GlyphTransform t = app::effective_glyph_transform(cfg, c.ch);
    EXPECT_EQ(t.x_shift, c.want.x_shift) << c.ch;
    EXPECT_EQ(t.y_shift, c.want.y_shift) << c.ch;
    EXPECT_EQ(t.scale, c.want.scale) << c.ch;
    EXPECT_EQ(t.lsb_delta, c.want.lsb_delta) << c.ch;
    EXPECT_EQ(t.rsb_delta, c.want.rsb_delta) << c.ch;
  }
  // Missing maps: every default.
  GlyphTransform t = app::effective_glyph_transform(json::object(), "A");
  EXPECT_TRUE(app::is_neutral(t));
}

// Null is accepted in place of a glyph's record but not as a field or as the whole map. In the
// fourth case the record is empty, so y_shift falls back to the offset "up" and fails there.
TEST(GlyphTransform, UnreadableValuesFail) {
  const char* configs[] = {
      R"({"glyph_transforms": {"A": {"scale": null}}})",
      R"({"glyph_transforms": {"A": {"x_shift": "abc"}}})",
      R"({"glyph_transforms": {"A": {"lsb_delta": [1]}}})",
      R"({"glyph_transforms": {"A": {}}, "glyph_vertical_offsets": {"A": "up"}})",
      R"({"glyph_transforms": {"A": 5}})",
      R"({"glyph_transforms": null})",
      R"({"glyph_transforms": [], "glyph_vertical_offsets": {}})",
      R"({"glyph_vertical_offsets": 3})",
  };
  for (const char* text : configs)
    EXPECT_ANY_THROW(app::effective_glyph_transform(json::parse(text), "A")) << text;
}

TEST(GlyphTransform, FieldsReadOneByOne) {
  // The font writers read scale before drawing and the shifts inside a guarded
  // step: a bad shift must not spoil the reading of the scale.
  const json cfg = json::parse(R"({"glyph_transforms": {"A": {"x_shift": "bad", "scale": 2}}})");
  // Building the object does not fail on the bad x_shift; the error comes when that field is asked
  // for. effective_glyph_transform reads all the fields, so the same record makes it throw.
  const settings::GlyphAdjustments adjustments(cfg);
  EXPECT_EQ(adjustments.scale("A"), 2.0);
  EXPECT_THROW(adjustments.x_shift("A"), std::invalid_argument);
  EXPECT_THROW(app::effective_glyph_transform(cfg, "A"), std::invalid_argument);
}

// The tolerance is strict: a deviation of 1e-10 is neutral, while 1e-9 is not. Scale is measured
// from 1, the other fields from 0.
TEST(GlyphTransform, NeutralWithinTolerance) {
  struct Case {
    GlyphTransform t;
    bool neutral;
  } cases[] = {
      {{0, 0, 1, 0, 0}, true},
      {{1e-10, 0, 1, 0, 0}, true},
      {{0, -1e-10, 1 + 1e-10, 0, 0}, true},
      {{1e-9, 0, 1, 0, 0}, false},
      {{0, 0, 1, 0, 0.5}, false},
      {{0, 0, 0.999, 0, 0}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(app::is_neutral(c.t), c.neutral) << c.t.x_shift;
}

// Neutral fields are written too, and whole numbers appear as 5.0 because the fields are stored as
// floating point.
TEST(GlyphTransform, StoredFormHasAllFiveFieldsInOrder) {
  EXPECT_EQ(app::to_json(GlyphTransform{5, 0, 1, 0, -2}).dump(),
            R"({"x_shift":5.0,"y_shift":0.0,"scale":1.0,"lsb_delta":0.0,"rsb_delta":-2.0})");
}

}  // namespace
