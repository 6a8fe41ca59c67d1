#include "opentype/woff2.h"

#include <fmt/format.h>
#include <woff2/encode.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "opentype/font_builder.h"
#include "util/regular_file.h"

namespace opentype {

std::vector<uint8_t> woff2_from_sfnt(const std::vector<uint8_t>& sfnt) {
  if (sfnt.empty()) throw std::runtime_error("WOFF2: the font is empty");
  if (sfnt.size() < 12) throw std::runtime_error("WOFF2: the font is too short to be an sfnt");
  const uint32_t version = uint32_t{sfnt[0]} << 24 | uint32_t{sfnt[1]} << 16 |
                           uint32_t{sfnt[2]} << 8 | uint32_t{sfnt[3]};
  if (version != 0x00010000 && version != 0x4F54544F && version != 0x74727565)
    throw std::runtime_error("WOFF2: the file is not a TrueType or OpenType font");

  size_t size = woff2::MaxWOFF2CompressedSize(sfnt.data(), sfnt.size());
  std::vector<uint8_t> out(size);
  woff2::WOFF2Params params;
  params.brotli_quality = 11;
  if (!woff2::ConvertTTFToWOFF2(sfnt.data(), sfnt.size(), out.data(), &size, params))
    throw std::runtime_error(
        "WOFF2: the encoder rejected the font (its tables could not be parsed or compressed)");
  out.resize(size);
  return out;
}

void convert_ttf_file_to_woff2(const std::string& ttf_path, const std::string& woff2_path) {
  std::string bytes;
  try {
    bytes = util::read_regular_file(ttf_path);
  } catch (const util::FileReadError& e) {
    throw std::runtime_error(fmt::format("cannot read {}: {}", ttf_path, e.reason()));
  }
  const std::vector<uint8_t> sfnt(bytes.begin(), bytes.end());
  write_file_atomically(woff2_path, woff2_from_sfnt(sfnt));
}

}  // namespace opentype
