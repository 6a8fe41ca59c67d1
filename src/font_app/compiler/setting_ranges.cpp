#include "font_app/compiler/setting_ranges.h"

#include <fmt/format.h>

#include <cmath>

#include "util/number_format.h"

namespace font_builder {

const IntegerSetting* find_integer_setting(std::string_view key) {
  for (const auto& s : kIntegerSettings)
    if (s.key == key) return &s;
  return nullptr;
}

const TextSetting* find_text_setting(std::string_view key) {
  for (const auto& s : kTextSettings)
    if (s.key == key) return &s;
  return nullptr;
}

std::string integer_range_message(const IntegerSetting& setting, std::string_view value_text) {
  return fmt::format("{} must be a whole number from {} to {}, not {}", setting.key, setting.min,
                     setting.max, value_text);
}

std::string text_message(std::string_view key, const nlohmann::ordered_json& value) {
  return fmt::format("{} must be a text, not {}", key,
                     value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<std::string> whole_number_problem(const IntegerSetting& setting, std::int64_t value) {
  if (value >= setting.min && value <= setting.max) return std::nullopt;
  return integer_range_message(setting, std::to_string(value));
}

namespace {

// The stored value as the build run takes it: a finite number, rounded to a
// whole unit (space_width truncated toward zero).
std::optional<std::string> stored_integer_problem(const IntegerSetting& setting,
                                                  const nlohmann::ordered_json& value) {
  const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!value.is_number()) return integer_range_message(setting, text);
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(setting.max)) return integer_range_message(setting, text);
    return whole_number_problem(setting, static_cast<std::int64_t>(u));
  }
  if (value.is_number_integer()) return whole_number_problem(setting, value.get<std::int64_t>());
  const double d = value.get<double>();
  if (!std::isfinite(d)) return integer_range_message(setting, text);
  const double whole = setting.key == "space_width" ? std::trunc(d) : util::round_half_even(d);
  if (whole < static_cast<double>(setting.min) || whole > static_cast<double>(setting.max))
    return integer_range_message(setting, text);
  return std::nullopt;
}

}  // namespace

std::vector<SettingProblem> stored_setting_problems(const nlohmann::ordered_json& config) {
  std::vector<SettingProblem> problems;
  if (!config.is_object()) return problems;
  for (const auto& s : kTextSettings) {
    if (!s.text_required_by_build) continue;
    auto it = config.find(std::string(s.key));
    if (it != config.end() && !it->is_string())
      problems.push_back({std::string(s.key), text_message(s.key, *it), std::string(s.fallback)});
  }
  for (const auto& s : kIntegerSettings) {
    auto it = config.find(std::string(s.key));
    if (it == config.end()) continue;
    if (auto message = stored_integer_problem(s, *it))
      problems.push_back({std::string(s.key), std::move(*message), s.fallback});
  }
  return problems;
}

void check_stored_settings(const nlohmann::ordered_json& config) {
  std::string message;
  for (const auto& p : stored_setting_problems(config)) {
    if (!message.empty()) message += "; ";
    message += p.message;
  }
  if (!message.empty()) throw SettingsError(message);
}

}  // namespace font_builder
