// The "download all" archive: the fonts, the web kit and a short README in
// one zip, made in memory with libzip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace font_builder {

struct ZipEntry {
  std::string name;  // the name inside the archive, no folder
  std::vector<uint8_t> data;
  int64_t mtime = 0;  // seconds since 1970, 0 for now
};

// The zip archive holding `entries` in their order (deflated where that
// makes them smaller). Throws std::runtime_error with libzip's message.
std::vector<uint8_t> make_zip(const std::vector<ZipEntry>& entries);

}  // namespace font_builder
