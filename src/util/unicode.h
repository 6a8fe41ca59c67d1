// Unicode character classes and the quoted-literal form of a text.
#pragma once

#include <string>
#include <string_view>

namespace util {

// White space as Unicode defines it for text processing: the space
// separators (Zs), line and paragraph separators, and the characters whose
// bidirectional class is B, S or WS (tab, line feed, U+001C..U+001F, ...).
bool is_unicode_whitespace(char32_t cp);

// Removes Unicode white space from both ends. `text` must be valid UTF-8;
// invalid bytes are kept as they are.
std::string strip_unicode_whitespace(std::string_view text);

// A character that prints: not a control, format, private-use, surrogate or
// unassigned character, and not a separator other than the blank U+0020.
bool is_printable(char32_t cp);

// The general category of a character in the three groups letter spacing
// tells apart: capital letters (Lu, Lt), small letters (Ll), decimal digits
// (Nd); everything else is Other.
enum class CharGroup { Capital, Small, Digit, Other };
CharGroup char_group(char32_t cp);

// The text written as a quoted literal: between single quotes, or between
// double quotes when it holds a single quote and no double quote; the
// backslash and the chosen quote escaped; characters that do not print as
// \n \t \r or \xhh, \uhhhh, \Uhhhhhhhh (lower-case hex, shortest that fits).
std::string quoted_literal(std::string_view utf8_text);

}  // namespace util
