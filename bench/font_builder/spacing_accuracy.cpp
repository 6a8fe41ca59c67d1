// How close the suggested spacing and kerning come to a real font, on glyph
// sheets drawn from it (tools/draw_font_sheets.py). Units are those of a
// capital height of 700.
//
//   spacing_accuracy REAL_FONT SHEET_DIR [name=value ...]
//
// By default the sheets are built three times (uniform bearings, suggested
// spacing, suggested spacing and kerning for the built-in pairs and the
// pangram pairs); every pangram pair and critical pair is shaped in each and
// in the real font, and the mean distance of the ink gaps from the real
// font's is printed, then the counters of H and n the references follow, the
// slant the glyphs are measured along and the suggested word space beside
// the real font's. PAIRS=1 also lists every pair.
//
// BEARINGS=1 compares the suggested side bearings glyph by glyph with the
// real font's. KERNING=1 suggests kerning for the real font's own spacing
// and compares it with the real font's kerning (how the kerning measure was
// chosen).
//
// name=value sets a suggestion parameter: depth, slope, capitals,
// small_letters, digits, others, stem_share, capitals_of_counter,
// small_of_counter, digits_of_counter, others_of_counter, spacing (spacing);
// reach, openness, min_value, max_value, round_recess, strength, room_share,
// tuck (kerning).
#include <fmt/format.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "font_app/compiler/font_writers.h"
#include "font_app/settings/record.h"
#include "font_app/spacing/kerning_suggestion.h"
#include "font_app/spacing/spacing_suggestion.h"
#include "font_app/svg_parser/load.h"
#include "ink_gaps.h"
#include "util/utf8.h"
#include FT_BBOX_H

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;
using namespace font_builder;

namespace {

// Runs `f` with standard output sent to /dev/null.
template <typename F>
auto quietly(F f) {
  std::fflush(stdout);
  const int saved = dup(1);
  std::freopen("/dev/null", "w", stdout);
  struct Restore {
    int fd;
    ~Restore() {
      std::fflush(stdout);
      dup2(fd, 1);
      close(fd);
    }
  } restore{saved};
  return f();
}

void build_ttf_quietly(const svg_parser::GlyphCollection& glyphs, const J& config,
                       const std::string& path) {
  const settings::FontSettings s = settings::read_font_settings(config);
  FontMetrics m = metrics_of(s);
  m.scale = compute_scale(glyphs, m, s.scale_basis_used());
  quietly([&] {
    build_ttf(glyphs, m, s, path);
    return 0;
  });
}

// The real font opened with FreeType and HarfBuzz, its units scaled to those
// of the measured sheets (by the height of H).
class RealFont {
 public:
  RealFont(const std::string& path, const MeasuredFont& sheets) {
    FT_Init_FreeType(&lib_);
    if (FT_New_Face(lib_, path.c_str(), 0, &face_)) throw std::runtime_error("cannot open " + path);
    FT_BBox h{};
    bounds(U'H', h);
    factor_ = sheets.cap_height / h.yMax;
    hb_face_ = hb_ft_face_create_referenced(face_);
    hb_font_ = hb_font_create(hb_face_);
  }
  ~RealFont() {
    hb_font_destroy(hb_font_);
    hb_face_destroy(hb_face_);
    FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  // The advance of `c` in the sheets' units; 0 when the font lacks it.
  double advance(char32_t c) {
    const FT_UInt g = FT_Get_Char_Index(face_, c);
    if (!g || FT_Load_Glyph(face_, g, FT_LOAD_NO_SCALE)) return 0;
    return face_->glyph->metrics.horiAdvance * factor_;
  }
  // The bearings of `c` in the sheets' units; false when the font lacks it.
  bool bearings(char32_t c, double& lsb, double& rsb) {
    FT_BBox b{};
    if (!bounds(c, b)) return false;
    lsb = b.xMin * factor_;
    rsb = (face_->glyph->metrics.horiAdvance - b.xMax) * factor_;
    return true;
  }
  // The kerning HarfBuzz applies to the pair, in the sheets' units.
  double kern(const std::u32string& p) {
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t*>(p.data()), 2, 0, 2);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(hb_font_, buf, nullptr, 0);
    unsigned n = 0;
    auto* info = hb_buffer_get_glyph_infos(buf, &n);
    auto* pos = hb_buffer_get_glyph_positions(buf, &n);
    const double k =
        (pos[0].x_advance - hb_font_get_glyph_h_advance(hb_font_, info[0].codepoint)) * factor_;
    hb_buffer_destroy(buf);
    return k;
  }

