// The service's fixed names and the folders it works with. The folders are
// worked out once, at first use, from the running executable and the
// environment; nothing is created on disk here.
#pragma once

#include <filesystem>
#include <string_view>

namespace app {

inline constexpr std::string_view APP_TITLE = "Kestrelle Font Converter";
inline constexpr std::string_view APP_VERSION = "1.0.0";
// The product's web address, shown by the page.
inline constexpr std::string_view APP_SITE = "https://kestrelle.example.org";

// The folder that holds the running executable.
const std::filesystem::path& BASE_DIR();

// Where the shipped data lives (config.json, index.html, svg/):
// $KESTRELLE_RESOURCE_DIR when set; the installed data folder when the
// executable runs from its install prefix; otherwise resources/ of the source
// tree the build came from.
const std::filesystem::path& RESOURCE_DIR();

// The per-user folder for the settings and the output:
// $XDG_DATA_HOME/Kestrelle Font Converter ($XDG_DATA_HOME defaulting to
// ~/.local/share); on macOS ~/Library/Application Support/Kestrelle Font Converter.
const std::filesystem::path& APP_SUPPORT_DIR();

// APP_SUPPORT_DIR/config.json, the user configuration file.
const std::filesystem::path& USER_CONFIG_PATH();

// RESOURCE_DIR/config.json, the resource default configuration.
const std::filesystem::path& RESOURCE_CONFIG_PATH();

}  // namespace app
