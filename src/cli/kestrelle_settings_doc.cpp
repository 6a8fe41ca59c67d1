// Prints what the settings schema derives: the docs' settings reference
// ("reference") or the resource configuration file ("config").
#include <cstdio>
#include <cstring>
#include <string>

#include "font_app/settings/config_text.h"
#include "font_app/settings/schema.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "reference") == 0) {
    std::fputs(settings::settings_reference_markdown().c_str(), stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "config") == 0) {
    std::fputs(settings::config_file_text(settings::default_config()).c_str(), stdout);
    return 0;
  }
  std::fputs("usage: kestrelle-settings-doc reference|config\n", stderr);
  return 2;
}
