// The stable names of why the folder picker gave no folder (the `detail_code`
// of folder_dialog_failed and folder_choice_failed replies). A page words
// them in its own language; the picker's own English text stays in `detail`.
#pragma once

#include <string_view>

namespace app::folder_code {

// No screen to show the dialog on (no display, or one that cannot be
// reached, as on a server or over ssh without X forwarding).
inline constexpr std::string_view kPickerNoDisplay = "folder_picker_no_display";
// The folder chosen in the dialog is not on this computer's file system.
inline constexpr std::string_view kPickerNotLocal = "folder_picker_not_local";
// The picker program could not be started.
inline constexpr std::string_view kPickerNotStarted = "folder_picker_not_started";
// The dialog stayed open longer than the service waits.
inline constexpr std::string_view kPickerTimedOut = "folder_picker_timed_out";

}  // namespace app::folder_code
