// WOFF2 from a TrueType file on disk, through Google's woff2 encoder
// (Brotli at quality 11).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace opentype {

// Compresses a whole sfnt. Throws std::runtime_error with a clear message.
std::vector<uint8_t> woff2_from_sfnt(const std::vector<uint8_t>& sfnt);

// Reads `ttf_path`, writes the WOFF2 to `woff2_path` (temporary file, then rename).
void convert_ttf_file_to_woff2(const std::string& ttf_path, const std::string& woff2_path);

}  // namespace opentype
