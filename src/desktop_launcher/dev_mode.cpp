#include "desktop_launcher/dev_mode.h"

#include <cstdlib>
#include <string>

namespace desktop_launcher {

bool decide_dev_mode(bool dev_switch, std::optional<std::string_view> qv_font_dev) {
  if (dev_switch) return true;
  std::string value(qv_font_dev.value_or(""));
  // ASCII lower-casing is enough: no non-ASCII character lower-cases to a
  // letter of "true" or "yes", so such a value is off either way.
  for (char& c : value) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return value == "true" || value == "1" || value == "yes";
}

bool decide_dev_mode_from_env(bool dev_switch) {
  const char* value = std::getenv("QV_FONT_DEV");
  return decide_dev_mode(dev_switch, value ? std::optional<std::string_view>(value) : std::nullopt);
}

}  // namespace desktop_launcher
