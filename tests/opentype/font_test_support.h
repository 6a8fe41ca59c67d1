// Helpers for the OpenType tests: temporary folders, the external checkers
// (ots-sanitize, woff2_decompress, fontTools) and a FreeType reader.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "opentype/font_builder.h"

namespace test_support {

// A fresh folder under the system's temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

struct CommandResult {
  int status = -1;     // exit status, -1 when the command did not run or was killed
  std::string output;  // standard output and standard error together
};

// Runs an argument vector (no shell) with a generous time limit.
CommandResult run_command(const std::vector<std::string>& argv, int timeout_seconds = 120);

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_bytes(const std::string& path);

// A Type 2 charstring put together by hand: numbers and operators.
class T2 {
 public:
  T2& n(int v);
  T2& op(int o);  // 12 x operators as 0x0C00 | x
  opentype::Charstring bytes() const { return bytes_; }
  operator opentype::Charstring() const { return bytes_; }

 private:
  opentype::Charstring bytes_;
};

// A loaded FreeType face over font bytes kept alive with it.
class FtFace {
 public:
  explicit FtFace(std::vector<uint8_t> bytes);
  ~FtFace();
  FtFace(const FtFace&) = delete;
  FtFace& operator=(const FtFace&) = delete;
  FT_Face face() const { return face_; }
  long num_glyphs() const { return face_->num_glyphs; }
  unsigned glyph_index(uint32_t cp) const { return FT_Get_Char_Index(face_, cp); }
  // Advance width in font units.
  long advance(unsigned glyph) const;
  // The outline in font units: one vector of (x, y, on_curve) per contour.
  struct Point {
    long x, y;
    bool on;
    bool operator==(const Point&) const = default;
  };
  std::vector<std::vector<Point>> outline(unsigned glyph) const;

 private:
  std::vector<uint8_t> bytes_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

}  // namespace test_support
