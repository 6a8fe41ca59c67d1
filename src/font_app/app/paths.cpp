#include "font_app/app/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace app {

namespace fs = std::filesystem;

namespace {

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

fs::path home_dir() {
  std::string home = env_or_empty("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

fs::path compute_base_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return fs::current_path().lexically_normal();
  return exe.parent_path();
}

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return a.lexically_normal() == b.lexically_normal();
}

fs::path compute_resource_dir() {
  std::string over = env_or_empty("KESTRELLE_RESOURCE_DIR");
  if (!over.empty()) return fs::absolute(over).lexically_normal();
  const fs::path& base = BASE_DIR();
  if (same_folder(base, KESTRELLE_INSTALL_BIN_DIR)) return KESTRELLE_INSTALL_RESOURCE_DIR;
  // An installed tree that was moved elsewhere: bin/ next to share/kestrelle/.
  std::error_code ec;
  fs::path relocated = (base / ".." / KESTRELLE_DATA_SUBDIR).lexically_normal();
  if (fs::is_regular_file(relocated / "config.json", ec)) return relocated;
  return KESTRELLE_SOURCE_RESOURCE_DIR;
}

fs::path compute_app_support_dir() {
#ifdef __APPLE__
  return home_dir() / "Library" / "Application Support" / std::string(APP_TITLE);
#else
  // The XDG rules ignore a relative XDG_DATA_HOME.
  fs::path data_home = env_or_empty("XDG_DATA_HOME");
  if (data_home.empty() || !data_home.is_absolute()) data_home = home_dir() / ".local" / "share";
  return data_home / std::string(APP_TITLE);
#endif
}

}  // namespace

const fs::path& BASE_DIR() {
  static const fs::path p = compute_base_dir();
  return p;
}

const fs::path& RESOURCE_DIR() {
  static const fs::path p = compute_resource_dir();
  return p;
}

const fs::path& APP_SUPPORT_DIR() {
  static const fs::path p = compute_app_support_dir();
  return p;
}

const fs::path& USER_CONFIG_PATH() {
  static const fs::path p = APP_SUPPORT_DIR() / "config.json";
  return p;
}

const fs::path& RESOURCE_CONFIG_PATH() {
  static const fs::path p = RESOURCE_DIR() / "config.json";
  return p;
}

}  // namespace app
