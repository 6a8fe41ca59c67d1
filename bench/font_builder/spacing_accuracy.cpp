// How close the suggested spacing and kerning come to a real font: glyph
// sheets drawn from the font are built three times (uniform bearings,
// suggested spacing, suggested spacing and kerning) and every pangram pair
// and critical pair is shaped in each and in the real font; the program
// prints the mean distance of the ink gaps from the real font's, in units
// at a capital height of 700.
//
//   spacing_accuracy REAL_FONT SHEET_DIR [name=value ...]
//
// SHEET_DIR holds en.svg and ru.svg (tools/draw_font_sheets.py draws them);
// name=value sets a field of the suggestion parameters (depth, capitals,
// small_letters, digits, others, spacing, reach, min_value, max_value).
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "font_app/font_builder/font_writers.h"
#include "font_app/font_builder/kerning_suggestion.h"
#include "font_app/font_builder/spacing_suggestion.h"
#include "font_app/svg_parser/load.h"
#include "ink_gaps.h"
#include FT_BBOX_H
#include "util/utf8.h"

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;
using namespace font_builder;

namespace {

void build_ttf_quietly(const svg_parser::GlyphCollection& glyphs, const J& config,
                       const std::string& path) {
  FontMetrics m = metrics_from_config(config);
  m.scale = compute_scale(glyphs, m, scale_basis_from_config(config));
  std::fflush(stdout);
  const int saved = dup(1);
  std::freopen("/dev/null", "w", stdout);
  build_ttf(glyphs, m, config, path);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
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
                                        {"capitals", &sp.capitals},
                                        {"small_letters", &sp.small_letters},
                                        {"digits", &sp.digits},
                                        {"others", &sp.others},
                                        {"spacing", &sp.spacing},
                                        {"slope", &sp.slope},
                                        {"reach", &kp.reach},
                                        {"min_value", &kp.min_value},
                                        {"max_value", &kp.max_value},
                                        {"openness", &kp.openness}};
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    auto eq = a.find('=');
    if (eq == std::string::npos || !fields.count(a.substr(0, eq))) {
      fmt::print(stderr, "unknown parameter {}\n", a);
      return 2;
    }
    *fields[a.substr(0, eq)] = std::stod(a.substr(eq + 1));
  }

  std::fflush(stdout);
  const int saved = dup(1);
  std::freopen("/dev/null", "w", stdout);
  auto glyphs = svg_parser::load_glyphs(sheets / "en.svg", sheets / "ru.svg");
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);

  const fs::path dir = fs::temp_directory_path() / fmt::format("kestrelle-spacing-{}", getpid());
  fs::create_directories(dir);
  J config = J::object();

  build_ttf_quietly(glyphs, config, (dir / "uniform.ttf").string());

  J spaced = config;
  const MeasuredFont measured = measure_font(glyphs, config);
  if (std::getenv("ANALYZE")) {
    // The optical gap of the real font's pairs (real bearings, real kerning)
    // over the reference gap: a good measure keeps it near 1 for every pair.
    MeasuredFont real_font = measured;
    FT_Library lib;
    FT_Face face;
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, real_path.c_str(), 0, &face);
    FT_UInt hg = FT_Get_Char_Index(face, U'H');
    FT_Load_Glyph(face, hg, FT_LOAD_NO_SCALE);
    FT_BBox hb;
    FT_Outline_Get_BBox(&face->glyph->outline, &hb);
    const double f = measured.cap_height / hb.yMax;
    for (auto& g : real_font.glyphs) {
      FT_UInt gi = FT_Get_Char_Index(face, g.glyph->unicode_val);
      if (!gi || FT_Load_Glyph(face, gi, FT_LOAD_NO_SCALE)) continue;
      FT_BBox b;
      FT_Outline_Get_BBox(&face->glyph->outline, &b);
      g.lsb = b.xMin * f;
      g.rsb = (face->glyph->metrics.horiAdvance - b.xMax) * f;
    }
    hb_face_t* hface = hb_ft_face_create_referenced(face);
    hb_font_t* hfont = hb_font_create(hface);
    auto real_kern = [&](const std::u32string& p) {
      hb_buffer_t* buf = hb_buffer_create();
      hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t*>(p.data()), 2, 0, 2);
      hb_buffer_guess_segment_properties(buf);
      hb_shape(hfont, buf, nullptr, 0);
      unsigned n = 0;
      auto* info = hb_buffer_get_glyph_infos(buf, &n);
      auto* pos = hb_buffer_get_glyph_positions(buf, &n);
      double k = (pos[0].x_advance - hb_font_get_glyph_h_advance(hfont, info[0].codepoint)) * f;
      hb_buffer_destroy(buf);
      return k;
    };
    [[maybe_unused]] const double caps =
        optical_gap(real_font, *real_font.find(U'H'), *real_font.find(U'O'), 0, kp) / 4 +
        optical_gap(real_font, *real_font.find(U'H'), *real_font.find(U'H'), 0, kp) / 4 +
        optical_gap(real_font, *real_font.find(U'O'), *real_font.find(U'H'), 0, kp) / 4 +
        optical_gap(real_font, *real_font.find(U'O'), *real_font.find(U'O'), 0, kp) / 4;
    [[maybe_unused]] const double smalls =
        optical_gap(real_font, *real_font.find(U'n'), *real_font.find(U'o'), 0, kp) / 4 +
        optical_gap(real_font, *real_font.find(U'n'), *real_font.find(U'n'), 0, kp) / 4 +
        optical_gap(real_font, *real_font.find(U'o'), *real_font.find(U'n'), 0, kp) / 4 +
        optical_gap(real_font, *real_font.find(U'o'), *real_font.find(U'o'), 0, kp) / 4;
    // Suggested kerning for the real font's own spacing against its kerning.
    double err[2] = {0, 0}, base[2] = {0, 0};
    int cnt[2] = {0, 0};
    int which = 0;
    for (const auto& list : {inkgaps::critical_pairs(), inkgaps::pangram_pairs()}) {
      for (const auto& p : list) {
        const MeasuredGlyph* l = real_font.find(p[0]);
        const MeasuredGlyph* r = real_font.find(p[1]);
        if (!l || !r || l->profile.empty() || r->profile.empty()) continue;
        const double k = real_kern(p);
        auto sug = suggest_kerning(real_font, {p}, kp);
        const double ks = sug.empty() ? 0 : sug[0].value;
        if (std::getenv("PAIRS"))
          fmt::print("{} real {:4.0f} suggested {:4.0f}\n", pair_key(p[0], p[1]), k, ks);
        err[which] += std::fabs(ks - k);
        base[which] += std::fabs(k);
        ++cnt[which];
      }
      ++which;
    }
    const double unit = 700.0 / measured.cap_height;
    fmt::print("kern error critical {:.1f} (none {:.1f}) pangrams {:.1f} (none {:.1f})\n",
               err[0] / cnt[0] * unit, base[0] / cnt[0] * unit, err[1] / cnt[1] * unit,
               base[1] / cnt[1] * unit);
    return 0;
  }
  if (std::getenv("BEARINGS")) {
    // Suggested bearings against the real font's, units at the drawn capital height.
    FT_Library lib;
    FT_Face face;
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, real_path.c_str(), 0, &face);
    auto bounds = [&](char32_t c, FT_BBox& b, double& adv) {
      FT_UInt g = FT_Get_Char_Index(face, c);
      if (!g || FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE)) return false;
      FT_Outline_Get_BBox(&face->glyph->outline, &b);
      adv = face->glyph->metrics.horiAdvance;
      return true;
    };
    FT_BBox hb;
    double hadv;
    bounds(U'H', hb, hadv);
    const double f = measured.cap_height / hb.yMax;
    double err[4][2] = {}, cnt[4] = {};
    for (const auto& s : suggest_spacing(measured, sp)) {
      char32_t c = measured.find(util::decode_utf8(s.ch)->at(0))->glyph->unicode_val;
      FT_BBox b;
      double adv;
      if (!bounds(c, b, adv)) continue;
      const double rl = b.xMin * f, rr = (adv - b.xMax) * f;
      const int grp = static_cast<int>(util::char_group(c));
      err[grp][0] += std::fabs(s.lsb - rl);
      err[grp][1] += std::fabs(s.rsb - rr);
      cnt[grp] += 1;
      fmt::print("{} real {:5.0f} {:5.0f}  ours {:5.0f} {:5.0f}\n", s.ch, rl, rr, s.lsb, s.rsb);
    }
    for (int g = 0; g < 4; ++g)
      fmt::print("group {} mean |error| lsb {:.1f} rsb {:.1f} ({} glyphs)\n", g, err[g][0] / cnt[g],
                 err[g][1] / cnt[g], cnt[g]);
    return 0;
  }
  for (const auto& s : suggest_spacing(measured, sp))
    spaced["glyph_transforms"][s.ch] = {{"lsb_delta", s.lsb_delta}, {"rsb_delta", s.rsb_delta}};
  build_ttf_quietly(glyphs, spaced, (dir / "spaced.ttf").string());

  J kerned = spaced;
  const MeasuredFont after = measure_font(glyphs, spaced);
  std::vector<std::u32string> pairs = critical_pairs();
  for (auto& p : inkgaps::pangram_pairs()) pairs.push_back(p);
  kerned["kerning"] = J::object();
  for (const auto& e : suggest_kerning(after, pairs, kp))
    kerned["kerning"][pair_key(e.left, e.right)] = e.value;
  build_ttf_quietly(glyphs, kerned, (dir / "kerned.ttf").string());

  inkgaps::GapMeter real(real_path);
  fmt::print("{}: mean |ink gap - real ink gap|, units at capital height 700\n",
             fs::path(real_path).filename().string());
  fmt::print("{:<28} {:>10} {:>10}\n", "", "pangrams", "critical");
  for (const char* name : {"uniform", "spaced", "kerned"}) {
    inkgaps::GapMeter ours((dir / (std::string(name) + ".ttf")).string());
    const auto c = inkgaps::compare(ours, real);
    fmt::print("{:<28} {:>10.1f} {:>10.1f}   ({} and {} pairs)\n", name, c.ordinary, c.critical,
               c.ordinary_pairs, c.critical_pairs);
  }
  fmt::print("{} kerning pairs suggested\n", kerned["kerning"].size());
  if (std::getenv("PAIRS")) {
    inkgaps::GapMeter u((dir / "uniform.ttf").string()), s((dir / "spaced.ttf").string()),
        k((dir / "kerned.ttf").string());
    fmt::print("pair      real uniform  spaced  kerned  kern\n");
    for (const auto& list : {inkgaps::critical_pairs(), inkgaps::pangram_pairs()})
      for (const auto& p : list) {
        const std::string key = pair_key(p[0], p[1]);
        fmt::print("{:<6} {:7.0f} {:7.0f} {:7.0f} {:7.0f} {:5}\n", key, real.gap(p), u.gap(p),
                   s.gap(p), k.gap(p),
                   kerned["kerning"].contains(key) ? kerned["kerning"][key].get<int>() : 0);
      }
  }
  if (std::getenv("KEEP")) {
    fmt::print("fonts kept in {}\n", dir.string());
  } else {
    fs::remove_all(dir);
  }
  return 0;
}
