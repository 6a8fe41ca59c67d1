// Whole fonts whose outlines come from the outline sinks, as the font
// compiler makes them: CharstringEncoder for CFF; CurveConverter (maximum
// error 1, contours reversed) in front of TrueTypeGlyphEncoder for TrueType.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "font_test_support.h"
#include "opentype/encoders.h"
#include "opentype/font_builder.h"
#include "opentype/woff2.h"

namespace opentype {
namespace {

using test_support::FtFace;
using test_support::TempDir;

constexpr double kCx = 350, kCy = 350, kOuter = 300, kInner = 150;

// A circle of four cubic arcs, counter-clockwise, or clockwise for a hole.
void circle(OutlineSink& pen, double r, bool clockwise) {
  const double k = 0.5522847498 * r;
  auto p = [](double x, double y) {
    return Point{static_cast<int64_t>(std::lround(x)), static_cast<int64_t>(std::lround(y))};
  };
  const double s = clockwise ? -1 : 1;
  pen.moveTo(p(kCx + r, kCy));
  pen.curveTo(p(kCx + r, kCy + s * k), p(kCx + k, kCy + s * r), p(kCx, kCy + s * r));
  pen.curveTo(p(kCx - k, kCy + s * r), p(kCx - r, kCy + s * k), p(kCx - r, kCy));
  pen.curveTo(p(kCx - r, kCy - s * k), p(kCx - k, kCy - s * r), p(kCx, kCy - s * r));
  pen.curveTo(p(kCx + k, kCy - s * r), p(kCx + r, kCy - s * k), p(kCx + r, kCy));
  pen.closePath();
}

struct Drawn {
  std::string name;
  uint32_t codePoint;  // 0: none
  int advance, lsb;
  std::function<void(OutlineSink&)> draw;
};

std::vector<Drawn> glyphs() {
  return {
      {".notdef", 0, 500, 0,
       [](OutlineSink& pen) {
         pen.moveTo({40, -220}), pen.lineTo({460, -220}), pen.lineTo({460, 780});
         pen.lineTo({40, 780}), pen.closePath();
         pen.moveTo({75, -145}), pen.lineTo({75, 705}), pen.lineTo({425, 705});
         pen.lineTo({425, -145}), pen.closePath();
       }},
      {"space", 0x20, 300, 0, [](OutlineSink&) {}},
      {"uni0041", 0x41, 640, 40,
       [](OutlineSink& pen) {
         pen.moveTo({40, 0}), pen.lineTo({320, 700}), pen.lineTo({600, 0}), pen.closePath();
       }},
      {"uni004F", 0x4F, 700, 50,
       [](OutlineSink& pen) {
         circle(pen, kOuter, false);
         circle(pen, kInner, true);
       }},
      {"u1F600", 0x1F600, 800, 0,
       [](OutlineSink& pen) {
         pen.moveTo({0, 0}), pen.lineTo({700, 0});
         pen.curveTo({700, 400}, {400, 700}, {0, 700});
         pen.closePath();
       }},
  };
}

std::vector<uint8_t> build(Flavor flavor) {
  FontBuilder fb(flavor, 1000);
  std::vector<std::string> order;
  CharacterMap cmap;
  std::map<std::string, HorizontalMetric> metrics;
  std::map<std::string, Charstring> charstrings;
  std::map<std::string, TrueTypeGlyph> outlines;
  for (const auto& g : glyphs()) {
    order.push_back(g.name);
    if (g.codePoint) cmap[g.codePoint] = g.name;
    metrics[g.name] = {g.advance, g.lsb};
    if (flavor == Flavor::CFF) {
      CharstringEncoder enc(g.advance);
      g.draw(enc);
      charstrings[g.name] = enc.charstring();
    } else if (g.name == ".notdef") {
      TrueTypeGlyphEncoder enc;  // no converter: the box keeps its direction
      g.draw(enc);
      outlines[g.name] = enc.glyph();
    } else {
      TrueTypeGlyphEncoder enc;
      CurveConverter converter(enc, 1.0, true);
      g.draw(converter);
      outlines[g.name] = enc.glyph();
    }
  }
  fb.setupGlyphOrder(order);
  fb.setupCharacterMap(cmap);
  if (flavor == Flavor::CFF)
    fb.setupCFF({"Enc-Regular", "Enc Regular", "Enc", "Regular", ""}, charstrings, {0, 0});
  else
    fb.setupGlyf(outlines);
  fb.setupHorizontalMetrics(metrics);
  fb.setupHorizontalHeader(780, -220);
  fb.setupNameTable({{1, "Enc"}, {2, "Regular"}, {4, "Enc Regular"}, {6, "Enc-Regular"}});
  fb.setupOS2({780, -220, 0, 780, 220, 500, 700, 0});
  fb.setupPost();
  fb.setupHead(1000);
  return fb.build();
}

double signed_area(const std::vector<FtFace::Point>& c) {
  double a = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    const auto& p = c[i];
    const auto& q = c[(i + 1) % c.size()];
    a += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
  }
  return a / 2;
}

// Points along a TrueType contour: on-curve points, and samples of each
// quadratic segment (implied on-curve points between two off-curve ones).
std::vector<std::pair<double, double>> sample_quadratic(const std::vector<FtFace::Point>& c) {
  std::vector<std::pair<double, double>> out;
  const size_t n = c.size();
  auto mid = [](const FtFace::Point& a, const FtFace::Point& b) {
    return std::pair<double, double>{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
  };
  for (size_t i = 0; i < n; ++i) {
    const auto& p = c[i];
    if (p.on) {
      out.push_back({double(p.x), double(p.y)});
      continue;
    }
    const auto& prev = c[(i + n - 1) % n];
    const auto& next = c[(i + 1) % n];
    const auto start =
        prev.on ? std::pair<double, double>{double(prev.x), double(prev.y)} : mid(prev, p);
    const auto end =
        next.on ? std::pair<double, double>{double(next.x), double(next.y)} : mid(p, next);
    for (int k = 1; k < 16; ++k) {
      const double t = k / 16.0, u = 1 - t;
      out.push_back({u * u * start.first + 2 * u * t * p.x + t * t * end.first,
                     u * u * start.second + 2 * u * t * p.y + t * t * end.second});
    }
  }
  return out;
}

TEST(FontWithEncoders, BothFlavoursPassAndReadBack) {
  TempDir dir;
  const auto cffBytes = build(Flavor::CFF);
  const auto ttfBytes = build(Flavor::TrueType);
  const std::string otf = dir.file("Enc-Regular.otf"), ttf = dir.file("Enc-Regular.ttf");
  test_support::write_bytes(otf, cffBytes);
  test_support::write_bytes(ttf, ttfBytes);
  for (const auto& path : {otf, ttf}) {
    const auto r = test_support::run_command({"ots-sanitize", path});
    EXPECT_EQ(r.status, 0) << path << ":\n" << r.output;
  }

  FtFace cff(cffBytes), tt(ttfBytes);
  const auto list = glyphs();
  for (const FtFace* face : {&cff, &tt}) {
    ASSERT_EQ(face->num_glyphs(), static_cast<long>(list.size()));
    for (unsigned gid = 0; gid < list.size(); ++gid) {
      if (list[gid].codePoint) {
        EXPECT_EQ(face->glyph_index(list[gid].codePoint), gid);
      }
      EXPECT_EQ(face->advance(gid), list[gid].advance) << list[gid].name;
    }
  }

  // Lines come through unchanged; the TrueType contour runs the other way
  // from the same start.
  using P = FtFace::Point;
  EXPECT_EQ(cff.outline(2),
            (std::vector<std::vector<P>>{{{40, 0, true}, {320, 700, true}, {600, 0, true}}}));
  EXPECT_EQ(tt.outline(2),
            (std::vector<std::vector<P>>{{{40, 0, true}, {600, 0, true}, {320, 700, true}}}));
  // .notdef keeps its direction in both (TrueType draws it without the
  // converter); FreeType shifts the TrueType box onto its lsb of 0.
  const auto cffNotdef = cff.outline(0), ttNotdef = tt.outline(0);
  ASSERT_EQ(cffNotdef.size(), 2u);
  ASSERT_EQ(ttNotdef.size(), 2u);
  EXPECT_EQ(cffNotdef[0][0], (P{40, -220, true}));
  EXPECT_EQ(ttNotdef[0][0], (P{0, -220, true}));
  for (int c = 0; c < 2; ++c)
    EXPECT_GT(signed_area(cffNotdef[c]) * signed_area(ttNotdef[c]), 0) << "contour " << c;

  // The O: two contours in both; each TrueType contour is reversed, and
  // every point of its quadratic curves stays near the circle: the maximum
  // error 1, plus 0.1 by which the cubic arcs miss the circle, plus 0.5 for
  // points rounded to whole units.
  const auto cffO = cff.outline(3), ttO = tt.outline(3);
  ASSERT_EQ(cffO.size(), 2u);
  ASSERT_EQ(ttO.size(), 2u);
  for (int c = 0; c < 2; ++c) {
    EXPECT_LT(signed_area(cffO[c]) * signed_area(ttO[c]), 0) << "contour " << c;
    EXPECT_EQ(ttO[c][0], cffO[c][0]) << "start point kept";
    const double r = c == 0 ? kOuter : kInner;
    for (const auto& [x, y] : sample_quadratic(ttO[c]))
      EXPECT_NEAR(std::hypot(x - kCx + 0.0, y - kCy), r, 1.0 + 0.1 + 0.5) << x << "," << y;
  }
  EXPECT_EQ(tt.outline(1).size(), 0u);  // space

  // The WOFF2 of the TTF decodes to a font that passes too.
  const std::string woff = dir.file("Enc-Regular.woff2");
  convert_ttf_file_to_woff2(ttf, woff);
  std::filesystem::rename(ttf, dir.file("original.ttf"));
  const auto decoded = test_support::run_command({"woff2_decompress", woff});
  ASSERT_EQ(decoded.status, 0) << decoded.output;
  const auto r = test_support::run_command({"ots-sanitize", ttf});
  EXPECT_EQ(r.status, 0) << r.output;
  FtFace back(test_support::read_bytes(ttf));
  EXPECT_EQ(back.outline(3), ttO);
}

}  // namespace
}  // namespace opentype
