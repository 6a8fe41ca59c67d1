// The ink gap between two letters as a reader sees them set: the pair is
// shaped with HarfBuzz (kerning on) and the gap is the smallest horizontal
// distance between the two outlines over the scan lines where both have
// ink (the distance between their bounds where none is shared). Gaps are
// given in units at a capital height of 700, the height of H in the font,
// so fonts of different sizes compare. Independent of the compiler's own
// measuring code.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace inkgaps {

// Pairs of neighbouring letters in the pangrams, each once.
inline std::vector<std::u32string> pangram_pairs() {
  std::vector<std::u32string> out;
  for (const char32_t* text :
       {U"The quick brown fox jumps over the lazy dog", U"THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG",
        U"Съешь же ещё этих мягких французских булок, да выпей чаю",
        U"СЪЕШЬ ЖЕ ЕЩЁ ЭТИХ МЯГКИХ ФРАНЦУЗСКИХ БУЛОК, ДА ВЫПЕЙ ЧАЮ"}) {
    std::u32string t(text);
    for (size_t i = 0; i + 1 < t.size(); ++i) {
      if (t[i] == U' ' || t[i + 1] == U' ') continue;
      std::u32string p = t.substr(i, 2);
      if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    }
  }
  return out;
}

// Pairs that real fonts kern, Latin and Cyrillic.
inline std::vector<std::u32string> critical_pairs() {
  std::vector<std::u32string> out;
  for (const char32_t* p :
       {U"AV", U"AT", U"AY", U"AW", U"Av", U"LT", U"LV", U"LY", U"P.", U"P,", U"PA", U"To", U"Ta",
        U"Te", U"Ty", U"T.", U"TA", U"V.", U"Va", U"Vo", U"VA", U"Yo", U"Ya", U"Y.", U"W.", U"Wa",
        U"FA", U"F.", U"r.", U"v.", U"y.", U"Гу", U"Го", U"Г.", U"ТА", U"То", U"Т.", U"У.", U"Уо",
        U"УА", U"АТ", U"АУ", U"Р.", U"ГА"})
    out.push_back(p);
  return out;
}

class GapMeter {
 public:
  explicit GapMeter(const std::string& path) {
    if (FT_Init_FreeType(&lib_)) throw std::runtime_error("FreeType");
    if (FT_New_Face(lib_, path.c_str(), 0, &face_)) throw std::runtime_error("cannot open " + path);
    hb_face_ = hb_ft_face_create_referenced(face_);
    hb_font_ = hb_font_create(hb_face_);
    const FT_UInt h = FT_Get_Char_Index(face_, 'H');
    if (!h || FT_Load_Glyph(face_, h, FT_LOAD_NO_SCALE)) throw std::runtime_error("no H");
    FT_BBox b;
    FT_Outline_Get_CBox(&face_->glyph->outline, &b);
    factor_ = 700.0 / b.yMax;
  }
  ~GapMeter() {
    hb_font_destroy(hb_font_);
    hb_face_destroy(hb_face_);
    FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  GapMeter(const GapMeter&) = delete;
  GapMeter& operator=(const GapMeter&) = delete;

  bool has(char32_t c) const { return FT_Get_Char_Index(face_, c) != 0; }

  // The ink gap of the pair, or NaN when the font lacks a character.
  double gap(const std::u32string& pair) {
    if (!has(pair[0]) || !has(pair[1])) return NAN;
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t*>(pair.data()), 2, 0, 2);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(hb_font_, buf, nullptr, 0);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    if (n != 2) {
      hb_buffer_destroy(buf);
      return NAN;
    }
    const double origin = pos[0].x_advance + pos[1].x_offset - pos[0].x_offset;
    const Profile& a = profile(info[0].codepoint);
    const Profile& b = profile(info[1].codepoint);
    hb_buffer_destroy(buf);
    double best = INFINITY;
    for (auto& [line, ab] : a.lines) {
      auto it = b.lines.find(line);
      if (it != b.lines.end()) best = std::min(best, origin + it->second.first - ab.second);
    }
    if (std::isinf(best)) best = origin + b.xmin - a.xmax;
    return best * factor_;
  }

