#include "opentype/charstring_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace opentype {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("charstring: " + what);
}

class Interpreter {
 public:
  Interpreter(const Charstring& p, CharstringPathSink* sink) : p_(p), sink_(sink) {}

  CharstringInfo run() {
    size_t i = 0;
    while (i < p_.size()) {
      const uint8_t b0 = p_[i];
      if (b0 >= 32 || b0 == 28) {
        i = read_number(i);
        continue;
      }
      ++i;
      int op = b0;
      if (b0 == 12) {
        if (i >= p_.size()) fail("escape byte at the end of the program");
        op = 0x0C00 | p_[i++];
      }
      if (execute(op, i)) {
        close_contour();
        return info_;
      }
    }
    fail("program does not end with endchar");
  }

 private:
  size_t read_number(size_t i) {
    const uint8_t b0 = p_[i];
    auto need = [&](size_t n) {
      if (i + n > p_.size()) fail("number runs past the end of the program");
    };
    double v;
    size_t len;
    if (b0 >= 32 && b0 <= 246) {
      v = b0 - 139, len = 1;
    } else if (b0 >= 247 && b0 <= 250) {
      need(2);
      v = (b0 - 247) * 256 + p_[i + 1] + 108, len = 2;
    } else if (b0 >= 251 && b0 <= 254) {
      need(2);
      v = -(b0 - 251) * 256 - p_[i + 1] - 108, len = 2;
    } else if (b0 == 28) {
      need(3);
      v = static_cast<int16_t>(p_[i + 1] << 8 | p_[i + 2]), len = 3;
    } else {  // 255: 16.16 fixed
      need(5);
      const uint32_t u = uint32_t{p_[i + 1]} << 24 | uint32_t{p_[i + 2]} << 16 |
                         uint32_t{p_[i + 3]} << 8 | p_[i + 4];
      v = static_cast<int32_t>(u) / 65536.0, len = 5;
    }
    if (stack_.size() >= 48) fail("argument stack overflow (more than 48 operands)");
    stack_.push_back(v);
    return i + len;
  }

  // Takes the width from the first stack-clearing operator when it carries
  // one argument more than it needs.
  void take_width(bool extra) {
    if (widthSeen_) return;
    widthSeen_ = true;
    if (extra) {
      info_.width = stack_.front();
      stack_.erase(stack_.begin());
    }
  }

  void need(size_t n, const char* op) {
    if (stack_.size() < n) fail(fmt::format("{} needs {} operands, has {}", op, n, stack_.size()));
  }

  void move(double dx, double dy) {
    close_contour();
    x_ += dx;
    y_ += dy;
    startX_ = x_, startY_ = y_;
    pendingMove_ = true;
    haveMove_ = true;
  }
  void begin_segment() {
    if (!haveMove_) fail("drawing operator before the first moveto");
    if (pendingMove_) {
      if (sink_) sink_->moveTo(startX_, startY_);
      pendingMove_ = false;
      open_ = true;
    }
  }
  void line(double dx, double dy) {
    begin_segment();
    x_ += dx;
    y_ += dy;
    if (sink_) sink_->lineTo(x_, y_);
  }
  void curve(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
    begin_segment();
    const double x1 = x_ + dx1, y1 = y_ + dy1;
    const double x2 = x1 + dx2, y2 = y1 + dy2;
    x_ = x2 + dx3, y_ = y2 + dy3;
    if (sink_) sink_->curveTo(x1, y1, x2, y2, x_, y_);
  }
  void close_contour() {
    if (open_ && sink_) sink_->closePath();
    open_ = false;
    pendingMove_ = false;
  }

  void stems(const char* name) {
    take_width(stack_.size() % 2 == 1);
    if (stack_.size() % 2) fail(fmt::format("{} needs an even number of operands", name));
    stemCount_ += stack_.size() / 2;
    stack_.clear();
  }