 private:
  bool bounds(char32_t c, FT_BBox& b) {
    const FT_UInt g = FT_Get_Char_Index(face_, c);
    if (!g || FT_Load_Glyph(face_, g, FT_LOAD_NO_SCALE)) return false;
    FT_Outline_Get_BBox(&face_->glyph->outline, &b);
    return true;
  }
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
  hb_face_t* hb_face_ = nullptr;
  hb_font_t* hb_font_ = nullptr;
  double factor_ = 1.0;
};

int compare_bearings(const MeasuredFont& measured, RealFont& real, const SpacingParams& sp) {
  double err[4][2] = {}, count[4] = {};
  const double unit = 700.0 / measured.cap_height;
  for (const auto& s : suggest_spacing(measured, sp)) {
    const char32_t c = util::decode_utf8(s.ch)->at(0);
    double rl = 0, rr = 0;
    if (!real.bearings(c, rl, rr)) continue;
    const int group = static_cast<int>(util::char_group(c));
    err[group][0] += std::fabs(s.lsb - rl) * unit;
    err[group][1] += std::fabs(s.rsb - rr) * unit;
    count[group] += 1;
    fmt::print("{} real {:5.0f} {:5.0f}  suggested {:5.0f} {:5.0f}\n", s.ch, rl * unit, rr * unit,
               s.lsb * unit, s.rsb * unit);
  }
  const char* names[] = {"capitals", "small letters", "digits", "others"};
  for (int g = 0; g < 4; ++g)
    fmt::print("{:<14} mean |error| left {:5.1f} right {:5.1f}  ({} glyphs)\n", names[g],
               err[g][0] / count[g], err[g][1] / count[g], count[g]);
  return 0;
}

int compare_kerning(const MeasuredFont& measured, RealFont& real, const KerningParams& kp) {
  MeasuredFont own = measured;  // the sheets with the real font's bearings
  for (auto& g : own.glyphs) real.bearings(g.glyph->unicode_val, g.lsb, g.rsb);
  const double unit = 700.0 / measured.cap_height;
  const char* names[] = {"critical", "pangrams"};
  int which = 0;
  for (const auto& list : {inkgaps::critical_pairs(), inkgaps::pangram_pairs()}) {
    double err = 0, none = 0;
    int n = 0;
    for (const auto& p : list) {
      const MeasuredGlyph* l = own.find(p[0]);
      const MeasuredGlyph* r = own.find(p[1]);
      if (!l || !r || l->profile.empty() || r->profile.empty()) continue;
      const double k = real.kern(p);
      const auto s = suggest_kerning(own, {p}, kp);
      const double ks = s.empty() ? 0 : s[0].value;
      if (std::getenv("PAIRS"))
        fmt::print("{} real {:4.0f} suggested {:4.0f}\n", pair_key(p[0], p[1]), k * unit,
                   ks * unit);
      err += std::fabs(ks - k);
      none += std::fabs(k);
      ++n;
    }
    fmt::print("{:<9} mean |suggested - real kerning| {:5.1f}  (no kerning: {:5.1f}, {} pairs)\n",
               names[which++], err / n * unit, none / n * unit, n);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fmt::print(stderr, "usage: spacing_accuracy REAL_FONT SHEET_DIR [name=value ...]\n");
    return 2;
  }
  const std::string real_path = argv[1];
  const fs::path sheets = argv[2];
  SpacingParams sp;
  KerningParams kp;
  std::map<std::string, double*> fields{{"depth", &sp.depth},
                                        {"slope", &sp.slope},
                                        {"capitals", &sp.capitals},
                                        {"small_letters", &sp.small_letters},
                                        {"digits", &sp.digits},
                                        {"others", &sp.others},
                                        {"spacing", &sp.spacing},
                                        {"reach", &kp.reach},
                                        {"capitals_of_counter", &sp.capitals_of_counter},
                                        {"stem_share", &sp.stem_share},
                                        {"small_of_counter", &sp.small_of_counter},
                                        {"digits_of_counter", &sp.digits_of_counter},
                                        {"others_of_counter", &sp.others_of_counter},
                                        {"openness", &kp.openness},
                                        {"min_value", &kp.min_value},
                                        {"max_value", &kp.max_value},
                                        {"round_recess", &kp.round_recess},
                                        {"strength", &kp.strength},
                                        {"room_share", &kp.room_share},
                                        {"tuck", &kp.tuck}};
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    const auto eq = a.find('=');
    if (eq == std::string::npos || !fields.count(a.substr(0, eq))) {
      fmt::print(stderr, "unknown parameter {}\n", a);
      return 2;
    }
    *fields[a.substr(0, eq)] = std::stod(a.substr(eq + 1));
  }

