// Choosing the folder of glyph sheets: POST /api/svg-folder with a typed
// path, POST /api/svg-folder-dialog through the native folder picker. The
// English and Russian sheets are found under any letter case and their
// paths, with the folder, stored in the configuration.
#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "font_app/app/config_store.h"
#include "font_app/app/error_kind.h"

namespace app {

class ServiceLifetime;

inline constexpr std::string_view kPickerPrompt =
    "Выберите папку с en.svg/eng.svg и/или ru.svg/rus.svg";
inline constexpr std::string_view kPickerAppleScript =
    "POSIX path of (choose folder with prompt \"Выберите папку с en.svg/eng.svg и/или "
    "ru.svg/rus.svg\")";
inline constexpr std::string_view kOsascript = "/usr/bin/osascript";
inline constexpr std::chrono::seconds kDefaultPickerTimeout{120};

// The failure of the folder check; both of its messages share this kind.
struct FolderCheckError : KindedError {
  explicit FolderCheckError(const std::string& message)
      : KindedError("FolderCheckError", message) {}
};

// The path of the first candidate that names, in any letter case, a regular
// file of `folder` (links followed): the folder joined with the entry's own
// name as listed. Where two entries differ only in case, the later one in
// the listing counts. Absent when none does or the folder cannot be listed.
std::optional<std::string> _find_case_insensitive(const std::string& folder,
                                                  const std::vector<std::string>& candidates);

// Makes `folder` absolute (against the working directory) and normalised,
// finds the sheets in it (en.svg, eng.svg; ru.svg, rus.svg) and sets svg_en
// and/or svg_ru and svg_dir in `config`, which it returns. Throws
// FolderCheckError, leaving `config` alone, when the path is not a folder or
// holds neither sheet.
Config& configure_svg_folder(Config& config, const std::string& folder);

// The picker program with its arguments: /usr/bin/osascript with the
// AppleScript where it exists; otherwise the program named by
// KESTRELLE_FOLDER_PICKER, or kestrelle-folder-picker beside the service's
// executable, each given the prompt.
std::vector<std::string> folder_picker_command();

// 120 seconds, or KESTRELLE_PICKER_TIMEOUT_SECONDS when that holds a number
// of seconds above 0.
std::chrono::milliseconds folder_picker_timeout();

// `lifetime` lets a picker that is still open be closed when the server stops.
class EditorSession;
void register_folder_routes(httplib::Server& server, std::shared_ptr<EditorSession> session);

}  // namespace app