  // Runs one operator; true at endchar.
  bool execute(int op, size_t& i) {
    auto& s = stack_;
    switch (op) {
      case 1:   // hstem
      case 3:   // vstem
      case 18:  // hstemhm
      case 23:  // vstemhm
        stems("stem hint");
        return false;
      case 19:    // hintmask
      case 20: {  // cntrmask
        // Operands before a mask are an implied vstem.
        take_width(s.size() % 2 == 1);
        stemCount_ += s.size() / 2;
        s.clear();
        const size_t bytes = (stemCount_ + 7) / 8;
        if (i + bytes > p_.size()) fail("hint mask runs past the end of the program");
        i += bytes;
        return false;
      }
      case 21:  // rmoveto
        take_width(s.size() > 2);
        need(2, "rmoveto");
        move(s[0], s[1]);
        break;
      case 22:  // hmoveto
        take_width(s.size() > 1);
        need(1, "hmoveto");
        move(s[0], 0);
        break;
      case 4:  // vmoveto
        take_width(s.size() > 1);
        need(1, "vmoveto");
        move(0, s[0]);
        break;
      case 5:  // rlineto
        if (s.empty() || s.size() % 2) fail("rlineto needs pairs of operands");
        for (size_t k = 0; k < s.size(); k += 2) line(s[k], s[k + 1]);
        break;
      case 6:    // hlineto
      case 7: {  // vlineto
        if (s.empty()) fail("hlineto/vlineto needs operands");
        bool horizontal = op == 6;
        for (double d : s) {
          horizontal ? line(d, 0) : line(0, d);
          horizontal = !horizontal;
        }
        break;
      }
      case 8:  // rrcurveto
        if (s.empty() || s.size() % 6) fail("rrcurveto needs groups of six operands");
        for (size_t k = 0; k < s.size(); k += 6)
          curve(s[k], s[k + 1], s[k + 2], s[k + 3], s[k + 4], s[k + 5]);
        break;
      case 24: {  // rcurveline
        if (s.size() < 8 || (s.size() - 2) % 6) fail("rcurveline has a wrong operand count");
        size_t k = 0;
        for (; k + 2 < s.size(); k += 6)
          curve(s[k], s[k + 1], s[k + 2], s[k + 3], s[k + 4], s[k + 5]);
        line(s[k], s[k + 1]);
        break;
      }
      case 25: {  // rlinecurve
        if (s.size() < 8 || (s.size() - 6) % 2) fail("rlinecurve has a wrong operand count");
        size_t k = 0;
        for (; k + 6 < s.size(); k += 2) line(s[k], s[k + 1]);
        curve(s[k], s[k + 1], s[k + 2], s[k + 3], s[k + 4], s[k + 5]);
        break;
      }
      case 26: {  // vvcurveto
        size_t k = 0;
        double dx1 = 0;
        if (s.size() % 4 == 1) dx1 = s[k++];
        if (s.size() - k < 4 || (s.size() - k) % 4) fail("vvcurveto has a wrong operand count");
        for (; k < s.size(); k += 4, dx1 = 0) curve(dx1, s[k], s[k + 1], s[k + 2], 0, s[k + 3]);
        break;
      }
      case 27: {  // hhcurveto
        size_t k = 0;
        double dy1 = 0;
        if (s.size() % 4 == 1) dy1 = s[k++];
        if (s.size() - k < 4 || (s.size() - k) % 4) fail("hhcurveto has a wrong operand count");
        for (; k < s.size(); k += 4, dy1 = 0) curve(s[k], dy1, s[k + 1], s[k + 2], s[k + 3], 0);
        break;
      }
      case 30:    // vhcurveto
      case 31: {  // hvcurveto
        if (s.size() < 4 || (s.size() % 4 != 0 && s.size() % 4 != 1))
          fail("hvcurveto/vhcurveto has a wrong operand count");
        bool horizontal = op == 31;
        for (size_t k = 0; k + 4 <= s.size(); k += 4) {
          const double last = (k + 5 == s.size()) ? s[k + 4] : 0;
          if (horizontal)
            curve(s[k], 0, s[k + 1], s[k + 2], last, s[k + 3]);
          else
            curve(0, s[k], s[k + 1], s[k + 2], s[k + 3], last);
          horizontal = !horizontal;
        }
        break;
      }
      case 0x0C23:  // flex
        need(13, "flex");
        curve(s[0], s[1], s[2], s[3], s[4], s[5]);
        curve(s[6], s[7], s[8], s[9], s[10], s[11]);
        break;
      case 0x0C22:  // hflex
        need(7, "hflex");
        curve(s[0], 0, s[1], s[2], s[3], 0);
        curve(s[4], 0, s[5], -s[2], s[6], 0);
        break;
      case 0x0C24:  // hflex1
        need(9, "hflex1");
        curve(s[0], s[1], s[2], s[3], s[4], 0);
        curve(s[5], 0, s[6], s[7], s[8], -(s[1] + s[3] + s[7]));
        break;
      case 0x0C25: {  // flex1
        need(11, "flex1");
        double dx = 0, dy = 0;
        for (int k = 0; k < 10; k += 2) dx += s[k], dy += s[k + 1];
        curve(s[0], s[1], s[2], s[3], s[4], s[5]);
        if (std::fabs(dx) > std::fabs(dy))
          curve(s[6], s[7], s[8], s[9], s[10], -dy);
        else
          curve(s[6], s[7], s[8], s[9], -dx, s[10]);
        break;
      }
      case 14:  // endchar
        take_width(s.size() == 1 || s.size() == 5);
        if (!s.empty()) fail("endchar with accent operands (seac) is not supported");
        return true;
      case 10:
      case 29:
        fail("subroutine calls are not supported");
      default:
        fail(fmt::format("unsupported operator {}",
                         op > 0xFF ? fmt::format("12 {}", op & 0xFF) : std::to_string(op)));
    }
    s.clear();
    return false;
  }