  const auto glyphs =
      quietly([&] { return svg_parser::load_glyphs(sheets / "en.svg", sheets / "ru.svg"); });
  const J config = J::object();
  const MeasuredFont measured = measure_font(glyphs, settings::read_font_settings(config));
  RealFont real(real_path, measured);
  if (std::getenv("BEARINGS")) return compare_bearings(measured, real, sp);
  if (std::getenv("KERNING")) return compare_kerning(measured, real, kp);

  const fs::path dir = fs::temp_directory_path() / fmt::format("kestrelle-spacing-{}", getpid());
  fs::create_directories(dir);
  build_ttf_quietly(glyphs, config, (dir / "uniform.ttf").string());

  J spaced = config;
  const auto suggested = suggest_spacing(measured, sp);
  for (const auto& s : suggested)
    spaced["glyph_transforms"][s.ch] = {{"lsb_delta", s.lsb_delta}, {"rsb_delta", s.rsb_delta}};
  build_ttf_quietly(glyphs, spaced, (dir / "spaced.ttf").string());

  J kerned = spaced;
  std::vector<std::u32string> pairs = critical_pairs();
  for (auto& p : inkgaps::pangram_pairs()) pairs.push_back(p);
  if (const char* show = std::getenv("SHOW"))
    if (auto cps = util::decode_utf8(show))
      for (size_t i = 0; i + 1 < cps->size(); i += 3) pairs.push_back(cps->substr(i, 2));
  kerned["kerning"] = J::object();
  for (const auto& e :
       suggest_kerning(measure_font(glyphs, settings::read_font_settings(spaced)), pairs, kp))
    kerned["kerning"][pair_key(e.left, e.right)] = e.value;
  build_ttf_quietly(glyphs, kerned, (dir / "kerned.ttf").string());

  inkgaps::GapMeter truth(real_path);
  fmt::print("{}: mean |ink gap - real ink gap|, units at capital height 700\n",
             fs::path(real_path).filename().string());
  fmt::print("{:<28} {:>10} {:>10}\n", "", "pangrams", "critical");
  for (const char* name : {"uniform", "spaced", "kerned"}) {
    inkgaps::GapMeter ours((dir / (std::string(name) + ".ttf")).string());
    const auto c = inkgaps::compare(ours, truth);
    fmt::print("{:<28} {:>10.1f} {:>10.1f}   ({} and {} pairs)\n", name, c.ordinary, c.critical,
               c.ordinary_pairs, c.critical_pairs);
  }
  fmt::print("{} kerning pairs suggested\n", kerned["kerning"].size());
  {
    const double unit = 700.0 / measured.cap_height;
    for (const auto* c : {&measured.capital_counter, &measured.small_counter})
      fmt::print("{} counter {:.0f} stem {:.0f} foot {:.0f}\n",
                 c == &measured.capital_counter ? "capital" : "small", c->counter * unit,
                 c->stem * unit, c->foot * unit);
    fmt::print("slant {:.3f}\n", measured.slant);
    fmt::print("word space: suggested {:.0f}, real {:.0f} (n advance: real {:.0f})\n",
               suggest_word_space(measured, suggested) * unit, real.advance(U' ') * unit,
               real.advance(U'n') * unit);
  }
  // SHOW="g. LO": the suggested value of each of these pairs and the real font's.
  if (const char* show = std::getenv("SHOW")) {
    inkgaps::GapMeter k((dir / "kerned.ttf").string());
    auto cps = util::decode_utf8(show);
    for (size_t i = 0; cps && i + 1 < cps->size(); i += 3) {
      const std::u32string p = cps->substr(i, 2);
      const std::string key = pair_key(p[0], p[1]);
      fmt::print("{:<6} real gap {:5.0f}  ours {:5.0f}  kern {:5}  real kern {:5.0f}\n", key,
                 truth.gap(p), k.gap(p),
                 kerned["kerning"].contains(key) ? kerned["kerning"][key].get<int>() : 0,
                 real.kern(p) * 700.0 / measured.cap_height);
    }
  }
  if (std::getenv("PAIRS")) {
    inkgaps::GapMeter u((dir / "uniform.ttf").string()), s((dir / "spaced.ttf").string()),
        k((dir / "kerned.ttf").string());
    fmt::print("pair      real uniform  spaced  kerned  kern\n");
    for (const auto& list : {inkgaps::critical_pairs(), inkgaps::pangram_pairs()})
      for (const auto& p : list) {
        const std::string key = pair_key(p[0], p[1]);
        fmt::print("{:<6} {:7.0f} {:7.0f} {:7.0f} {:7.0f} {:5}\n", key, truth.gap(p), u.gap(p),
                   s.gap(p), k.gap(p),
                   kerned["kerning"].contains(key) ? kerned["kerning"][key].get<int>() : 0);
      }
  }
  fs::remove_all(dir);
  return 0;
}
