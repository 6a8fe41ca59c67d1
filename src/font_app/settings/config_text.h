// The configuration file's text: reading it into a map that keeps member
// order, and writing it in the file form. Both take time linear in the
// text's size, whatever the number of members of one map.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace settings {

// Parses JSON text into an order-keeping value. Of members with the same key
// in one map the last value wins, in the first one's place (as
// nlohmann::ordered_json::parse does). Throws nlohmann::json::parse_error.
nlohmann::ordered_json parse_config_text(std::string_view text);

// The file form: two blanks of indentation, members in map order, non-ASCII
// characters unescaped, "{}" for an empty map, no final line break.
std::string config_file_text(const nlohmann::ordered_json& cfg);

}  // namespace settings