  const Charstring& p_;
  CharstringPathSink* sink_;
  std::vector<double> stack_;
  CharstringInfo info_;
  bool widthSeen_ = false;
  size_t stemCount_ = 0;
  double x_ = 0, y_ = 0, startX_ = 0, startY_ = 0;
  bool haveMove_ = false, pendingMove_ = false, open_ = false;
};

class BoundsSink : public CharstringPathSink {
 public:
  void moveTo(double x, double y) override { x0_ = x, y0_ = y; }
  void lineTo(double x, double y) override {
    add(x0_, y0_);
    add(x, y);
    x0_ = x, y0_ = y;
  }
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
    add(x0_, y0_);
    add(x3, y3);
    // Control points inside the bounds so far cannot widen them.
    const bool inside = x1 >= b_->xMin && x1 <= b_->xMax && x2 >= b_->xMin && x2 <= b_->xMax &&
                        y1 >= b_->yMin && y1 <= b_->yMax && y2 >= b_->yMin && y2 <= b_->yMax;
    if (inside) {
      x0_ = x3, y0_ = y3;
      return;
    }
    // Interior extremes where the derivative of either coordinate is zero.
    for (double t : extremes(x0_, x1, x2, x3))
      add(eval(x0_, x1, x2, x3, t), eval(y0_, y1, y2, y3, t));
    for (double t : extremes(y0_, y1, y2, y3))
      add(eval(x0_, x1, x2, x3, t), eval(y0_, y1, y2, y3, t));
    x0_ = x3, y0_ = y3;
  }
  void closePath() override {}

  std::optional<OutlineBounds> bounds() const { return b_; }

 private:
  static double eval(double p0, double p1, double p2, double p3, double t) {
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
  }
  struct Roots {
    double t[2];
    int count = 0;
    const double* begin() const { return t; }
    const double* end() const { return t + count; }
  };
  static Roots extremes(double p0, double p1, double p2, double p3) {
    // B'(t)/3 = a t^2 + b t + c
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    Roots r;
    auto keep = [&r](double t) {
      if (t > 0 && t < 1) r.t[r.count++] = t;
    };
    if (std::fabs(a) < 1e-12) {
      if (std::fabs(b) > 1e-12) keep(-c / b);
    } else {
      const double d = b * b - 4 * a * c;
      if (d >= 0) {
        const double root = std::sqrt(d);
        keep((-b + root) / (2 * a));
        keep((-b - root) / (2 * a));
      }
    }
    return r;
  }
  void add(double x, double y) {
    if (!b_) {
      b_ = OutlineBounds{x, y, x, y};
      return;
    }
    b_->xMin = std::min(b_->xMin, x);
    b_->yMin = std::min(b_->yMin, y);
    b_->xMax = std::max(b_->xMax, x);
    b_->yMax = std::max(b_->yMax, y);
  }

  double x0_ = 0, y0_ = 0;
  std::optional<OutlineBounds> b_;
};

}  // namespace

CharstringInfo read_charstring(const Charstring& program, CharstringPathSink* sink) {
  return Interpreter(program, sink).run();
}

std::optional<OutlineBounds> charstring_bounds(const Charstring& program) {
  BoundsSink sink;
  read_charstring(program, &sink);
  return sink.bounds();
}

}  // namespace opentype
