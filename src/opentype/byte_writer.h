// A growing buffer of big-endian values, the byte order of every OpenType
// table. The checked writers take a wide integer and a field name and throw
// std::runtime_error when the value does not fit the field, so no value is
// ever wrapped silently.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace opentype {

class ByteWriter {
 public:
  void u8(int64_t v, std::string_view field);
  void i16(int64_t v, std::string_view field);
  void u16(int64_t v, std::string_view field);
  void u24(int64_t v, std::string_view field);
  void u32(int64_t v, std::string_view field);
  void i32(int64_t v, std::string_view field);
  // LONGDATETIME: seconds since 1904-01-01 00:00 UTC.
  void i64(int64_t v);
  // A four-character tag such as "OS/2".
  void tag(std::string_view t);
  // An unsigned offset of `size` bytes (1 to 4), as CFF INDEX offsets are.
  void offset(uint32_t v, int size);
  void bytes(const std::vector<uint8_t>& b) { data_.insert(data_.end(), b.begin(), b.end()); }
  void bytes(const uint8_t* p, size_t n) { data_.insert(data_.end(), p, p + n); }
  void zeros(size_t n) { data_.insert(data_.end(), n, 0); }
  // Zero bytes up to the next multiple of `alignment`.
  void pad_to(size_t alignment);
  // Overwrites a uint16/uint32 already written at `at`.
  void patch_u16(size_t at, uint16_t v);
  void patch_u32(size_t at, uint32_t v);

  size_t size() const { return data_.size(); }
  void reserve(size_t n) { data_.reserve(n); }
  const std::vector<uint8_t>& data() const { return data_; }
  std::vector<uint8_t> take() { return std::move(data_); }

 private:
  std::vector<uint8_t> data_;
};

// Throws std::runtime_error "{field} {v} is out of range ({lo} to {hi})"
// unless lo <= v <= hi.
void check_range(int64_t v, int64_t lo, int64_t hi, std::string_view field);

}  // namespace opentype
