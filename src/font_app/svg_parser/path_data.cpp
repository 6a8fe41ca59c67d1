#include "font_app/svg_parser/path_data.h"

#include <fmt/format.h>

#include <locale.h>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "font_app/svg_parser/message_codes.h"
#include "geometry/arc.h"

namespace svg_parser {
namespace {

// What a byte can begin: a command (the 20 command letters), a number (a
// digit, a point or a sign), or nothing (skipped).
enum ByteClass : unsigned char { kSkipped, kCommandByte, kNumberByte, kNulByte };

struct ByteClasses {
  ByteClass of[256] = {};
  constexpr ByteClasses() {
    for (const char* p = "MmLlHhVvCcSsQqTtAaZz"; *p; ++p)
      of[static_cast<unsigned char>(*p)] = kCommandByte;
    for (const char* p = "0123456789.+-"; *p; ++p) of[static_cast<unsigned char>(*p)] = kNumberByte;
    of[0] = kNulByte;
  }
};
constexpr ByteClasses kByteClasses;

inline ByteClass byte_class(char c) {
  return kByteClasses.of[static_cast<unsigned char>(c)];
}
inline bool is_command(char c) {
  return byte_class(c) == kCommandByte;
}
inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The end of the number that starts at p, or nullptr when none starts there.
// Form: [+-] (digits [. digits*] | . digits) [(e|E) [+-] digits]
const char* scan_number(const char* p, const char* end) {
  const char* q = p;
  if (q < end && (*q == '+' || *q == '-')) ++q;
  if (q < end && is_digit(*q)) {
    while (q < end && is_digit(*q)) ++q;
    if (q < end && *q == '.') {
      ++q;
      while (q < end && is_digit(*q)) ++q;
    }
  } else if (q + 1 < end && *q == '.' && is_digit(q[1])) {
    q += 2;
    while (q < end && is_digit(*q)) ++q;
  } else {
    return nullptr;
  }
  if (q < end && (*q == 'e' || *q == 'E')) {
    const char* r = q + 1;
    if (r < end && (*r == '+' || *r == '-')) ++r;
    if (r < end && is_digit(*r)) {
      while (r < end && is_digit(*r)) ++r;
      q = r;
    }
  }
  return q;
}

locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

std::string shorten(std::string_view text) {
  if (text.size() <= 40) return std::string(text);
  return std::string(text.substr(0, 37)) + "...";
}

// The double nearest to the number text [p, end), correctly rounded; values
// below the normal range become subnormals or zero. Overflow throws.
double to_double_slow(const char* p, const char* end) {
  const char* first = (*p == '+') ? p + 1 : p;
  double value = 0.0;
  auto res = std::from_chars(first, end, value, std::chars_format::general);
  if (res.ec == std::errc() && res.ptr == end) return value;
  // from_chars reports underflow to zero as out of range; strtod (in the C
  // locale, whatever the process locale) gives the rounded value and
  // tells overflow apart by returning infinity.
  std::string text(first, end);
  value = strtod_l(text.c_str(), nullptr, c_locale());
  if (std::isinf(value))
    throw PathDataError(
        fmt::format("number out of range: {}", shorten(std::string_view(p, end - p))),
        {std::string(message_code::kPathNumberOutOfRange),
         {{"number", shorten(std::string_view(p, end - p))}}});
  return value;
}

constexpr double kPowersOf10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Scans the number that starts at p and converts it. Most path numbers have
// few digits and a small exponent: their digits as an integer below 2^53 and
// a power of ten up to 1e22 are both exact doubles, so one multiplication or
// division gives the correctly rounded value. Everything else goes the slow
// way. Returns the end of the number, or nullptr when none starts at p.
const char* read_number_general(const char* p, const char* end, double& out) {
  const char* q = p;
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  uint64_t mantissa = 0;
  int64_t digits = 0;    // all digits, leading zeros included
  int64_t fraction = 0;  // digits after the point
  if (q < end && is_digit(*q)) {
    do {
      if (digits < 19) mantissa = mantissa * 10 + static_cast<uint64_t>(*q - '0');
      ++digits;
    } while (++q < end && is_digit(*q));
    if (q < end && *q == '.') {
      while (++q < end && is_digit(*q)) {
        if (digits < 19) mantissa = mantissa * 10 + static_cast<uint64_t>(*q - '0');
        ++digits;
        ++fraction;
      }
    }
  } else if (q + 1 < end && *q == '.' && is_digit(q[1])) {
    while (++q < end && is_digit(*q)) {
      if (digits < 19) mantissa = mantissa * 10 + static_cast<uint64_t>(*q - '0');
      ++digits;
      ++fraction;
    }
  } else {
    return nullptr;
  }
  const bool exact = digits <= 19;  // the mantissa holds every digit
  int64_t exp10 = -fraction;
  if (q < end && (*q == 'e' || *q == 'E')) {
    const char* r = q + 1;
    bool exp_negative = false;
    if (r < end && (*r == '+' || *r == '-')) exp_negative = *r++ == '-';
    if (r < end && is_digit(*r)) {
      int64_t e = 0;
      while (r < end && is_digit(*r)) {
        if (e < 100000) e = e * 10 + (*r - '0');
        ++r;
      }
      exp10 += exp_negative ? -e : e;
      q = r;
    }
  }
  if (exact && mantissa == 0) {
    out = negative ? -0.0 : 0.0;
  } else if (exact && mantissa <= (uint64_t{1} << 53) && exp10 >= -22 && exp10 <= 22) {
    double v = static_cast<double>(mantissa);
    v = exp10 < 0 ? v / kPowersOf10[-exp10] : v * kPowersOf10[exp10];
    out = negative ? -v : v;
  } else {
    out = to_double_slow(p, q);
  }
  return q;
}

// Reads the number at p in text that ends with a NUL byte, so the digit
// loops need no bounds checks. Numbers of up to 15 digits without an
// exponent, nearly all that path data holds, are converted here exactly as
// read_number_general converts them; the rest go that way.
inline const char* read_number(const char* p, const char* end, double& out) {
  const char* q = p;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  uint64_t mantissa = 0;
  const char* first = q;
  while (is_digit(*q)) mantissa = mantissa * 10 + static_cast<uint64_t>(*q++ - '0');
  ptrdiff_t digits = q - first;
  ptrdiff_t fraction = 0;
  if (*q == '.') {
    const char* point = q++;
    while (is_digit(*q)) mantissa = mantissa * 10 + static_cast<uint64_t>(*q++ - '0');
    fraction = q - point - 1;
    digits += fraction;
  }
  if (digits == 0 || digits > 15 || (*q | 0x20) == 'e') return read_number_general(p, end, out);
  double v = static_cast<double>(mantissa);  // below 10^15: exact
  if (fraction) v /= kPowersOf10[fraction];
  out = negative ? -v : v;
  return q;
}

// The token stream of one path, read one token ahead.
class Scanner {
 public:
  enum Kind { kEnd, kCommand, kNumber };

