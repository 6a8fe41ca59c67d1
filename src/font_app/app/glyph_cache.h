// The glyph cache: one process-wide slot holding the last loaded glyph
// collection together with the key it was loaded under, so that the sheets
// are parsed again only when their paths or modification times change.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "font_app/svg_parser/glyph.h"
#include "font_app/svg_parser/load.h"

namespace app {

// A sheet path from the configuration as a file path: an absolute path comes
// back unchanged; a relative one is joined to RESOURCE_DIR and normalised
// lexically (no links resolved, no tilde expanded).
std::string resolve_svg_path(const std::string& path);

// The file system's last-modified time of `path` in seconds, sub-second part
// included, or 0 when nothing exists there (links are followed).
double modification_time(const std::string& path);

// What a collection was loaded under: both resolved sheet paths, their
// modification times and the baseline corrections applied. Equal only when
// all are equal.
struct GlyphCacheKey {
  std::string en_path;
  std::string ru_path;
  double en_mtime = 0.0;
  double ru_mtime = 0.0;
  std::string corrections;  // the stored "baseline_corrections" as JSON text
  bool operator==(const GlyphCacheKey&) const = default;
};

// The sheet paths of `config` ("svg_en", default "./svg/en.svg"; "svg_ru",
// default "./svg/ru.svg"), resolved, with their modification times taken
// now, and its baseline corrections. A sheet path that is not a text throws
// std::invalid_argument.
GlyphCacheKey sheet_key_for(const nlohmann::ordered_json& config);

using SharedGlyphs = std::shared_ptr<const svg_parser::GlyphCollection>;
using SharedSheets = std::shared_ptr<const svg_parser::LoadedSheets>;

// Both sheets of `config` as read, with their rows, through the same cache
// as get_glyphs (whose collection is this one's `glyphs`).
SharedSheets get_sheets(const nlohmann::ordered_json& config);

// The collection of both sheets of `config`, English first, through the
// cache: the sheets are loaded (load_glyphs) only when the slot is empty or
// holds another key. The cache lock is held from reading the slot to taking
// the collection out, so concurrent requests for unchanged sheets parse them
// once. The collection is shared and must only be read.
SharedGlyphs get_glyphs(const nlohmann::ordered_json& config);

// The flag that makes a sheet being read for the cache give up
// (svg_parser::ReadStopped passes out of get_glyphs and get_sheets, and the
// slot keeps its former content). A service sets it when it begins to stop
// and clears it when it is made.
std::atomic<bool>& sheet_reading_stop();

// Empties the slot (under the cache lock).
void clear_glyph_cache();

// How many times the cache has loaded the sheets since the process started.
std::uint64_t glyph_cache_load_count();

}  // namespace app
