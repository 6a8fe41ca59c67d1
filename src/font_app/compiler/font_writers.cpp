#include "font_app/compiler/font_writers.h"

#include <fmt/format.h>

#include <exception>
#include <filesystem>
#include <map>
#include <optional>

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

// Glyph order, character map, kerning pairs, .notdef, every glyph in
// ascending code point order, the space glyph, then the tables in their
// fixed order and the file.
template <typename Outlines>
std::vector<uint8_t> font_bytes(const svg_parser::GlyphCollection& glyphs, const FontMetrics& m,
                                const nlohmann::ordered_json& config, Outlines& outlines,
                                bool log_skips) {
  const char* format = Outlines::kFormat;
  const int space_w = space_advance(m);
  const TransformReader transforms(config);

  const auto sorted = glyphs_by_code_point(glyphs);
  auto order = make_glyph_order(sorted);
  auto cmap = build_cmap(glyphs);
  const auto kerning = kerning_by_glyph(read_kerning(config), cmap);

  opentype::FontBuilder fb(Outlines::kFlavor, m.upm);
  fb.setupGlyphOrder(order);
  fb.setupCharacterMap(std::move(cmap));

  std::map<std::string, opentype::HorizontalMetric> metrics;
  const int w = notdef_width(m);
  metrics[".notdef"] = {w, outlines.add_notdef(w, m)};

  for (const auto* g : sorted) {
    const std::string name = glyph_name(g->unicode_val);
    const GlyphFrame f = glyph_frame(*g, m, transforms);
    opentype::OutlineSink& pen = outlines.begin_glyph(f.advance);
    bool drawn = false;
    try {
      const double dx = transforms.x_shift(g->char_);
      const double dy = transforms.y_shift(g->char_);
      // Outer contours counter-clockwise in font coordinates, as CFF wants
      // them; the TrueType encoding reverses every contour on its way.
      if (outer_contour_clockwise(*g))
        draw_glyph(with_contours_reversed(*g), pen, m.scale, f.left_bearing, dx, dy, f.glyph_scale);
      else
        draw_glyph(*g, pen, m.scale, f.left_bearing, dx, dy, f.glyph_scale);
      drawn = true;
    } catch (const std::exception& e) {
      if (log_skips)
        log_line(fmt::format("  {} skip {}: {}", format, util::quoted_literal(g->char_), e.what()));
    } catch (...) {
      if (log_skips)
        log_line(
            fmt::format("  {} skip {}: unknown error", format, util::quoted_literal(g->char_)));
    }
    metrics[name] = {f.advance, outlines.end_glyph(name, drawn, f.left_bearing)};
  }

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
