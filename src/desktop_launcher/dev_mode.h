// Whether the desktop app runs in development mode.
#pragma once

#include <optional>
#include <string_view>

namespace desktop_launcher {

// Development mode is on with the --dev switch. Without it, QV_FONT_DEV turns
// it on when its value, lower-cased, is exactly "true", "1" or "yes"; blanks
// are not trimmed, and an absent variable (nullopt) counts as empty text.
bool decide_dev_mode(bool dev_switch, std::optional<std::string_view> qv_font_dev);

// The same decision with the variable read from the process environment.
bool decide_dev_mode_from_env(bool dev_switch);

}  // namespace desktop_launcher
