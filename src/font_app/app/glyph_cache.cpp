/*
 * Turns a configuration into a cache key and reparses the sheets only when that key differs from
 * the slot's. Each lookup resolves both paths and stats both files first, then takes the lock to
 * compare, load if needed and hand out the shared snapshot. A load that throws leaves key and data
 * as they were.
 */
#include "font_app/app/glyph_cache.h"

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "font_app/app/config_store.h"
#include "font_app/app/log.h"
#include "font_app/app/paths.h"
#include "font_app/settings/baseline_corrections.h"
#include "font_app/settings/schema.h"
#include "font_app/svg_parser/load.h"

namespace app {

namespace fs = std::filesystem;

namespace {

std::string sheet_path_setting(const nlohmann::ordered_json& config, const char* key) {
  auto it = config.find(key);
  if (it == config.end()) return settings::default_text(key);
  if (!it->is_string())
    throw std::invalid_argument(std::string(key) + " must be a text, not " + it->dump());
  return it->get<std::string>();
}

}  // namespace

std::string resolve_svg_path(const std::string& path) {
  fs::path p(path);
  if (p.is_absolute()) return path;
  // With a resource folder of /r, "./svg/en.svg" becomes "/r/svg/en.svg".
  return (RESOURCE_DIR() / p).lexically_normal().string();
}

double modification_time(const std::string& path) {
  struct stat st {};
  // A missing file still gives a usable key; once the file appears, its time differs from 0 and
  // forces a reload.
  if (::stat(path.c_str(), &st) != 0) return 0.0;
  return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
}

GlyphCacheKey sheet_key_for(const nlohmann::ordered_json& config) {
  GlyphCacheKey key;
  key.en_path = resolve_svg_path(sheet_path_setting(config, "svg_en"));
  key.ru_path = resolve_svg_path(sheet_path_setting(config, "svg_ru"));
  key.en_mtime = modification_time(key.en_path);
  key.ru_mtime = modification_time(key.ru_path);
  // Without the setting the text stays empty, which differs from a stored "{}", so adding even an
  // empty map reloads.
  if (auto it = config.find("baseline_corrections"); it != config.end())
    key.corrections = it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return key;
}

SharedGlyphs GlyphCache::glyphs(const nlohmann::ordered_json& config) {
  SharedSheets sheets = this->sheets(config);
  // Shares ownership of the whole LoadedSheets while pointing at its member, so the glyphs keep
  // their sheets alive.
  return SharedGlyphs(sheets, &sheets->glyphs);
}

SharedSheets GlyphCache::sheets(const nlohmann::ordered_json& config) {
  if (settings_lock_held_here())
    throw std::logic_error("the sheets must not be loaded while the settings are locked");
  // Times are taken before parsing: a file saved during the load no longer matches this key, and
  // the next request reads it again.
  GlyphCacheKey key = sheet_key_for(config);
  std::lock_guard lock(mutex_);
  if (!key_ || !(*key_ == key)) {
    // Loaded before anything in the slot changes: when loading fails, the
    // slot keeps its former content.
    auto loaded = std::make_shared<const svg_parser::LoadedSheets>(svg_parser::load_sheets(
        key.en_path, key.ru_path, settings::baseline_corrections_from_config(config),
        [](const svg_parser::SheetMessage& m) {
          if (m.kind == svg_parser::SheetMessage::kSheetFailed)
            log_line(svg_parser::message_line(m));
        },
        svg_parser::ReadOptions{svg_parser::ReadLimits{}, &stop_}));
    ++load_count_;
    key_ = std::move(key);
    data_ = std::move(loaded);
  }
  return data_;
}

void GlyphCache::clear() {
  // Waits for a load in progress, since sheets() holds this lock throughout.
  std::lock_guard lock(mutex_);
  key_.reset();
  data_.reset();
}

}  // namespace app
