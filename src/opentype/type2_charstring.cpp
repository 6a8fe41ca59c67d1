#include "opentype/type2_charstring.h"

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

namespace opentype::type2 {

void append_integer(std::vector<uint8_t>& out, int64_t v) {
  if (v < kMinInteger || v > kMaxInteger)
    throw std::runtime_error(
        fmt::format("charstring number {} is outside the range -32768 to 32767", v));
  if (v >= -107 && v <= 107) {
    out.push_back(static_cast<uint8_t>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    int64_t w = v - 108;
    out.push_back(static_cast<uint8_t>(247 + (w >> 8)));
    out.push_back(static_cast<uint8_t>(w & 0xFF));
  } else if (v >= -1131 && v <= -108) {
    int64_t w = -v - 108;
    out.push_back(static_cast<uint8_t>(251 + (w >> 8)));
    out.push_back(static_cast<uint8_t>(w & 0xFF));
  } else {
    auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
    out.push_back(28);
    out.push_back(static_cast<uint8_t>(u >> 8));
    out.push_back(static_cast<uint8_t>(u & 0xFF));
  }
}

void append_number(std::vector<uint8_t>& out, double v) {
  if (!std::isfinite(v))
    throw std::runtime_error(fmt::format("charstring number {} is not a finite number", v));
  if (v == std::floor(v) && v >= kMinInteger && v <= kMaxInteger) {
    append_integer(out, static_cast<int64_t>(v));
    return;
  }
  double scaled = std::nearbyint(v * 65536.0);
  if (scaled < -2147483648.0 || scaled > 2147483647.0)
    throw std::runtime_error(
        fmt::format("charstring number {} is outside the 16.16 fixed range", v));
  auto u = static_cast<uint32_t>(static_cast<int32_t>(scaled));
  out.push_back(255);
  out.push_back(static_cast<uint8_t>(u >> 24));
  out.push_back(static_cast<uint8_t>((u >> 16) & 0xFF));
  out.push_back(static_cast<uint8_t>((u >> 8) & 0xFF));
  out.push_back(static_cast<uint8_t>(u & 0xFF));
}

}  // namespace opentype::type2
