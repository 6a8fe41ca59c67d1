#include "font_app/compiler/font_writers.h"

#include <fmt/format.h>

#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "font_app/compiler/contour_direction.h"
#include "font_app/compiler/glyph_plan.h"
#include "font_app/compiler/kerning.h"
#include "font_app/compiler/naming.h"
#include "opentype/encoders.h"
#include "opentype/font_builder.h"
#include "opentype/reverse_contour.h"
#include "util/unicode.h"

namespace font_builder {

namespace {

// The outline encodings of the two writers. write_font below runs the one
// glyph loop and asks an encoding only for what differs between the
// formats:
//   - the encoder a glyph is drawn into: a Type 2 charstring encoder that
//     carries the advance as its width; for TrueType a TrueType glyph
//     encoder behind a cubic-to-quadratic converter (maximum error 1.0,
//     contours reversed), .notdef through a contour reverser alone, so
//     every TrueType glyph has its outer contours clockwise;
//   - a glyph whose drawing fails: the charstring keeps what was drawn
//     before the failure; the TrueType glyph is emptied;
//   - the left side bearing in hmtx: the glyph left bearing for CFF; for
//     TrueType the glyph's own xMin when it has contours, because
//     rasterisers place a TrueType glyph's origin at xMin - lsb;
//   - the space glyph: CFF keeps a drawn space glyph and gives a missing one
//     an empty charstring; TrueType empties "space" in every case;
//   - the outline table: CFF (with its names) or glyf/loca.

class CffOutlines {
 public:
  static constexpr opentype::Flavor kFlavor = opentype::Flavor::CFF;
  static constexpr const char* kFormat = "OTF";

  int add_notdef(int width, const FontMetrics& m) {
    opentype::CharstringEncoder pen(width);
    draw_notdef(pen, width, m.ascender, m.descender);
    charstrings_[".notdef"] = pen.charstring();
    return 0;
  }
  // Made outside the guarded drawing: an advance a charstring cannot hold
  // ends the whole font.
  opentype::OutlineSink& begin_glyph(int advance) {
    pen_.emplace(advance);
    return *pen_;
  }
  // Stores what was drawn, all of it or the part before a failure.
  int end_glyph(const std::string& name, bool /*drawn*/, int left_bearing) {
    charstrings_[name] = pen_->charstring();
    pen_.reset();
    return left_bearing;
  }
  // Forgets the glyph begun last: the font leaves it out.
  void drop_glyph() { pen_.reset(); }
  void add_space(int advance) {
    if (charstrings_.count("space")) return;
    opentype::CharstringEncoder pen(advance);
    charstrings_["space"] = pen.charstring();
  }
  void setup_outlines(opentype::FontBuilder& fb, const nlohmann::ordered_json& config) {
    fb.setupCFF(make_cff_names(config), std::move(charstrings_), opentype::CffPrivate{0, 0});
  }

 private:
  std::map<std::string, opentype::Charstring> charstrings_;
  std::optional<opentype::CharstringEncoder> pen_;
};

class TrueTypeOutlines {
 public:
  static constexpr opentype::Flavor kFlavor = opentype::Flavor::TrueType;
  static constexpr const char* kFormat = "TTF";

  int add_notdef(int width, const FontMetrics& m) {
    // The box is drawn the CFF way (outer contour counter-clockwise) and
    // turned round like every other TrueType glyph.
    opentype::TrueTypeGlyphEncoder enc;
    opentype::ContourReverser reversed(enc);
    draw_notdef(reversed, width, m.ascender, m.descender);
    outlines_[".notdef"] = enc.glyph();
    return left_side_bearing(outlines_[".notdef"], 0);
  }
  opentype::OutlineSink& begin_glyph(int /*advance*/) {
    enc_.emplace();
    pen_.emplace(*enc_, 1.0, true);
    return *pen_;
  }
  // Nothing of a partial drawing is kept.
  int end_glyph(const std::string& name, bool drawn, int left_bearing) {
    opentype::TrueTypeGlyph outline = drawn ? enc_->glyph() : opentype::TrueTypeGlyph{};
    pen_.reset();
    enc_.reset();
    const int lsb = left_side_bearing(outline, left_bearing);
    outlines_[name] = std::move(outline);
    return lsb;
  }
  void drop_glyph() {
    pen_.reset();
    enc_.reset();
  }
  void add_space(int /*advance*/) { outlines_["space"] = opentype::TrueTypeGlyph{}; }
  void setup_outlines(opentype::FontBuilder& fb, const nlohmann::ordered_json& /*config*/) {
    fb.setupGlyf(std::move(outlines_));
  }

 private:
  // xMin for a glyph with contours; an empty glyph keeps `recorded`.
  static int left_side_bearing(const opentype::TrueTypeGlyph& glyph, int recorded) {
    return glyph.empty() ? recorded : static_cast<int>(glyph.bounds().xMin);
  }

