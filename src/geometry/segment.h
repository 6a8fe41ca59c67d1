// Outline segments: absolute move, line, cubic and close segments, the only
// kinds every outline operation works on.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>

namespace geometry {

struct Point {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const Point&) const = default;
};

// The points of one segment, held in place: a segment has at most three,
// and a glyph has hundreds of segments, so no allocation per segment.
class SegmentPoints {
 public:
  static constexpr size_t kCapacity = 3;

  SegmentPoints() = default;
  SegmentPoints(std::initializer_list<Point> points) { assign(points); }

  void assign(std::initializer_list<Point> points) {
    if (points.size() > kCapacity) throw std::length_error("a segment has at most three points");
    size_ = 0;
    for (const Point& p : points) points_[size_++] = p;
  }
  void push_back(const Point& p) {
    if (size_ == kCapacity) throw std::length_error("a segment has at most three points");
    points_[size_++] = p;
  }
  void clear() { size_ = 0; }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Point& operator[](size_t i) const { return points_[i]; }
  Point& operator[](size_t i) { return points_[i]; }
  const Point& at(size_t i) const {
    if (i >= size_) throw std::out_of_range("segment point index out of range");
    return points_[i];
  }
  Point& at(size_t i) {
    if (i >= size_) throw std::out_of_range("segment point index out of range");
    return points_[i];
  }
  const Point* begin() const { return points_.data(); }
  const Point* end() const { return points_.data() + size_; }
  Point* begin() { return points_.data(); }
  Point* end() { return points_.data() + size_; }

  bool operator==(const SegmentPoints& other) const {
    if (size_ != other.size_) return false;
    for (size_t i = 0; i < size_; ++i)
      if (!(points_[i] == other.points_[i])) return false;
    return true;
  }

 private:
  std::array<Point, kCapacity> points_{};
  size_t size_ = 0;
};

// One absolute path segment. cmd is 'M' (one point), 'L' (one point),
// 'C' (control 1, control 2, end) or 'Z' (no points).
struct Segment {
  char cmd = 'M';
  SegmentPoints points;
  bool operator==(const Segment&) const = default;
};

}  // namespace geometry
