#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "font_app/app/paths.h"
#include "test_env.h"

namespace fs = std::filesystem;

namespace app_test {

namespace {
fs::path g_root;
}

const fs::path& temp_root() {
  return g_root;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

void write_resource_config(const std::string& text) {
  write_file(g_root / "resources" / "config.json", text);
}

std::string shipped_resource_config() {
  return read_file(fs::path(KESTRELLE_TEST_SOURCE_DIR) / "resources" / "config.json");
}

void clear_user_settings() {
  fs::remove_all(app::APP_SUPPORT_DIR());
}

}  // namespace app_test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  char tmpl[] = "/tmp/kestrelle-app-test-XXXXXX";
  if (!mkdtemp(tmpl)) return 2;
  app_test::g_root = tmpl;
  fs::create_directories(app_test::g_root / "home");
  fs::create_directories(app_test::g_root / "resources");
  setenv("HOME", (app_test::g_root / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (app_test::g_root / "data").c_str(), 1);
  setenv("KESTRELLE_RESOURCE_DIR", (app_test::g_root / "resources").c_str(), 1);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  fs::remove_all(app_test::g_root, ec);
  return rc;
}