  std::map<std::string, opentype::TrueTypeGlyph> outlines_;
  std::optional<opentype::TrueTypeGlyphEncoder> enc_;
  std::optional<opentype::CurveConverter> pen_;
};

// Every glyph in ascending code point order, then the glyph order, the
// character map and the kerning pairs of the glyphs the font holds,
// .notdef, the space glyph, the tables in their fixed order and the file.
// A glyph the format cannot hold (glyph_plan.h: advance_unfit,
// outline_unfit) is logged as skipped and left out of this font: out of
// the glyph order, the character map and the kerning, so its characters
// fall back to .notdef while the other glyphs and formats are written.
template <typename Outlines>
std::vector<uint8_t> font_bytes(const svg_parser::GlyphCollection& glyphs, const FontMetrics& m,
                                const nlohmann::ordered_json& config, Outlines& outlines,
                                bool log_skips) {
  const char* format = Outlines::kFormat;
  const int space_w = space_advance(m);
  const TransformReader transforms(config);

  const auto sorted = glyphs_by_code_point(glyphs);
  opentype::FontBuilder fb(Outlines::kFlavor, m.upm);

  std::map<std::string, opentype::HorizontalMetric> metrics;
  const int w = notdef_width(m);
  metrics[".notdef"] = {w, outlines.add_notdef(w, m)};

  auto skip_line = [&](const svg_parser::GlyphInfo& g, std::string_view why) {
    if (log_skips)
      log_line(fmt::format("  {} skip {}: {}", format, util::quoted_literal(g.char_), why));
  };
  std::vector<const svg_parser::GlyphInfo*> held;
  std::set<std::string> left_out;
  held.reserve(sorted.size());
  for (const auto* g : sorted) {
    const std::string name = glyph_name(g->unicode_val);
    GlyphFrame f = glyph_bearings(*g, m, transforms);
    if (std::string why = advance_unfit(*g, m, f); !why.empty()) {
      skip_line(*g, why);
      left_out.insert(name);
      continue;
    }
    f.advance =
        advance_width(*g, m.scale * f.glyph_scale, f.left_bearing, f.right_bearing, m.tracking);
    opentype::OutlineSink& pen = outlines.begin_glyph(f.advance);
    bool drawn = false;
    try {
      const double dx = transforms.x_shift(g->char_);
      const double dy = transforms.y_shift(g->char_);
      if (std::string why = outline_unfit(*g, m, f, dx, dy); !why.empty()) {
        skip_line(*g, why);
        outlines.drop_glyph();
        left_out.insert(name);
        continue;
      }
      // Outer contours counter-clockwise in font coordinates, as CFF wants
      // them; the TrueType encoding reverses every contour on its way.
      if (outer_contour_clockwise(*g))
        draw_glyph(with_contours_reversed(*g), pen, m.scale, f.left_bearing, dx, dy, f.glyph_scale);
      else
        draw_glyph(*g, pen, m.scale, f.left_bearing, dx, dy, f.glyph_scale);
      drawn = true;
    } catch (const std::exception& e) {
      skip_line(*g, e.what());
    } catch (...) {
      skip_line(*g, "unknown error");
    }
    metrics[name] = {f.advance, outlines.end_glyph(name, drawn, f.left_bearing)};
    held.push_back(g);
  }

  auto cmap = build_cmap(glyphs);
  // "space" stays whatever happens to a drawn space glyph.
  std::erase_if(cmap, [&](const auto& entry) {
    return entry.second != "space" && left_out.count(entry.second) > 0;
  });
  fb.setupGlyphOrder(make_glyph_order(held));
  const auto kerning = kerning_by_glyph(read_kerning(config), cmap);
  fb.setupCharacterMap(std::move(cmap));

  outlines.add_space(space_w);
  metrics["space"] = {space_w, 0};

  outlines.setup_outlines(fb, config);
  fb.setupHorizontalMetrics(std::move(metrics));
  fb.setupHorizontalHeader(m.ascender, m.descender);
  fb.setupNameTable(make_name_strings(config));
  fb.setupOS2(opentype::Os2Values{m.ascender, m.descender, m.line_gap, m.ascender,
                                  abs_int(m.descender), m.x_height, m.cap_height, 0});
  fb.setupPost();
  fb.setupKerning(kerning);
  fb.setupHead(m.upm);
  return fb.build();
}

template <typename Outlines>
void write_font(const svg_parser::GlyphCollection& glyphs, const FontMetrics& m,
                const nlohmann::ordered_json& config, const std::string& path, Outlines& outlines) {
  const std::vector<uint8_t> bytes = font_bytes(glyphs, m, config, outlines, true);
  std::filesystem::create_directories(std::filesystem::absolute(path).parent_path());
  opentype::write_file_atomically(path, bytes);
  log_line(fmt::format("  {} saved: {}", Outlines::kFormat, path));
}

}  // namespace

void build_otf(const svg_parser::GlyphCollection& glyphs, const FontMetrics& m,
               const nlohmann::ordered_json& config, const std::string& path) {
  CffOutlines outlines;
  write_font(glyphs, m, config, path, outlines);
}

void build_ttf(const svg_parser::GlyphCollection& glyphs, const FontMetrics& m,
               const nlohmann::ordered_json& config, const std::string& path) {
  TrueTypeOutlines outlines;
  write_font(glyphs, m, config, path, outlines);
}

std::vector<uint8_t> ttf_in_memory(const svg_parser::GlyphCollection& glyphs, const FontMetrics& m,
                                   const nlohmann::ordered_json& config) {
  TrueTypeOutlines outlines;
  return font_bytes(glyphs, m, config, outlines, false);
}

}  // namespace font_builder
