/*
 * Turns glyph outlines into the bytes of the glyf and loca tables. Each glyph is first encoded on
 * its own, as contours or as a list of placed components, and assemble_glyf then joins the results
 * in the order given and records where each begins. serialize_glyf runs both steps for simple
 * glyphs and adds the point and contour maxima. For composites the caller supplies glyph IDs and a
 * finished bounding box, for which component_bounds gives the box of one placed part.
 */
#include "opentype/glyf.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "opentype/byte_writer.h"

namespace opentype {
namespace {

constexpr uint8_t kOnCurve = 0x01;
constexpr uint8_t kXShort = 0x02;
constexpr uint8_t kYShort = 0x04;
constexpr uint8_t kRepeat = 0x08;
// The meaning depends on kXShort: with it, this bit is the sign of a one-byte delta; without it,
// the coordinate repeats and takes no bytes. The y flag works alike.
constexpr uint8_t kXSameOrPositive = 0x10;
constexpr uint8_t kYSameOrPositive = 0x20;

void check_coordinate(int64_t v, const char* axis) {
  if (v < -32768 || v > 32767)
    throw std::runtime_error(fmt::format(
        "glyph {} coordinate {} is outside the 16-bit range (-32768 to 32767)", axis, v));
}

}  // namespace

std::vector<uint8_t> encode_simple_glyph(const TrueTypeGlyph& glyph) {
  size_t numPoints = 0, numContours = 0;
  for (const auto& c : glyph.contours)
    if (!c.empty()) numPoints += c.size(), ++numContours;
  // A glyph without points becomes zero bytes, which assemble_glyf expresses as two equal
  // neighbouring loca offsets.
  if (numContours == 0) return {};
  if (numPoints > 0xFFFF)
    throw std::runtime_error(fmt::format("glyph has {} points, more than 65535", numPoints));
  if (numContours > 0x7FFF)
    throw std::runtime_error(fmt::format("glyph has {} contours, more than 32767", numContours));

  std::vector<uint8_t> flags;
  flags.reserve(numPoints);
  ByteWriter xs, ys;
  // Deltas run on across contours: the first point of a contour is relative to the last point of
  // the one before, and the glyph's first point to (0, 0).
  int64_t prevX = 0, prevY = 0;
  for (const auto& c : glyph.contours)
    for (const auto& p : c) {
      check_coordinate(p.x, "x");
      check_coordinate(p.y, "y");
      const int64_t dx = p.x - prevX, dy = p.y - prevY;
      prevX = p.x;
      prevY = p.y;
      uint8_t f = p.on_curve ? kOnCurve : 0;
      if (dx == 0) {
        f |= kXSameOrPositive;
      } else if (dx >= -255 && dx <= 255) {
        // The byte holds the magnitude and the flag the sign: -100 sets kXShort alone and writes
        // 100, while 300 sets neither flag and takes two bytes.
        f |= kXShort | (dx > 0 ? kXSameOrPositive : 0);
        xs.u8(dx > 0 ? dx : -dx, "x delta");
      } else {
        xs.i16(dx, "glyph x delta");
      }
      if (dy == 0) {
        f |= kYSameOrPositive;
      } else if (dy >= -255 && dy <= 255) {
        f |= kYShort | (dy > 0 ? kYSameOrPositive : 0);
        ys.u8(dy > 0 ? dy : -dy, "y delta");
      } else {
        ys.i16(dy, "glyph y delta");
      }
      flags.push_back(f);
    }

  const GlyphBounds b = glyph.bounds();
  ByteWriter w;
  // An upper bound, since run-length coding never needs more than one flag byte per point.
  w.reserve(10 + 2 * numContours + 2 + numPoints + xs.size() + ys.size());
  w.i16(static_cast<int64_t>(numContours), "numberOfContours");
  w.i16(b.xMin, "glyph xMin");
  w.i16(b.yMin, "glyph yMin");
  w.i16(b.xMax, "glyph xMax");
  w.i16(b.yMax, "glyph yMax");
  // End points are inclusive indices over the whole glyph, hence the start at -1: contours of 4
  // and 3 points give 3 and 6.
  int64_t end = -1;
  for (const auto& c : glyph.contours)
    if (!c.empty()) {
      end += static_cast<int64_t>(c.size());
      w.u16(end, "endPtsOfContours");
    }
  w.u16(0, "instructionLength");
  // The count byte holds the repeats after the first flag, at most 255, so a run stops at 256.
  // Five equal flags become the flag with kRepeat, then 4.
  for (size_t i = 0; i < flags.size();) {
    size_t run = 1;
    while (i + run < flags.size() && flags[i + run] == flags[i] && run < 256) ++run;
    if (run > 1) {
      w.u8(flags[i] | kRepeat, "flag");
      w.u8(static_cast<int64_t>(run - 1), "flag repeat count");
    } else {
      w.u8(flags[i], "flag");
    }
    i += run;
  }
  w.bytes(xs.data());
  w.bytes(ys.data());
  return w.take();
}

// glyph_ids runs parallel to the components, and bounds is written as given, so it must already
// cover all the placed parts.
std::vector<uint8_t> encode_composite_glyph(const TrueTypeGlyph& glyph,
                                            const std::vector<uint16_t>& glyph_ids,
                                            const GlyphBounds& bounds) {
  constexpr uint16_t kArgsAreWords = 0x0001;
  constexpr uint16_t kArgsAreXyValues = 0x0002;
  constexpr uint16_t kXAndYScale = 0x0040;
  constexpr uint16_t kMoreComponents = 0x0020;
  if (glyph_ids.size() != glyph.components.size())
    throw std::runtime_error("composite glyph: one glyph ID per component is needed");
  ByteWriter w;
  w.i16(-1, "numberOfContours");
  w.i16(bounds.xMin, "glyph xMin");
  w.i16(bounds.yMin, "glyph yMin");
  w.i16(bounds.xMax, "glyph xMax");
  w.i16(bounds.yMax, "glyph yMax");
  for (size_t i = 0; i < glyph.components.size(); ++i) {
    const GlyphComponent& c = glyph.components[i];
    check_coordinate(c.dx, "x");
    check_coordinate(c.dy, "y");
    uint16_t flags = kArgsAreWords | kArgsAreXyValues;
    if (c.turned) flags |= kXAndYScale;
    // Set on every record but the last; a reader relies on it to know whether another component
    // follows.
    if (i + 1 < glyph.components.size()) flags |= kMoreComponents;
    w.u16(flags, "component flags");
    w.u16(glyph_ids[i], "component glyphIndex");
    w.i16(c.dx, "component argument1");
    w.i16(c.dy, "component argument2");
    if (c.turned) {
      w.u16(0xC000, "component xscale");  // -1.0 in F2Dot14
      w.u16(0xC000, "component yscale");
    }
  }
  return w.take();
}

// A half turn negates both axes, so minimum and maximum trade places before the offset is added: x
// from 10 to 50 with dx 100 becomes 50 to 90.
GlyphBounds component_bounds(const GlyphBounds& b, const GlyphComponent& c) {
  if (c.turned) return {-b.xMax + c.dx, -b.yMax + c.dy, -b.xMin + c.dx, -b.yMin + c.dy};
  return {b.xMin + c.dx, b.yMin + c.dy, b.xMax + c.dx, b.yMax + c.dy};
}

GlyfResult assemble_glyf(const std::vector<std::vector<uint8_t>>& encoded) {
  GlyfResult r;
  size_t total = 0;
  // Rounds each size up to a multiple of 4, as the padding below does: 13 counts as 16. The total
  // therefore equals the final offset.
  for (const auto& g : encoded) total += (g.size() + 3) & ~size_t{3};
  if (total > 0xFFFFFFF0u) throw std::runtime_error("glyf table is larger than 4 GiB");
  std::vector<uint32_t> offsets;
  offsets.reserve(encoded.size() + 1);
  ByteWriter glyf;
  glyf.reserve(std::max<size_t>(total, 1));
  for (const auto& g : encoded) {
    offsets.push_back(static_cast<uint32_t>(glyf.size()));
    glyf.bytes(g);
    glyf.pad_to(4);
  }
  // One offset more than there are glyphs, so the last glyph has an end too. It is taken before
  // the filler byte, which thus belongs to no glyph.
  offsets.push_back(static_cast<uint32_t>(glyf.size()));
  // A font whose glyphs are all empty still gets one byte of glyf: a
  // zero-length glyf table is rejected by the OpenType Sanitizer, and so by
  // browsers.
  if (glyf.size() == 0) glyf.zeros(1);
  // The short format stores half offsets, exact because padding keeps them even. A total of 131068
  // still fits as 65534; 131072 would need 65536 and selects the long format.
  r.indexToLocFormat = total / 2 <= 0xFFFF ? 0 : 1;
  ByteWriter loca;
  loca.reserve(offsets.size() * (r.indexToLocFormat ? 4 : 2));
  for (uint32_t o : offsets) {
    if (r.indexToLocFormat == 0)
      loca.u16(o / 2, "loca offset");
    else
      loca.u32(o, "loca offset");
  }
  r.glyf = glyf.take();
  r.loca = loca.take();
  return r;
}

GlyfResult serialize_glyf(const GlyfTable& table) {
  std::vector<std::vector<uint8_t>> encoded;
  encoded.reserve(table.glyphs.size());
  int maxPoints = 0, maxContours = 0;
  for (const TrueTypeGlyph* g : table.glyphs) {
    encoded.push_back(encode_simple_glyph(*g));
    // Empty contours are skipped just as the encoder skips them, so the maxima match what was
    // written.
    int points = 0, contours = 0;
    for (const auto& c : g->contours)
      if (!c.empty()) points += static_cast<int>(c.size()), ++contours;
    maxPoints = std::max(maxPoints, points);
    maxContours = std::max(maxContours, contours);
  }
  GlyfResult r = assemble_glyf(encoded);
  r.maxPoints = maxPoints;
  r.maxContours = maxContours;
  return r;
}

}  // namespace opentype
