#include "font_app/compiler/font_writers.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "font_app/compiler/composition.h"
#include "font_app/compiler/contour_direction.h"
#include "font_app/compiler/glyph_plan.h"
#include "font_app/compiler/kerning.h"
#include "font_app/compiler/naming.h"
#include "font_app/svg_parser/marks.h"
#include "opentype/encoders.h"
#include "opentype/font_builder.h"
#include "opentype/glyf.h"
#include "opentype/reverse_contour.h"
#include "util/unicode.h"
#include "util/utf8.h"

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
  // The width operand of a charstring, with nominalWidthX 0.
  static constexpr int kMaxAdvance = 32767;
  static constexpr bool kPartOffsets = false;  // parts are merged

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
  // A dotless letter, composed letter or mark: its outline, or its parts
  // merged into one outline. Returns the left side bearing.
  int add_planned(const PlannedGlyph& g) {
    opentype::CharstringEncoder pen(g.advance);
    OutlineRecorder merged;
    if (g.own) replay(*g.own, merged);
    for (const auto& part : g.parts) replay(*part.outline, merged, part.dx, part.dy, part.turned);
    replay(merged.out, pen);
    charstrings_[g.name] = pen.charstring();
    auto box = outline_box(merged.out);
    return box ? static_cast<int>(std::floor(box->xmin)) : 0;
  }
  // Forgets the glyph begun last: the font leaves it out.
  void drop_glyph() { pen_.reset(); }
  void add_space(int advance) {
    if (charstrings_.count("space")) return;
    opentype::CharstringEncoder pen(advance);
    charstrings_["space"] = pen.charstring();
  }
  void setup_outlines(opentype::FontBuilder& fb, const settings::FontSettings& config) {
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
  static constexpr int kMaxAdvance = 65535;  // hmtx: 16 bits unsigned
  // Composed letters are composites: each part's offset is 16 bits.
  static constexpr bool kPartOffsets = true;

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
  // A dotless letter or a mark drawn as a combining character: a simple
  // glyph; a composed letter or a mark made of another glyph: a composite
  // glyph of its parts. Returns the left side bearing.
  int add_planned(const PlannedGlyph& g) {
    opentype::TrueTypeGlyph glyph;
    if (g.own) {
      opentype::TrueTypeGlyphEncoder enc;
      {
        opentype::CurveConverter pen(enc, 1.0, true);
        replay(*g.own, pen);
      }
      glyph = enc.glyph();
      outlines_[g.name] = glyph;
      return left_side_bearing(glyph, 0);
    }
    std::optional<opentype::GlyphBounds> box;
    for (const auto& part : g.parts) {
      glyph.components.push_back({part.glyph, part.dx, part.dy, part.turned});
      auto it = outlines_.find(part.glyph);
      if (it == outlines_.end() || it->second.empty()) continue;
      const auto b = opentype::component_bounds(it->second.bounds(), glyph.components.back());
      if (!box) box = b;
      box->xMin = std::min(box->xMin, b.xMin);
    }
    outlines_[g.name] = std::move(glyph);
    return box ? box->xMin : 0;
  }
  void drop_glyph() {
    pen_.reset();
    enc_.reset();
  }
  void add_space(int /*advance*/) { outlines_["space"] = opentype::TrueTypeGlyph{}; }
  void setup_outlines(opentype::FontBuilder& fb, const settings::FontSettings& /*config*/) {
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

// Draws a glyph where the font holds it: the per-glyph shifts applied,
// outer contours counter-clockwise in font coordinates, as CFF wants them
// (the TrueType encoding reverses every contour on its way).
void draw_in_place(const svg_parser::GlyphInfo& g, const GlyphFrame& f, const FontMetrics& m,
                   const TransformReader& transforms, opentype::OutlineSink& pen) {
  const double dx = transforms.x_shift(g.char_);
  const double dy = transforms.y_shift(g.char_);
  if (outer_contour_clockwise(g))
    draw_glyph(with_contours_reversed(g), pen, m.scale, f.left_bearing, dx, dy, f.glyph_scale);
  else
    draw_glyph(g, pen, m.scale, f.left_bearing, dx, dy, f.glyph_scale);
}

// The composition plan; none (without drawing anything twice) when the
// sheets draw no mark. A glyph that fails to draw is no base or mark.
CompositionPlan plan_for(const std::vector<const svg_parser::GlyphInfo*>& sorted,
                         const FontMetrics& m, const TransformReader& transforms,
                         const opentype::CharacterMap& cmap,
                         const svg_parser::GlyphCollection& glyphs,
                         const settings::FontSettings& config) {
  bool any_mark = false;
  for (const auto* g : sorted)
    any_mark = any_mark || svg_parser::mark_kind_of(g->unicode_val) ||
               svg_parser::is_mark_variant(g->unicode_val);
  if (!any_mark) return {};
  DrawnShapes drawn;
  for (const auto* g : sorted) {
    const std::string name = glyph_name(g->unicode_val);
    if (drawn.count(name)) continue;
    try {
      const GlyphFrame f = glyph_frame(*g, m, transforms);
      OutlineRecorder rec;
      draw_in_place(*g, f, m, transforms, rec);
      drawn[name] = DrawnShape{g->unicode_val, std::move(rec.out), f.advance};
    } catch (...) {
      // Logged by the glyph loop.
    }
  }
  const StatedHeights h = stated_heights(glyphs, m);
  return plan_composition(drawn, cmap, m, ZoneHeights{h.x_height, h.cap_height}, config);
}

// The box of a planned glyph's outline as the font places it; absent
// without ink.
std::optional<PlacedExtent> planned_extent(const PlannedGlyph& g) {
  OutlineRecorder merged;
  if (g.own) replay(*g.own, merged);
  for (const auto& part : g.parts) replay(*part.outline, merged, part.dx, part.dy, part.turned);
  const auto box = outline_box(merged.out);
  if (!box) return std::nullopt;
  return PlacedExtent{box->xmin, box->ymin, box->xmax, box->ymax};
}

// Why a composite cannot hold the parts of `g` where they go (an offset
// beyond 16 bits, as a turned mark far from the origin needs), or "".
std::string part_offset_unfit(const PlannedGlyph& g) {
  for (const auto& part : g.parts)
    for (int64_t v : {part.dx, part.dy})
      if (v < -32768 || v > 32767)
        return fmt::format(
            "a part is placed {} units away, beyond what a font holds "
            "(-32768 to 32767 units)",
            v);
  return {};
}

// The attachments among the glyphs the font holds: a letter or mark left
// out of the font is no base or mark.
opentype::MarkPositioning held_marks(const opentype::MarkPositioning& all,
                                     const std::vector<std::string>& order) {
  const std::set<std::string> held(order.begin(), order.end());
  opentype::MarkPositioning out;
  for (const auto& mark : all.marks)
    if (held.count(mark)) out.marks.push_back(mark);
  auto held_row = [&](const std::map<std::string, opentype::AnchorPoint>& row) {
    std::map<std::string, opentype::AnchorPoint> kept;
    for (const auto& [mark, anchor] : row)
      if (held.count(mark)) kept.emplace(mark, anchor);
    return kept;
  };
  // An anchor is two 16-bit values; a base with one beyond them (extreme
  // metrics) takes no marks, they then stand where the text puts them.
  auto fits = [](const std::map<std::string, opentype::AnchorPoint>& row) {
    for (const auto& [mark, a] : row)
      if (a.x < -32768 || a.x > 32767 || a.y < -32768 || a.y > 32767) return false;
    return true;
  };
  for (const auto& [base, row] : all.bases)
    if (held.count(base) && fits(row)) out.bases.emplace(base, held_row(row));
  for (const auto& [carrier, row] : all.stacks)
    if (held.count(carrier) && fits(row)) {
      auto kept = held_row(row);
      if (!kept.empty()) out.stacks.emplace(carrier, std::move(kept));
    }
  return out;
}

// Every glyph in ascending code point order, the composed letters and marks
// (when the sheets draw marks), then the glyph order, the character map and
// the kerning pairs of the glyphs the font holds, .notdef, the space glyph,
// the tables in their fixed order and the file. A glyph the format cannot
// hold (glyph_plan.h: advance_unfit, outline_unfit) is reported as skipped and
// left out of this font: out of the glyph order, the character map and the
// kerning, so its characters fall back to .notdef while the other glyphs and
// formats are written; a composed letter made of it is left out too.
template <typename Outlines>
std::vector<uint8_t> font_bytes(const svg_parser::GlyphCollection& glyphs, const FontMetrics& m,
                                const settings::FontSettings& config, Outlines& outlines,
                                const LineSink& log, const SharedCompositionPlan* shared) {
  const char* format = Outlines::kFormat;
  const int space_w = space_advance(m);
  const TransformReader transforms(config.adjustments);

  const auto sorted = glyphs_by_code_point(glyphs);
  auto cmap = build_cmap(glyphs);

  // Accented letters and marks, when the sheets draw marks.
  std::optional<CompositionPlan> own_plan;
  if (shared && shared->failure) std::rethrow_exception(shared->failure);
  if (!shared || !shared->plan) own_plan = plan_for(sorted, m, transforms, cmap, glyphs, config);
  const CompositionPlan& plan = own_plan ? *own_plan : *shared->plan;
  std::set<std::string> replaced;
  for (const auto& g : plan.glyphs)
    if (g.replaces_drawn) replaced.insert(g.name);

  opentype::FontBuilder fb(Outlines::kFlavor, m.upm);

  std::map<std::string, opentype::HorizontalMetric> metrics;
  const int w = notdef_width(m);
  metrics[".notdef"] = {w, outlines.add_notdef(w, m)};

  auto skip_line = [&](const svg_parser::GlyphInfo& g, std::string_view why) {
    emit(log, fmt::format("  {} skip {}: {}", format, util::quoted_literal(g.char_), why));
  };
  std::vector<const svg_parser::GlyphInfo*> held;
  std::set<std::string> left_out;
  held.reserve(sorted.size());
  for (const auto* g : sorted) {
    const std::string name = glyph_name(g->unicode_val);
    if (replaced.count(name)) {
      held.push_back(g);  // its place in the order; drawn from the plan below
      continue;
    }
    GlyphFrame f = glyph_bearings(*g, m, transforms);
    if (std::string why = advance_unfit(*g, m, f, Outlines::kMaxAdvance); !why.empty()) {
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
      draw_in_place(*g, f, m, transforms, pen);
      drawn = true;
    } catch (const std::exception& e) {
      skip_line(*g, e.what());
    } catch (...) {
      skip_line(*g, "unknown error");
    }
    metrics[name] = {f.advance, outlines.end_glyph(name, drawn, f.left_bearing)};
    held.push_back(g);
  }

  // Composed letters and marks whose parts the font holds; glyphs with
  // outlines of their own first, as composites refer to them.
  std::vector<const PlannedGlyph*> planned;
  for (const auto& g : plan.glyphs) {
    bool parts_held = true;
    for (const auto& part : g.parts) parts_held = parts_held && !left_out.count(part.glyph);
    if (!parts_held) continue;
    // A letter derived from a drawn one (a dotless i) takes its bearings,
    // so it may not fit where the drawn letter fits no more.
    std::string why = planned_unfit(g.advance, Outlines::kMaxAdvance, planned_extent(g));
    if (why.empty() && Outlines::kPartOffsets) why = part_offset_unfit(g);
    if (!why.empty()) {
      emit(log, fmt::format("  {} skip {}: {}", format,
                            util::quoted_literal(util::encode_utf8(g.cp)), why));
      left_out.insert(g.name);
      continue;
    }
    planned.push_back(&g);
  }
  // One whose outline the format cannot encode (a step beyond 16 bits) is
  // left out like a drawn glyph; parts come first, so a composed letter
  // made of it goes too.
  for (int pass = 0; pass < 2; ++pass)
    for (const PlannedGlyph* g : planned) {
      if ((g->own != nullptr) != (pass == 0)) continue;
      bool parts_held = true;
      for (const auto& part : g->parts) parts_held = parts_held && !left_out.count(part.glyph);
      try {
        if (!parts_held) throw std::runtime_error("a part of it is left out");
        metrics[g->name] = {g->advance, outlines.add_planned(*g)};
      } catch (const std::exception& e) {
        emit(log, fmt::format("  {} skip {}: {}", format,
                              util::quoted_literal(util::encode_utf8(g->cp)), e.what()));
        left_out.insert(g->name);
      }
    }
  std::erase_if(planned, [&](const PlannedGlyph* g) { return left_out.count(g->name) > 0; });
  std::erase_if(metrics, [&](const auto& entry) { return left_out.count(entry.first) > 0; });
  std::erase_if(held, [&](const svg_parser::GlyphInfo* g) {
    return left_out.count(glyph_name(g->unicode_val)) > 0;
  });

  // "space" stays whatever happens to a drawn space glyph.
  std::erase_if(cmap, [&](const auto& entry) {
    return entry.second != "space" && left_out.count(entry.second) > 0;
  });
  auto order = make_glyph_order(held);
  std::map<std::string, std::string> kerns_as;
  for (const PlannedGlyph* g : planned) {
    if (!g->replaces_drawn) order.push_back(g->name);
    cmap[g->cp] = g->name;
    if (!g->base_glyph.empty()) kerns_as[g->name] = g->base_glyph;
  }
  fb.setupGlyphOrder(order);
  const auto kerning = kern_like_bases(kerning_by_glyph(config.kerning_used(), cmap), kerns_as);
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
  fb.setupMarks(held_marks(plan.marks, order));
  fb.setupHead(m.upm);
  return fb.build();
}

template <typename Outlines>
void write_font(const svg_parser::GlyphCollection& glyphs, const FontMetrics& m,
                const settings::FontSettings& config, const std::string& path, Outlines& outlines,
                const LineSink& log, const SharedCompositionPlan* plan = nullptr) {
  save_font(font_bytes(glyphs, m, config, outlines, log, plan), Outlines::kFormat, path, log);
}

}  // namespace

SharedCompositionPlan share_composition_plan(const svg_parser::GlyphCollection& glyphs,
                                             const FontMetrics& m,
                                             const settings::FontSettings& config) {
  SharedCompositionPlan shared;
  try {
    const TransformReader transforms(config.adjustments);
    shared.plan = std::make_shared<const CompositionPlan>(
        plan_for(glyphs_by_code_point(glyphs), m, transforms, build_cmap(glyphs), glyphs, config));
  } catch (...) {
    shared.failure = std::current_exception();
  }
  return shared;
}

void save_font(const std::vector<uint8_t>& bytes, std::string_view format, const std::string& path,
               const LineSink& log) {
  std::filesystem::create_directories(std::filesystem::absolute(path).parent_path());
  opentype::write_file_atomically(path, bytes);
  emit(log, fmt::format("  {} saved: {}", format, path));
}

void build_otf(const svg_parser::GlyphCollection& glyphs, const FontMetrics& m,
               const settings::FontSettings& config, const std::string& path, const LineSink& log,
               const SharedCompositionPlan* plan) {
  CffOutlines outlines;
  write_font(glyphs, m, config, path, outlines, log, plan);
}

void build_ttf(const svg_parser::GlyphCollection& glyphs, const FontMetrics& m,
               const settings::FontSettings& config, const std::string& path, const LineSink& log) {
  TrueTypeOutlines outlines;
  write_font(glyphs, m, config, path, outlines, log);
}

std::vector<uint8_t> ttf_in_memory(const svg_parser::GlyphCollection& glyphs, const FontMetrics& m,
                                   const settings::FontSettings& config, const LineSink& log,
                                   const SharedCompositionPlan* plan) {
  TrueTypeOutlines outlines;
  return font_bytes(glyphs, m, config, outlines, log, plan);
}

}  // namespace font_builder
