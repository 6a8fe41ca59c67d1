#include "opentype/byte_writer.h"

#include <fmt/format.h>

#include <stdexcept>

namespace opentype {

void check_range(int64_t v, int64_t lo, int64_t hi, std::string_view field) {
  if (v < lo || v > hi)
    throw std::runtime_error(fmt::format("{} {} is out of range ({} to {})", field, v, lo, hi));
}

void ByteWriter::u8(int64_t v, std::string_view field) {
  check_range(v, 0, 0xFF, field);
  data_.push_back(static_cast<uint8_t>(v));
}

void ByteWriter::i16(int64_t v, std::string_view field) {
  check_range(v, -32768, 32767, field);
  const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
  data_.push_back(static_cast<uint8_t>(u >> 8));
  data_.push_back(static_cast<uint8_t>(u));
}

void ByteWriter::u16(int64_t v, std::string_view field) {
  check_range(v, 0, 0xFFFF, field);
  data_.push_back(static_cast<uint8_t>(v >> 8));
  data_.push_back(static_cast<uint8_t>(v));
}

void ByteWriter::u24(int64_t v, std::string_view field) {
  check_range(v, 0, 0xFFFFFF, field);
  data_.push_back(static_cast<uint8_t>(v >> 16));
  data_.push_back(static_cast<uint8_t>(v >> 8));
  data_.push_back(static_cast<uint8_t>(v));
}

void ByteWriter::u32(int64_t v, std::string_view field) {
  check_range(v, 0, 0xFFFFFFFFLL, field);
  for (int shift = 24; shift >= 0; shift -= 8) data_.push_back(static_cast<uint8_t>(v >> shift));
}

void ByteWriter::i32(int64_t v, std::string_view field) {
  check_range(v, INT32_MIN, INT32_MAX, field);
  const auto u = static_cast<uint32_t>(static_cast<int32_t>(v));
  for (int shift = 24; shift >= 0; shift -= 8) data_.push_back(static_cast<uint8_t>(u >> shift));
}

void ByteWriter::i64(int64_t v) {
  const auto u = static_cast<uint64_t>(v);
  for (int shift = 56; shift >= 0; shift -= 8) data_.push_back(static_cast<uint8_t>(u >> shift));
}

void ByteWriter::tag(std::string_view t) {
  if (t.size() != 4) throw std::runtime_error(fmt::format("table tag '{}' is not 4 characters", t));
  data_.insert(data_.end(), t.begin(), t.end());
}

void ByteWriter::offset(uint32_t v, int size) {
  if (size < 1 || size > 4 || (size < 4 && v >= (1u << (8 * size))))
    throw std::runtime_error(fmt::format("offset {} does not fit in {} bytes", v, size));
  for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
    data_.push_back(static_cast<uint8_t>(v >> shift));
}

void ByteWriter::pad_to(size_t alignment) {
  while (data_.size() % alignment != 0) data_.push_back(0);
}

void ByteWriter::patch_u16(size_t at, uint16_t v) {
  data_.at(at) = static_cast<uint8_t>(v >> 8);
  data_.at(at + 1) = static_cast<uint8_t>(v);
}

void ByteWriter::patch_u32(size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) data_.at(at + i) = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace opentype
