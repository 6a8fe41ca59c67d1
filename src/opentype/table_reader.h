// Reading the tables of a font file back: big-endian fields at offsets,
// every read checked against the table's end. A field outside the data
// throws std::runtime_error naming the table, so a truncated or garbled
// font is refused instead of being read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace opentype {

class TableReader {
 public:
  TableReader(std::span<const uint8_t> data, std::string_view table) : data_(data), table_(table) {}

  size_t size() const { return data_.size(); }
  std::string_view table() const { return table_; }

  uint8_t u8(size_t at) const {
    need(at, 1);
    return data_[at];
  }
  uint16_t u16(size_t at) const {
    need(at, 2);
    return static_cast<uint16_t>(data_[at] << 8 | data_[at + 1]);
  }
  int16_t s16(size_t at) const { return static_cast<int16_t>(u16(at)); }
  uint32_t u32(size_t at) const {
    need(at, 4);
    return uint32_t{data_[at]} << 24 | uint32_t{data_[at + 1]} << 16 |
           uint32_t{data_[at + 2]} << 8 | data_[at + 3];
  }
  // An unsigned number of 1 to 4 bytes (CFF offsets).
  uint32_t uint(size_t at, int bytes) const {
    need(at, static_cast<size_t>(bytes));
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | data_[at + static_cast<size_t>(i)];
    return v;
  }
  std::span<const uint8_t> bytes(size_t at, size_t n) const {
    need(at, n);
    return data_.subspan(at, n);
  }
  // The data from `at` to the end, as a reader of the same table.
  TableReader from(size_t at) const {
    need(at, 0);
    return TableReader(data_.subspan(at), table_);
  }

  [[noreturn]] void fail(std::string_view what) const {
    throw std::runtime_error("the font's '" + std::string(table_) +
                             "' table is damaged: " + std::string(what));
  }

 private:
  void need(size_t at, size_t n) const {
    if (at > data_.size() || n > data_.size() - at) fail("it ends before its data");
  }

  std::span<const uint8_t> data_;
  std::string_view table_;
};

}  // namespace opentype