  explicit Scanner(std::string_view d) : begin_(d.data()), p_(d.data()), end_(d.data() + d.size()) {
    advance();
  }

  Kind kind() const { return kind_; }

  // An arc flag: the single character "0" or "1" that begins the number
  // token at hand, so that "011" reads as two flags and the number 1.
  // False, with nothing consumed, when the token is no flag.
  bool flag(double& out) {
    if (kind_ != kNumber || (*token_ != '0' && *token_ != '1')) return false;
    out = *token_ - '0';
    p_ = token_ + 1;
    advance();
    return true;
  }
  char command() const { return command_; }
  double number() const { return number_; }
  size_t offset() const { return static_cast<size_t>(token_ - begin_); }

  // The text must end with a NUL byte at end_; NUL bytes before it are
  // skipped like any other byte.
  [[gnu::always_inline]] void advance() {
    for (;; ++p_) {
      const char c = *p_;
      const ByteClass cls = byte_class(c);
      if (cls == kNumberByte) {
        if (const char* q = read_number(p_, end_, number_)) {
          token_ = p_;
          p_ = q;
          kind_ = kNumber;
          return;
        }
      } else if (cls == kCommandByte) {
        token_ = p_++;
        kind_ = kCommand;
        command_ = c;
        return;
      } else if (cls == kNulByte && p_ == end_) {
        token_ = end_;
        kind_ = kEnd;
        return;
      }
    }
  }

