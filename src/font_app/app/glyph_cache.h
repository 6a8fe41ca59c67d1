// The glyph cache: one slot holding the last loaded glyph collection
// together with the key it was loaded under, so that the sheets are parsed
// again only when their paths or modification times change.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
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

// The last loaded sheets with the key they were loaded under. Readers get an
// immutable snapshot: a reload puts a new collection in the slot and never
// changes one that was handed out, so a reader keeps its snapshot alive for
// as long as it holds the pointer.
class GlyphCache {
 public:
  // Both sheets of `config` as read, with their rows: loaded (load_sheets)
  // only when the slot is empty or holds another key. The cache lock is held
  // from reading the slot to taking the snapshot out, so concurrent requests
  // for unchanged sheets parse them once. Must not be called while this
  // thread holds the settings lock (throws std::logic_error): loading the
  // sheets can take long, and the settings lock is never taken after this one.
  SharedSheets sheets(const nlohmann::ordered_json& config);

  // The collection of both sheets, English first (the `glyphs` of sheets()).
  SharedGlyphs glyphs(const nlohmann::ordered_json& config);

  // Empties the slot: the next request reads the sheets anew.
  void clear();

  // Makes a read under way, and every later one, give up:
  // svg_parser::ReadStopped passes out of sheets() and glyphs(), and the
  // slot keeps its former content. For a service that begins to stop.
  void stop_reading() { stop_.store(true); }

  // How many times this cache has loaded the sheets.
  std::uint64_t load_count() const { return load_count_.load(); }

 private:
  std::mutex mutex_;
  // Both empty, or both set: key and collection are replaced together.
  std::optional<GlyphCacheKey> key_;
  SharedSheets data_;
  std::atomic<std::uint64_t> load_count_{0};
  std::atomic<bool> stop_{false};
};

}  // namespace app
