// UTF-8 decoding and encoding of whole texts and single code points.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// Decodes strictly (no overlongs, no surrogates, nothing above U+10FFFF).
// Returns nullopt when `text` is not valid UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view text);

bool is_valid_utf8(std::string_view text);

std::string encode_utf8(char32_t cp);
std::string encode_utf8(std::u32string_view text);

// The code point when `text` is exactly one valid code point, else nullopt.
std::optional<char32_t> single_code_point(std::string_view text);

}  // namespace util