 private:
  struct Profile {
    std::map<int, std::pair<double, double>> lines;  // line -> (left, right), font units
    double xmin = 0, xmax = 0;
  };

  const Profile& profile(unsigned gid) {
    auto it = cache_.find(gid);
    if (it != cache_.end()) return it->second;
    Profile& p = cache_[gid];
    if (FT_Load_Glyph(face_, gid, FT_LOAD_NO_SCALE) ||
        face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
      return p;
    Walker w{this, &p};
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* u) {
      auto* w = static_cast<Walker*>(u);
      w->close();
      w->start = w->cur = {double(to->x), double(to->y)};
      w->open = true;
      return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* u) {
      static_cast<Walker*>(u)->edge({double(to->x), double(to->y)});
      return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
      auto* w = static_cast<Walker*>(u);
      const P p0 = w->cur;
      for (int k = 1; k <= 16; ++k) {
        double t = k / 16.0, s = 1 - t;
        w->edge({s * s * p0.x + 2 * s * t * c->x + t * t * to->x,
                 s * s * p0.y + 2 * s * t * c->y + t * t * to->y});
      }
      return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
      auto* w = static_cast<Walker*>(u);
      const P p0 = w->cur;
      for (int k = 1; k <= 16; ++k) {
        double t = k / 16.0, s = 1 - t;
        w->edge({s * s * s * p0.x + 3 * s * s * t * c1->x + 3 * s * t * t * c2->x + t * t * t * to->x,
                 s * s * s * p0.y + 3 * s * s * t * c1->y + 3 * s * t * t * c2->y +
                     t * t * t * to->y});
      }
      return 0;
    };
    FT_Outline_Decompose(&face_->glyph->outline, &funcs, &w);
    w.close();
    FT_BBox b;
    FT_Outline_Get_CBox(&face_->glyph->outline, &b);
    p.xmin = b.xMin;
    p.xmax = b.xMax;
    return p;
  }

  struct P {
    double x, y;
  };
  struct Walker {
    GapMeter* self;
    Profile* p;
    P start{0, 0}, cur{0, 0};
    bool open = false;
    void close() {
      if (open) edge(start);
      open = false;
    }
    // Scan lines every 2 units at 700 to the capital height.
    void edge(P b) {
      const P a = cur;
      cur = b;
      if (a.y == b.y) return;
      const double step = 2.0 / self->factor_;
      const int first = static_cast<int>(std::ceil(std::min(a.y, b.y) / step - 0.5));
      const int last = static_cast<int>(std::ceil(std::max(a.y, b.y) / step - 0.5));
      for (int i = first; i < last; ++i) {
        const double y = (i + 0.5) * step;
        const double x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
        auto [it, added] = p->lines.try_emplace(i, x, x);
        if (!added) {
          it->second.first = std::min(it->second.first, x);
          it->second.second = std::max(it->second.second, x);
        }
      }
    }
  };

  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
  hb_face_t* hb_face_ = nullptr;
  hb_font_t* hb_font_ = nullptr;
  double factor_ = 1.0;
  std::map<unsigned, Profile> cache_;
};

struct Comparison {
  double ordinary = 0.0;  // mean |gap - real gap| over the pangram pairs
  double critical = 0.0;  // over the critical pairs
  int ordinary_pairs = 0, critical_pairs = 0;
};

inline Comparison compare(GapMeter& font, GapMeter& real) {
  Comparison c;
  auto mean = [&](const std::vector<std::u32string>& pairs, int& count) {
    double sum = 0;
    count = 0;
    for (const auto& p : pairs) {
      const double a = font.gap(p), b = real.gap(p);
      if (std::isnan(a) || std::isnan(b)) continue;
      sum += std::fabs(a - b);
      ++count;
    }
    return count ? sum / count : NAN;
  };
  c.ordinary = mean(pangram_pairs(), c.ordinary_pairs);
  c.critical = mean(critical_pairs(), c.critical_pairs);
  return c;
}

}  // namespace inkgaps