 private:
  const char* begin_;
  const char* p_;
  const char* end_;
  const char* token_ = nullptr;
  Kind kind_ = kEnd;
  char command_ = 0;
  double number_ = 0.0;
};

// Reads up to n numbers, stopping before a command letter or at the end.
inline int nums(Scanner& s, double* out, int n) {
  int got = 0;
  while (got < n && s.kind() == Scanner::kNumber) {
    out[got++] = s.number();
    s.advance();
  }
  return got;
}

// The seven numbers of an arc: radii, rotation, two flags, end point.
inline int arc_nums(Scanner& s, double* out) {
  int got = nums(s, out, 3);
  if (got < 3) return got;
  for (; got < 5; ++got)
    if (!s.flag(out[got])) return got;
  return got + nums(s, out + 5, 2);
}

inline void skip_numbers(Scanner& s) {
  while (s.kind() == Scanner::kNumber) s.advance();
}

[[noreturn]] void out_of_range() {
  throw PathDataError("coordinate out of range",
                      {std::string(message_code::kPathCoordinateOutOfRange), {}});
}

[[noreturn]] void lone_number(char cmd, size_t offset) {
  throw PathDataError(
      fmt::format("'{}' command with a single number at offset {} of the path data", cmd, offset),
      {std::string(message_code::kPathLoneNumber),
       {{"command", std::string(1, cmd)}, {"offset", std::to_string(offset)}}});
}

}  // namespace

std::vector<std::string_view> _tokenize(std::string_view d) {
  std::vector<std::string_view> tokens;
  const char* p = d.data();
  const char* end = p + d.size();
  while (p < end) {
    if (is_command(*p)) {
      tokens.emplace_back(p, 1);
      ++p;
      continue;
    }
    if (const char* q = scan_number(p, end)) {
      tokens.emplace_back(p, static_cast<size_t>(q - p));
      p = q;
      continue;
    }
    ++p;
  }
  return tokens;
}

std::vector<Segment> parse_path(std::string_view text) {
  // The scanner wants the text followed by a NUL byte.
  char local[2048];
  std::string heap;
  std::string_view d;
  if (text.size() < sizeof local) {
    if (!text.empty()) std::memcpy(local, text.data(), text.size());
    local[text.size()] = '\0';
    d = std::string_view(local, text.size());
  } else {
    heap.assign(text);
    d = heap;
  }

  std::vector<Segment> segments;
  segments.reserve(d.size() / 12 + 1);
  Scanner s(d);
  Point cur{0.0, 0.0};
  Point start{0.0, 0.0};
  char active = 0;
  bool has_ctrl = false;
  Point ctrl{0.0, 0.0};
  bool has_qctrl = false;  // the control point of the last quadratic, for T
  Point qctrl{0.0, 0.0};
  double v[7];
  // Set when a computed coordinate is not finite; checked once per command,
  // before anything later in the text can fail.
  bool overflow = false;
  auto checked = [&overflow](Point p) {
    overflow |= !(std::fabs(p.x) <= std::numeric_limits<double>::max()) |
                !(std::fabs(p.y) <= std::numeric_limits<double>::max());
    return p;
  };

  // A point of the command under way: relative forms are offsets from the
  // current point as it was when the command began.
  auto at_point = [&](bool relative, double x, double y) {
    return checked(relative ? Point{cur.x + x, cur.y + y} : Point{x, y});
  };
  auto add = [&](char cmd, std::initializer_list<Point> pts) {
    Segment& seg = segments.emplace_back();
    seg.cmd = cmd;
    seg.points.assign(pts);
  };

  while (s.kind() != Scanner::kEnd) {
    if (s.kind() == Scanner::kCommand) {
      active = s.command();
      s.advance();
    }
    const size_t at = s.offset();
    bool completed = true;  // carried out to its end (not dropped)
    switch (active) {
      case 0:  // a number before the first command letter
        s.advance();
        break;
      case 'M':
      case 'm': {
        int n = nums(s, v, 2);
        if (n == 0) {
          completed = false;
          break;
        }
        if (n == 1) lone_number(active, at);
        Point p = at_point(active == 'm', v[0], v[1]);
        add('M', {p});
        cur = start = p;
        active = active == 'm' ? 'l' : 'L';
        break;
      }
      case 'L':
      case 'l': {
        int n = nums(s, v, 2);
        if (n == 0) {
          completed = false;
          break;
        }
        if (n == 1) lone_number(active, at);
        Point p = at_point(active == 'l', v[0], v[1]);
        add('L', {p});
        cur = p;
        break;
      }
      case 'H':
      case 'h': {
        if (nums(s, v, 1) == 0) {
          completed = false;
          break;
        }
        Point p = checked({active == 'h' ? cur.x + v[0] : v[0], cur.y});
        add('L', {p});
        cur = p;
        break;
      }
      case 'V':
      case 'v': {
        if (nums(s, v, 1) == 0) {
          completed = false;
          break;
        }
        Point p = checked({cur.x, active == 'v' ? cur.y + v[0] : v[0]});
        add('L', {p});
        cur = p;
        break;
      }
      case 'C':
      case 'c': {
        if (nums(s, v, 6) < 6) {
          completed = false;
          break;
        }
        const bool rel = active == 'c';
        Point c1 = at_point(rel, v[0], v[1]);
        Point c2 = at_point(rel, v[2], v[3]);
        Point p = at_point(rel, v[4], v[5]);
        add('C', {c1, c2, p});
        ctrl = c2;
        has_ctrl = true;
        cur = p;
        break;
      }
      case 'S':
      case 's': {
        if (nums(s, v, 4) < 4) {
          completed = false;
          break;
        }
        const bool rel = active == 's';
        Point c1 = has_ctrl ? checked({2 * cur.x - ctrl.x, 2 * cur.y - ctrl.y}) : cur;
        Point c2 = at_point(rel, v[0], v[1]);
        Point p = at_point(rel, v[2], v[3]);
        add('C', {c1, c2, p});
        ctrl = c2;
        has_ctrl = true;
        cur = p;
        break;
      }
      case 'Q':
      case 'q': {
        if (nums(s, v, 4) < 4) {
          completed = false;
          break;
        }
        constexpr double k = 0.6666666666666666;
        const bool rel = active == 'q';
        const Point q = at_point(rel, v[0], v[1]);
        const Point p = at_point(rel, v[2], v[3]);
        Point c1 = checked({cur.x + k * (q.x - cur.x), cur.y + k * (q.y - cur.y)});
        Point c2 = checked({p.x + k * (q.x - p.x), p.y + k * (q.y - p.y)});
        add('C', {c1, c2, p});
        qctrl = q;
        cur = p;
        break;
      }
      case 'T':
      case 't': {
        // The control point is the last quadratic's, reflected through the
        // current point; the current point itself after any other command.
        if (nums(s, v, 2) < 2) {
          completed = false;
          break;
        }
        constexpr double k = 0.6666666666666666;
        const Point q = has_qctrl ? checked({2 * cur.x - qctrl.x, 2 * cur.y - qctrl.y}) : cur;
        const Point p = at_point(active == 't', v[0], v[1]);
        Point c1 = checked({cur.x + k * (q.x - cur.x), cur.y + k * (q.y - cur.y)});
        Point c2 = checked({p.x + k * (q.x - p.x), p.y + k * (q.y - p.y)});
        add('C', {c1, c2, p});
        qctrl = q;
        cur = p;
        break;
      }
      case 'A':
      case 'a': {
        // A short group or a flag that is not "0" or "1" drops the arc and
        // the rest of the numbers up to the next command.
        if (arc_nums(s, v) < 7) {
          skip_numbers(s);
          completed = false;
          break;
        }
        const Point p = at_point(active == 'a', v[5], v[6]);
        const size_t first = segments.size();
        geometry::append_arc(segments, cur, v[0], v[1], v[2], v[3] != 0, v[4] != 0, p);
        for (size_t i = first; i < segments.size(); ++i)
          for (const Point& q : segments[i].points) checked(q);
        cur = p;
        break;
      }
      case 'Z':
      case 'z':
        add('Z', {});
        cur = start;
        // Numbers after a close belong to no command: skip them.
        skip_numbers(s);
        break;
      default:
        break;
    }
    if (overflow) out_of_range();
    if (completed) {
      if (active != 'C' && active != 'c' && active != 'S' && active != 's') has_ctrl = false;
      has_qctrl = active == 'Q' || active == 'q' || active == 'T' || active == 't';
    }
  }
  return segments;
}

}  // namespace svg_parser
