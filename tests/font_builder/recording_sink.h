// An outline sink that writes what it receives as a compact text, e.g.
// "M 40 -220 L 460 -220 Z", and can be told to fail on a chosen call.
#pragma once

#include <fmt/format.h>

#include <stdexcept>
#include <string>

#include "opentype/outline_sink.h"

struct RecordingSink : opentype::OutlineSink {
  std::string ops;
  int fail_at = -1;  // index of the call that throws, -1 for none
  int calls = 0;

  void moveTo(opentype::Point p) override { op(fmt::format("M {} {}", p.x, p.y)); }
  void lineTo(opentype::Point p) override { op(fmt::format("L {} {}", p.x, p.y)); }
  void curveTo(opentype::Point a, opentype::Point b, opentype::Point c) override {
    op(fmt::format("C {} {} {} {} {} {}", a.x, a.y, b.x, b.y, c.x, c.y));
  }
  void closePath() override { op("Z"); }
  void endPath() override { op("E"); }

 private:
  void op(const std::string& s) {
    if (calls++ == fail_at) throw std::runtime_error("sink refused " + s.substr(0, 1));
    if (!ops.empty()) ops += ' ';
    ops += s;
  }
};
