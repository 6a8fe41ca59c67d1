// The temporary world of one app_test process (see test_main.cpp).
#pragma once

#include <filesystem>
#include <string>

namespace app_test {

// The temporary folder holding home/, data/ and resources/.
const std::filesystem::path& temp_root();

// Writes `text` as the resource default configuration.
void write_resource_config(const std::string& text);

// The shipped resource default configuration (resources/config.json).
std::string shipped_resource_config();

// Removes the user's settings folder, so the next load is a first run.
void clear_user_settings();

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);

}  // namespace app_test
