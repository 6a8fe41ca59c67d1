#include "font_app/settings/config_text.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace settings {

using json = nlohmann::ordered_json;

namespace {

// Builds the value bottom-up: a map or list is complete before it is moved
// into its parent, and each open map keeps an index of its keys, so a member
// is added in constant time (ordered_json's own parser looks every key up
// in a vector, which is quadratic in the number of members).
class LinearBuilder : public nlohmann::json_sax<json> {
 public:
  bool null() override { return add(json(nullptr)); }
  bool boolean(bool v) override { return add(json(v)); }
  bool number_integer(number_integer_t v) override { return add(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return add(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return add(json(v)); }
  bool string(string_t& v) override { return add(json(std::move(v))); }
  bool binary(binary_t& v) override { return add(json::binary(std::move(v))); }

  bool start_object(std::size_t) override {
    open_.push_back(Open{json::object(), {}, {}});
    return true;
  }
  bool key(string_t& k) override {
    open_.back().key = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    open_.push_back(Open{json::array(), {}, {}});
    return true;
  }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // Thrown as the library's own parser throws it.
    if (auto* e = dynamic_cast<const nlohmann::json::parse_error*>(&ex)) throw *e;
    if (auto* e = dynamic_cast<const nlohmann::json::out_of_range*>(&ex)) throw *e;
    throw nlohmann::json::other_error::create(501, ex.what(), nullptr);
  }

  json result() { return std::move(root_); }

 private:
  struct Open {
    json value;
    std::unordered_map<std::string, std::size_t> index;  // maps only
    std::string key;
  };

  bool add(json v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Open& o = open_.back();
    if (o.value.is_array()) {
      o.value.get_ref<json::array_t&>().push_back(std::move(v));
      return true;
    }
    auto& members = o.value.get_ref<json::object_t&>();
    auto [it, added] = o.index.try_emplace(o.key, members.size());
    if (added)
      members.emplace_back(std::move(o.key), std::move(v));
    else
      (members.begin() + static_cast<std::ptrdiff_t>(it->second))->second = std::move(v);
    return true;
  }

  bool close() {
    json done = std::move(open_.back().value);
    open_.pop_back();
    return add(std::move(done));
  }

  std::vector<Open> open_;
  json root_;
};

}  // namespace

json parse_config_text(std::string_view text) {
  LinearBuilder builder;
  json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true,
                  false);
  return builder.result();
}

std::string config_file_text(const json& cfg) {
  return cfg.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
}

}  // namespace settings
