#include "font_app/app/page_template.h"

#include <fmt/core.h>

#include <stdexcept>

#include "util/number_format.h"
#include "util/regular_file.h"

namespace app {

namespace {

// Deeper values are shown as their JSON text, which keeps the recursion short.
constexpr int kMaxTemplateDepth = 64;

kainjow::mustache::data convert(const nlohmann::ordered_json& value, int depth) {
  using kainjow::mustache::data;
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      if (depth >= kMaxTemplateDepth) return data(value.dump());
      data out(data::type::object);
      for (const auto& [k, v] : value.items()) out.set(k, convert(v, depth + 1));
      return out;
    }
    case nlohmann::json::value_t::array: {
      if (depth >= kMaxTemplateDepth) return data(value.dump());
      data out(data::type::list);
      for (const auto& v : value) out.push_back(convert(v, depth + 1));
      return out;
    }
    case nlohmann::json::value_t::string:
      return data(value.get<std::string>());
    case nlohmann::json::value_t::boolean:
      return data(value.get<bool>());
    case nlohmann::json::value_t::number_float:
      return data(util::format_shortest(value.get<double>()));
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return data(value.dump());
    default:
      return data(std::string());
  }
}

}  // namespace

kainjow::mustache::data to_template_data(const nlohmann::ordered_json& value) {
  return convert(value, 0);
}

std::string render_template_file(const std::filesystem::path& path,
                                 const kainjow::mustache::data& data) {
  std::string text;
  try {
    text = util::read_regular_file(path);
  } catch (const util::FileReadError& e) {
    throw std::runtime_error(
        fmt::format("cannot read the page template {}: {}", path.string(), e.what()));
  }
  kainjow::mustache::mustache tmpl(text);
  if (!tmpl.is_valid())
    throw std::runtime_error(
        fmt::format("page template {}: {}", path.string(), tmpl.error_message()));
  std::string out = tmpl.render(data);
  if (!tmpl.is_valid())
    throw std::runtime_error(
        fmt::format("page template {}: {}", path.string(), tmpl.error_message()));
  return out;
}

}  // namespace app
