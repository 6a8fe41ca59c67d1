// The Type 2 charstring encoder: operand bytes, operator choices, a decode
// round trip through a small interpreter written from the operator
// definitions, and the failure rules.
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include "opentype/encoders.h"
#include "opentype/type2_charstring.h"

namespace opentype {
namespace {

using Bytes = std::vector<uint8_t>;

// --- operand bytes ---------------------------------------------------------

struct NumberCase {
  double value;
  Bytes bytes;
};

TEST(Type2Number, EncodesEachFormAtItsLimits) {
  const NumberCase cases[] = {
      {0, {0x8B}},
      {107, {0xF6}},
      {-107, {0x20}},
      {108, {0xF7, 0x00}},
      {1131, {0xFA, 0xFF}},
      {-108, {0xFB, 0x00}},
      {-1131, {0xFE, 0xFF}},
      {500, {0xF8, 0x88}},
      {1132, {0x1C, 0x04, 0x6C}},
      {-1132, {0x1C, 0xFB, 0x94}},
      {32767, {0x1C, 0x7F, 0xFF}},
      {-32768, {0x1C, 0x80, 0x00}},
      {0.5, {0xFF, 0x00, 0x00, 0x80, 0x00}},
      {-0.5, {0xFF, 0xFF, 0xFF, 0x80, 0x00}},
      {1.25, {0xFF, 0x00, 0x01, 0x40, 0x00}},
      {-32767.5, {0xFF, 0x80, 0x00, 0x80, 0x00}},
      {32767.75, {0xFF, 0x7F, 0xFF, 0xC0, 0x00}},
  };
  for (const auto& c : cases) {
    Bytes out;
    type2::append_number(out, c.value);
    EXPECT_EQ(out, c.bytes) << c.value;
    if (c.value == static_cast<int64_t>(c.value)) {
      Bytes as_int;
      type2::append_integer(as_int, static_cast<int64_t>(c.value));
      EXPECT_EQ(as_int, c.bytes) << c.value;
      EXPECT_EQ(type2::integer_size(static_cast<int32_t>(c.value)), int(c.bytes.size()));
    }
  }
}

TEST(Type2Number, RejectsWhatNoFormHolds) {
  for (double v : {32768.0, -32769.0, 40000.5, -32768.5, 1e9}) {
    Bytes out;
    EXPECT_THROW(type2::append_number(out, v), std::runtime_error) << v;
    EXPECT_TRUE(out.empty());
  }
  Bytes out;
  EXPECT_THROW(type2::append_integer(out, 32768), std::runtime_error);
  EXPECT_THROW(type2::append_integer(out, -32769), std::runtime_error);
  EXPECT_THROW(type2::append_number(out, std::nan("")), std::runtime_error);
}

// --- a test-side reader ----------------------------------------------------

const std::map<int, std::string> kOperatorNames = {
    {4, "vmoveto"},    {5, "rlineto"},    {6, "hlineto"},    {7, "vlineto"},     {8, "rrcurveto"},
    {14, "endchar"},   {21, "rmoveto"},   {22, "hmoveto"},   {24, "rcurveline"}, {25, "rlinecurve"},
    {26, "vvcurveto"}, {27, "hhcurveto"}, {30, "vhcurveto"}, {31, "hvcurveto"},
};

struct Token {
  bool is_operator = false;
  double number = 0;
  int op = 0;
};

// Splits a program into numbers and operators, following the operand
// encoding of the format (not the encoder's code).
std::vector<Token> tokenize(const Bytes& b) {
  std::vector<Token> out;
  for (size_t i = 0; i < b.size();) {
    int b0 = b[i];
    auto need = [&](size_t n) {
      if (i + n > b.size()) throw std::runtime_error("truncated number");
    };
    if (b0 >= 32 && b0 <= 246) {
      out.push_back({false, double(b0 - 139), 0});
      i += 1;
    } else if (b0 >= 247 && b0 <= 250) {
      need(2);
      out.push_back({false, double((b0 - 247) * 256 + b[i + 1] + 108), 0});
      i += 2;
    } else if (b0 >= 251 && b0 <= 254) {
      need(2);
      out.push_back({false, double(-(b0 - 251) * 256 - b[i + 1] - 108), 0});
      i += 2;
    } else if (b0 == 28) {
      need(3);
      out.push_back({false, double(int16_t(uint16_t(b[i + 1] << 8 | b[i + 2]))), 0});
      i += 3;
    } else if (b0 == 255) {
      need(5);
      uint32_t u =
          uint32_t(b[i + 1]) << 24 | uint32_t(b[i + 2]) << 16 | uint32_t(b[i + 3]) << 8 | b[i + 4];
      out.push_back({false, int32_t(u) / 65536.0, 0});
      i += 5;
    } else if (kOperatorNames.count(b0)) {
      out.push_back({true, 0, b0});
      i += 1;
    } else {
      throw std::runtime_error("unexpected byte " + std::to_string(b0));
    }
  }
  return out;
}

// "500 10 hmoveto 40 hlineto endchar"
std::string disassemble(const Bytes& b) {
  std::string s;
  for (const Token& t : tokenize(b)) {
    if (!s.empty()) s += ' ';
    s += t.is_operator ? kOperatorNames.at(t.op) : std::to_string(int64_t(t.number));
  }
  return s;
}

struct Seg {
  bool curve = false;
  Point c1, c2, end;
  bool operator==(const Seg&) const = default;
};
struct Contour {
  Point start;
  std::vector<Seg> segs;
  bool operator==(const Contour&) const = default;
};
struct Outline {
  double width = 0;
  std::vector<Contour> contours;
};

// Runs a program the way a Type 2 rasteriser does, strictly: wrong operand
// counts, a missing width, more than 48 operands, anything after endchar or
// a program without endchar are errors.
Outline interpret(const Bytes& program, double nominal_width = 0) {
  Outline o;
  std::vector<double> st;
  bool width_seen = false, ended = false;
  Point p;
  auto I = [](double v) { return int64_t(v); };
  auto line = [&](int64_t dx, int64_t dy) {
    if (o.contours.empty()) throw std::runtime_error("line before moveto");
    p = {p.x + dx, p.y + dy};
    o.contours.back().segs.push_back({false, {}, {}, p});
  };
  auto curve = [&](int64_t a, int64_t b, int64_t c, int64_t d, int64_t e, int64_t f) {
    if (o.contours.empty()) throw std::runtime_error("curve before moveto");
    Point c1{p.x + a, p.y + b}, c2{c1.x + c, c1.y + d}, end{c2.x + e, c2.y + f};
    o.contours.back().segs.push_back({true, c1, c2, end});
    p = end;
  };
  auto take_width = [&](size_t expected) {
    if (width_seen) return;
    if (st.size() != expected + 1) throw std::runtime_error("width operand missing");
    o.width = st.front() + nominal_width;
    st.erase(st.begin());
    width_seen = true;
  };
  for (const Token& t : tokenize(program)) {
    if (ended) throw std::runtime_error("bytes after endchar");
    if (!t.is_operator) {
      st.push_back(t.number);
      if (st.size() > 48) throw std::runtime_error("operand stack overflow");
      continue;
    }
    const size_t n = st.size();
    switch (t.op) {
      case 21:
      case 22:
      case 4: {
        size_t want = t.op == 21 ? 2 : 1;
        take_width(want);
        if (st.size() != want) throw std::runtime_error("bad moveto");
        int64_t dx = t.op == 4 ? 0 : I(st[0]);
        int64_t dy = t.op == 21 ? I(st[1]) : t.op == 4 ? I(st[0]) : 0;
        p = {p.x + dx, p.y + dy};
        o.contours.push_back({p, {}});
        break;
      }
      case 14:
        take_width(0);
        if (!st.empty()) throw std::runtime_error("bad endchar");
        ended = true;
        break;
      case 5:
        if (n == 0 || n % 2) throw std::runtime_error("bad rlineto");
        for (size_t i = 0; i < n; i += 2) line(I(st[i]), I(st[i + 1]));
        break;
      case 6:
      case 7: {
        if (n == 0) throw std::runtime_error("bad h/vlineto");
        bool h = t.op == 6;
        for (size_t i = 0; i < n; ++i, h = !h) h ? line(I(st[i]), 0) : line(0, I(st[i]));
        break;
      }
      case 8:
        if (n == 0 || n % 6) throw std::runtime_error("bad rrcurveto");
        for (size_t i = 0; i < n; i += 6)
          curve(I(st[i]), I(st[i + 1]), I(st[i + 2]), I(st[i + 3]), I(st[i + 4]), I(st[i + 5]));
        break;
      case 27:
      case 26: {
        if (n < 4 || (n % 4 != 0 && n % 4 != 1)) throw std::runtime_error("bad hh/vvcurveto");
        size_t i = 0;
        int64_t first = n % 4 ? I(st[i++]) : 0;
        for (; i < n; i += 4) {
          if (t.op == 27)
            curve(I(st[i]), first, I(st[i + 1]), I(st[i + 2]), I(st[i + 3]), 0);
          else
            curve(first, I(st[i]), I(st[i + 1]), I(st[i + 2]), 0, I(st[i + 3]));
          first = 0;
        }
        break;
      }
      case 31:
      case 30: {
        if (n < 4 || (n % 4 != 0 && n % 4 != 1)) throw std::runtime_error("bad hv/vhcurveto");
        bool h = t.op == 31;
        for (size_t i = 0; i + 4 <= n; i += 4, h = !h) {
          int64_t last = (i + 4 == n - 1) ? I(st[n - 1]) : 0;
          if (h)
            curve(I(st[i]), 0, I(st[i + 1]), I(st[i + 2]), last, I(st[i + 3]));
          else
            curve(0, I(st[i]), I(st[i + 1]), I(st[i + 2]), I(st[i + 3]), last);
        }
        break;
      }
      case 24:
        if (n < 8 || (n - 2) % 6) throw std::runtime_error("bad rcurveline");
        for (size_t i = 0; i + 2 < n; i += 6)
          curve(I(st[i]), I(st[i + 1]), I(st[i + 2]), I(st[i + 3]), I(st[i + 4]), I(st[i + 5]));
        line(I(st[n - 2]), I(st[n - 1]));
        break;
      case 25:
        if (n < 8 || (n - 6) % 2) throw std::runtime_error("bad rlinecurve");
        for (size_t i = 0; i + 6 < n; i += 2) line(I(st[i]), I(st[i + 1]));
        curve(I(st[n - 6]), I(st[n - 5]), I(st[n - 4]), I(st[n - 3]), I(st[n - 2]), I(st[n - 1]));
        break;
      default:
        throw std::runtime_error("unexpected operator");
    }
    if (t.op != 21 && t.op != 22 && t.op != 4 && t.op != 14 && !width_seen)
      throw std::runtime_error("drawing before the first moveto");
    st.clear();
  }
  if (!ended) throw std::runtime_error("no endchar");
  return o;
}

// --- operator choices ------------------------------------------------------

struct ChoiceCase {
  const char* name;
  std::function<void(OutlineSink&)> draw;
  std::string expected;
};

TEST(CharstringEncoder, ChoosesCompactOperators) {
  const ChoiceCase cases[] = {
      {"nothing drawn", [](OutlineSink&) {}, "500 endchar"},
      {"a lone moveTo",
       [](OutlineSink& s) {
         s.moveTo({5, 5}), s.closePath();
       },
       "500 endchar"},
      {"horizontal move and line",
       [](OutlineSink& s) {
         s.moveTo({10, 0}), s.lineTo({50, 0}), s.closePath();
       },
       "500 10 hmoveto 40 hlineto endchar"},
      {"vertical move and line",
       [](OutlineSink& s) {
         s.moveTo({0, 10}), s.lineTo({0, 50}), s.closePath();
       },
       "500 10 vmoveto 40 vlineto endchar"},
      {"diagonal move and line",
       [](OutlineSink& s) {
         s.moveTo({10, 20}), s.lineTo({30, 50}), s.closePath();
       },
       "500 10 20 rmoveto 20 30 rlineto endchar"},
      {"rectangle: alternating lines, closing line implied",
       [](OutlineSink& s) {
         s.moveTo({10, 10}), s.lineTo({110, 10}), s.lineTo({110, 60}), s.lineTo({10, 60});
         s.closePath();
       },
       "500 10 10 rmoveto 100 50 -100 hlineto endchar"},
      {"explicit closing line and zero-length lines left out",
       [](OutlineSink& s) {
         s.moveTo({10, 10}), s.lineTo({10, 10}), s.lineTo({110, 10}), s.lineTo({110, 60});
         s.lineTo({110, 60}), s.lineTo({10, 60}), s.lineTo({10, 10}), s.closePath();
       },
       "500 10 10 rmoveto 100 50 -100 hlineto endchar"},
      {"curve from horizontal to vertical",
       [](OutlineSink& s) {
         s.moveTo({0, 0}), s.curveTo({10, 0}, {20, 10}, {20, 20});
       },
       "500 0 hmoveto 10 10 10 10 hvcurveto endchar"},
      {"curve from vertical to horizontal",
       [](OutlineSink& s) {
         s.moveTo({0, 0}), s.curveTo({0, 10}, {10, 20}, {20, 20});
       },
       "500 0 hmoveto 10 10 10 10 vhcurveto endchar"},
      {"curve from horizontal start to a free end",
       [](OutlineSink& s) {
         s.moveTo({0, 0}), s.curveTo({10, 0}, {20, 10}, {25, 20});
       },
       "500 0 hmoveto 10 10 10 10 5 hvcurveto endchar"},
      {"curve ending horizontal, free start",
       [](OutlineSink& s) {
         s.moveTo({0, 0}), s.curveTo({10, 5}, {20, 10}, {30, 10});
       },
       "500 0 hmoveto 5 10 10 5 10 hhcurveto endchar"},
      {"curve vertical at both ends",
       [](OutlineSink& s) {
         s.moveTo({0, 0}), s.curveTo({0, 10}, {5, 20}, {5, 30});
       },
       "500 0 hmoveto 10 5 10 10 vvcurveto endchar"},
      {"general curve",
       [](OutlineSink& s) {
         s.moveTo({0, 0}), s.curveTo({10, 5}, {20, 15}, {30, 40});
       },
       "500 0 hmoveto 10 5 10 10 10 25 rrcurveto endchar"},
      {"circle: four quarters in one vhcurveto",
       [](OutlineSink& s) {
         s.moveTo({100, 0});
         s.curveTo({100, 55}, {55, 100}, {0, 100});
         s.curveTo({-55, 100}, {-100, 55}, {-100, 0});
         s.curveTo({-100, -55}, {-55, -100}, {0, -100});
         s.curveTo({55, -100}, {100, -55}, {100, 0});
         s.closePath();
       },
       "500 100 hmoveto 55 -45 45 -55 -55 -45 -45 -55 -55 45 -45 55 55 45 45 55 vhcurveto "
       "endchar"},
      {"lines then a curve",
       [](OutlineSink& s) {
         s.moveTo({0, 0}), s.lineTo({10, 20}), s.curveTo({20, 30}, {30, 45}, {40, 50});
       },
       "500 0 hmoveto 10 20 10 10 10 15 10 5 rlinecurve endchar"},
      {"curves then a line",
       [](OutlineSink& s) {
         s.moveTo({0, 0}), s.curveTo({10, 10}, {20, 25}, {30, 30}), s.lineTo({37, 39});
       },
       "500 0 hmoveto 10 10 10 15 10 5 7 9 rcurveline endchar"},
      {"the next moveto starts from the last point drawn, not the contour's start",
       [](OutlineSink& s) {
         s.moveTo({0, 0}), s.lineTo({100, 0}), s.lineTo({100, 100}), s.closePath();
         s.moveTo({200, 0}), s.lineTo({300, 50}), s.closePath();
       },
       "500 0 hmoveto 100 100 hlineto 100 -100 rmoveto 100 50 rlineto endchar"},
      {"an open contour ends like a closed one",
       [](OutlineSink& s) {
         s.moveTo({0, 0}), s.lineTo({10, 0}), s.endPath();
       },
       "500 0 hmoveto 10 hlineto endchar"},
      {"a contour left open is still in the program",
       [](OutlineSink& s) {
         s.moveTo({0, 0}), s.lineTo({10, 0});
       },
       "500 0 hmoveto 10 hlineto endchar"},
      {"large steps take longer operands",
       [](OutlineSink& s) {
         s.moveTo({-32768, 0}), s.lineTo({-1000, 0});
       },
       "500 -32768 hmoveto 31768 hlineto endchar"},
  };
  for (const auto& c : cases) {
    CharstringEncoder enc(500);
    c.draw(enc);
    Bytes program = enc.charstring();
    EXPECT_EQ(disassemble(program), c.expected) << c.name;
    EXPECT_NO_THROW(interpret(program)) << c.name;
  }
}

TEST(CharstringEncoder, WritesTheWidthRelativeToNominalWidthX) {
  EXPECT_EQ(disassemble(CharstringEncoder(500, 600).charstring()), "-100 endchar");
  EXPECT_EQ(disassemble(CharstringEncoder(0, 0).charstring()), "0 endchar");
  EXPECT_EQ(disassemble(CharstringEncoder(40000, 10000).charstring()), "30000 endchar");
  CharstringEncoder enc(1, 0);
  enc.moveTo({3, 4});
  enc.lineTo({5, 6});
  EXPECT_EQ(disassemble(enc.charstring()), "1 3 4 rmoveto 2 2 rlineto endchar");
}

TEST(CharstringEncoder, SplitsRunsAtTheOperandLimit) {
  CharstringEncoder enc(500);
  enc.moveTo({0, 0});
  Point p{0, 0};
  for (int i = 0; i < 60; ++i) {  // 60 alternating lines: 48 + 12
    p = i % 2 ? Point{p.x, p.y + 10} : Point{p.x + 10, p.y};
    enc.lineTo(p);
  }
  enc.moveTo({0, 0});
  p = {0, 0};
  for (int i = 0; i < 20; ++i) {  // 20 general curves: 8 + 8 + 4
    enc.curveTo({p.x + 1, p.y + 2}, {p.x + 3, p.y + 5}, {p.x + 7, p.y + 11});
    p = {p.x + 7, p.y + 11};
  }
  std::vector<std::pair<std::string, int>> ops;
  int count = 0;
  for (const Token& t : tokenize(enc.charstring())) {
    if (!t.is_operator) {
      ++count;
      continue;
    }
    ops.push_back({kOperatorNames.at(t.op), count});
    count = 0;
  }
  const std::vector<std::pair<std::string, int>> expected = {
      {"hmoveto", 2},    {"hlineto", 48},   {"hlineto", 12},   {"rmoveto", 2},
      {"rrcurveto", 48}, {"rrcurveto", 48}, {"rrcurveto", 24}, {"endchar", 0}};
  EXPECT_EQ(ops, expected);
}

// --- round trip -------------------------------------------------------------

// A random drawing that exercises every operator: axis-aligned and free
// lines and curves, short and long steps, long runs.
std::vector<Contour> random_drawing(std::mt19937& rng) {
  // A step of up to `limit` from `at`, turned round where it would leave
  // the coordinate range.
  auto step = [&](int64_t at, int64_t limit) {
    std::uniform_int_distribution<int64_t> d(1, limit);
    int64_t v = rng() % 2 ? d(rng) : -d(rng);
    return std::abs(at + v) > 30000 ? -v : v;
  };
  const int64_t limits[] = {100, 1000, 5000};
  std::vector<Contour> out;
  Point p{0, 0};
  int contours = 1 + rng() % 4;
  for (int c = 0; c < contours; ++c) {
    int64_t lim = limits[rng() % 3];
    p = {p.x + step(p.x, lim), rng() % 4 == 0 ? p.y : p.y + step(p.y, lim)};
    Contour con{p, {}};
    int segs = 1 + rng() % (rng() % 5 == 0 ? 70 : 12);
    auto to = [&](Point from, bool dx, bool dy) {
      Point q = from;
      if (dx) q.x += step(q.x, lim);
      if (dy) q.y += step(q.y, lim);
      return q;
    };
    for (int s = 0; s < segs; ++s) {
      lim = limits[rng() % 3];
      int kind = rng() % 6;
      if (kind < 3) {
        p = to(p, kind != 1, kind != 0);
        con.segs.push_back({false, {}, {}, p});
      } else {
        // start and end directions: 0 free, 1 horizontal, 2 vertical
        int sd = rng() % 3, ed = rng() % 3;
        Point c1 = to(p, sd != 2, sd != 1), c2 = to(c1, true, true), e = to(c2, ed != 2, ed != 1);
        con.segs.push_back({true, c1, c2, e});
        p = e;
      }
    }
    // Keep the drawing free of the cases the encoder leaves out on purpose.
    if (!con.segs.back().curve && con.segs.back().end == con.start) con.segs.pop_back();
    if (!con.segs.empty()) out.push_back(con);
    if (!out.empty()) p = out.back().segs.back().end;
  }
  return out;
}

TEST(CharstringEncoder, DecodesBackToTheDrawnOutline) {
  std::mt19937 rng(20261215);
  for (int round = 0; round < 3000; ++round) {
    auto drawing = random_drawing(rng);
    int width = int(rng() % 3000) + 1;
    CharstringEncoder enc(width, 200);
    for (const auto& c : drawing) {
      enc.moveTo(c.start);
      for (const auto& s : c.segs) s.curve ? enc.curveTo(s.c1, s.c2, s.end) : enc.lineTo(s.end);
      rng() % 2 ? enc.closePath() : enc.endPath();
    }
    Outline o;
    ASSERT_NO_THROW(o = interpret(enc.charstring(), 200)) << "round " << round;
    EXPECT_EQ(o.width, width);
    ASSERT_EQ(o.contours, drawing) << "round " << round;
  }
}

// --- read back by FreeType ---------------------------------------------------

void put32(Bytes& b, uint32_t v) {
  for (int shift : {24, 16, 8, 0}) b.push_back(uint8_t(v >> shift));
}
void dict_int(Bytes& b, int32_t v) {  // the 5-byte DICT integer form
  b.push_back(29);
  put32(b, uint32_t(v));
}

// A bare CFF font program holding .notdef and one glyph, which FreeType
// opens by itself. Every offset has a fixed size, so the layout is known
// before the offsets are written.
Bytes bare_font(const Bytes& glyph, int nominal_width) {
  const Bytes notdef = {0xF8, 0x88, 0x0E};  // 500 endchar
  Bytes header = {1, 0, 4, 1};
  Bytes name_index = {0, 1, 1, 1, 5, 'T', 'e', 's', 't'};
  Bytes private_dict;
  dict_int(private_dict, nominal_width);
  private_dict.push_back(21);  // nominalWidthX
  const size_t top_dict_size = 17;
  const size_t top_index_size = 2 + 1 + 2 + top_dict_size;
  const size_t charstrings_at = header.size() + name_index.size() + top_index_size + 2 + 2;
  Bytes charstrings = {0, 2, 4};
  put32(charstrings, 1);
  put32(charstrings, uint32_t(1 + notdef.size()));
  put32(charstrings, uint32_t(1 + notdef.size() + glyph.size()));
  charstrings.insert(charstrings.end(), notdef.begin(), notdef.end());
  charstrings.insert(charstrings.end(), glyph.begin(), glyph.end());
  const size_t private_at = charstrings_at + charstrings.size();
  Bytes top_dict;
  dict_int(top_dict, int32_t(charstrings_at));
  top_dict.push_back(17);  // CharStrings
  dict_int(top_dict, int32_t(private_dict.size()));
  dict_int(top_dict, int32_t(private_at));
  top_dict.push_back(18);  // Private
  EXPECT_EQ(top_dict.size(), top_dict_size);
  Bytes font = header;
  font.insert(font.end(), name_index.begin(), name_index.end());
  Bytes top_index = {0, 1, 1, 1, uint8_t(1 + top_dict_size)};
  font.insert(font.end(), top_index.begin(), top_index.end());
  font.insert(font.end(), top_dict.begin(), top_dict.end());
  font.insert(font.end(), {0, 0, 0, 0});  // String INDEX, Global Subr INDEX
  EXPECT_EQ(font.size(), charstrings_at);
  font.insert(font.end(), charstrings.begin(), charstrings.end());
  font.insert(font.end(), private_dict.begin(), private_dict.end());
  return font;
}

struct FreeTypeGlyph {
  long advance = 0;
  std::vector<std::vector<std::pair<Point, char>>> contours;  // point, 'o'n / 'c'ubic control
};

FreeTypeGlyph load_with_freetype(const Bytes& font) {
  FT_Library lib;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  FreeTypeGlyph out;
  FT_Error err = FT_New_Memory_Face(lib, font.data(), FT_Long(font.size()), 0, &face);
  EXPECT_EQ(err, 0) << "FreeType did not open the font";
  if (err == 0) {
    err = FT_Load_Glyph(face, 1, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
    EXPECT_EQ(err, 0) << "FreeType did not load the glyph";
    if (err == 0) {
      out.advance = face->glyph->metrics.horiAdvance;
      const FT_Outline& o = face->glyph->outline;
      int first = 0;
      for (int c = 0; c < o.n_contours; ++c) {
        std::vector<std::pair<Point, char>> contour;
        for (int i = first; i <= o.contours[c]; ++i)
          contour.push_back({{o.points[i].x, o.points[i].y},
                             FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_ON ? 'o' : 'c'});
        out.contours.push_back(contour);
        first = o.contours[c] + 1;
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return out;
}

TEST(CharstringEncoder, FreeTypeReadsTheSameOutlineAndWidth) {
  std::mt19937 rng(77);
  for (int round = 0; round < 300; ++round) {
    auto drawing = random_drawing(rng);
    int width = int(rng() % 3000) + 1;
    CharstringEncoder enc(width, 200);
    std::vector<std::vector<std::pair<Point, char>>> expected;
    for (const auto& c : drawing) {
      enc.moveTo(c.start);
      std::vector<std::pair<Point, char>> pts = {{c.start, 'o'}};
      for (const auto& s : c.segs) {
        if (s.curve) {
          enc.curveTo(s.c1, s.c2, s.end);
          pts.insert(pts.end(), {{s.c1, 'c'}, {s.c2, 'c'}});
        } else {
          enc.lineTo(s.end);
        }
        pts.push_back({s.end, 'o'});
      }
      enc.closePath();
      // FreeType drops a last point that repeats the first.
      if (pts.size() > 1 && pts.back() == pts.front()) pts.pop_back();
      expected.push_back(pts);
    }
    auto ft = load_with_freetype(bare_font(enc.charstring(), 200));
    EXPECT_EQ(ft.advance, width) << "round " << round;
    ASSERT_EQ(ft.contours, expected) << "round " << round;
  }
}

// --- failures -------------------------------------------------------------

TEST(CharstringEncoder, RejectsAWidthNoOperandHolds) {
  try {
    CharstringEncoder enc(40000);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("advance width 40000"), std::string::npos) << e.what();
  }
  EXPECT_THROW(CharstringEncoder(-1, 32768), std::runtime_error);
  EXPECT_NO_THROW(CharstringEncoder(32767));
}

TEST(CharstringEncoder, AFailedCallLeavesAValidProgramOfWhatCameBefore) {
  auto expect_error = [](const std::function<void()>& call, const std::string& text) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
  };
  const std::string point = "outside the range a CFF charstring can hold";
  const std::string step = "does not fit in a CFF charstring";
  CharstringEncoder enc(500);
  enc.moveTo({0, 0});
  enc.lineTo({100, 0});
  expect_error([&] { enc.lineTo({40000, 0}); }, point);
  expect_error([&] { enc.lineTo({-32700, 0}); }, step);
  expect_error([&] { enc.curveTo({100, 10}, {100, 33000}, {0, 0}); }, point);
  expect_error([&] { enc.curveTo({100, -20000}, {100, 20000}, {0, 0}); }, step);
  EXPECT_EQ(disassemble(enc.charstring()), "500 0 hmoveto 100 hlineto endchar");

  // The drawing may go on after a failure.
  enc.lineTo({100, 50});
  enc.closePath();
  expect_error([&] { enc.moveTo({-33000, 0}); }, point);
  // A move too far from the last point drawn fails with the first segment.
  enc.moveTo({-32700, 0});
  expect_error([&] { enc.lineTo({-32000, 0}); }, step);
  EXPECT_EQ(disassemble(enc.charstring()), "500 0 hmoveto 100 50 hlineto endchar");
  enc.moveTo({0, 0});
  enc.lineTo({10, 10});
  EXPECT_EQ(disassemble(enc.charstring()),
            "500 0 hmoveto 100 50 hlineto -100 -50 rmoveto 10 10 rlineto endchar");
}

TEST(CharstringEncoder, StopsBeforeTheProgramOutgrowsTheLengthLimit) {
  CharstringEncoder enc(500);
  enc.moveTo({0, 0});
  int drawn = 0;
  try {
    for (; drawn < 10000; ++drawn) enc.curveTo({2000, 1500}, {3500, -500}, {0, 0});
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("65535 bytes"), std::string::npos) << e.what();
  }
  Bytes program = enc.charstring();
  EXPECT_LE(program.size(), 65535u);
  EXPECT_GT(program.size(), 65535u - 19);  // nothing short of the limit was refused
  Outline o = interpret(program);
  ASSERT_EQ(o.contours.size(), 1u);
  EXPECT_EQ(int(o.contours[0].segs.size()), drawn);
}

TEST(CharstringEncoder, DrawingBeforeAMoveIsAnError) {
  CharstringEncoder enc(500);
  EXPECT_THROW(enc.lineTo({1, 1}), std::runtime_error);
  EXPECT_THROW(enc.curveTo({1, 1}, {2, 2}, {3, 3}), std::runtime_error);
  enc.moveTo({0, 0});
  enc.lineTo({1, 0});
  enc.closePath();
  EXPECT_THROW(enc.lineTo({1, 1}), std::runtime_error);
  EXPECT_EQ(disassemble(enc.charstring()), "500 0 hmoveto 1 hlineto endchar");
}

}  // namespace
}  // namespace opentype
