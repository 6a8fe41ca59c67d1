// Where the compiler's lines go ("  Scale: ...", "  OTF skip 'x': ...",
// "  OTF saved: ..."): the caller prints them, keeps them or drops them.
// Nothing in the compiler prints.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace font_builder {

using LineSink = std::function<void(std::string_view line)>;

// Sends a line to `sink` when it has a target.
inline void emit(const LineSink& sink, std::string_view line) {
  if (sink) sink(line);
}

// A sink that appends each line to `into`.
inline LineSink collect_lines(std::vector<std::string>& into) {
  return [&into](std::string_view line) { into.emplace_back(line); };
}

}  // namespace font_builder
