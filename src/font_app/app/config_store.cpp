#include "font_app/app/config_store.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <fmt/core.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "font_app/app/log.h"
#include "font_app/app/paths.h"
#include "font_app/settings/config_text.h"
#include "font_app/settings/schema.h"
#include "util/atomic_file.h"
#include "util/regular_file.h"
#include "util/utf8.h"

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A failure to read or parse a configuration file; what() is the reason.
struct UnreadableConfig : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string read_whole_file(const fs::path& path) {
  try {
    return util::read_regular_file(path);
  } catch (const util::FileReadError& e) {
    throw UnreadableConfig(e.what());
  }
}

// The JSON object a configuration file holds. A leading byte-order mark is
// skipped. Throws UnreadableConfig with the reason otherwise.
Config parse_config_file(const fs::path& path, std::string* text_read = nullptr) {
  std::string text = read_whole_file(path);
  std::string_view body = text;
  if (body.substr(0, kUtf8Bom.size()) == kUtf8Bom) body.remove_prefix(kUtf8Bom.size());
  if (!util::is_valid_utf8(body)) throw UnreadableConfig("not valid UTF-8");
  Config cfg;
  try {
    cfg = settings::parse_config_text(body);
  } catch (const nlohmann::json::exception& e) {
    throw UnreadableConfig(e.what());
  }
  if (!cfg.is_object()) throw UnreadableConfig("its top level is not a JSON object");
  if (text_read) *text_read = std::move(text);
  return cfg;
}

// The process id in the name of one of this store's temporary files beside
// `target_name`, or 0 when `name` is not one.
pid_t temp_file_owner(std::string_view name, std::string_view target_name) {
  const std::string prefix = fmt::format(".{}{}", target_name, util::kTempInfix);
  if (name.substr(0, prefix.size()) != prefix) return 0;
  std::string_view rest = name.substr(prefix.size());
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return 0;
  const std::string_view pid_text = rest.substr(0, dash);
  const std::string_view counter_text = rest.substr(dash + 1);
  auto all_digits = [](std::string_view t) {
    return !t.empty() && t.size() <= 10 &&
           std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!all_digits(pid_text) || !all_digits(counter_text)) return 0;
  const long long pid = std::stoll(std::string(pid_text));
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return 0;
  return static_cast<pid_t>(pid);
}

std::string timestamp_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return buf;
}

// Moves a user configuration file that cannot be read aside, so that the
// defaults can take its place without destroying the user's settings.
void back_up_damaged_user_file(const std::string& reason) {
  const fs::path& path = USER_CONFIG_PATH();
  const std::string stem = path.string() + ".damaged-" + timestamp_now();
  fs::path backup = stem;
  std::error_code ec;
  for (int n = 2; fs::exists(fs::symlink_status(backup, ec)); ++n)
    backup = fmt::format("{}-{}", stem, n);
  if (::rename(path.c_str(), backup.c_str()) != 0) {
    throw std::system_error(
        errno, std::generic_category(),
        fmt::format("the settings file {} cannot be read ({}) and could not be moved aside to {}",
                    path.string(), reason, backup.string()));
  }
  log_line(fmt::format(
      "Settings file {} could not be read ({}); kept it as {} and started from the defaults",
      path.string(), reason, backup.string()));
}

// The user's map, or an empty map after moving a damaged file aside;
// `text_read` receives the file's bytes when it could be read.
Config read_user_config_or_back_up(std::string& text_read) {
  try {
    return parse_config_file(USER_CONFIG_PATH(), &text_read);
  } catch (const UnreadableConfig& e) {
    back_up_damaged_user_file(e.what());
    return Config::object();
  }
}

void write_user_config(const Config& cfg) {
  util::write_file_atomically(USER_CONFIG_PATH(), config_file_text(cfg));
}

void set_keeping_place(Config& cfg, const char* key, Config value) {
  cfg[key] = std::move(value);  // ordered: an existing member keeps its place
}

bool contains_leak_pattern(const std::string& value) {
  std::string lower = value;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower.find("/ai_code/fonts/vantor") != std::string::npos ||
         lower.find("/apptranslocation/") != std::string::npos;
}

}  // namespace

Config _deep_merge(const Config& base, const Config& override) {
  Config out = base;
  if (!out.is_object() || !override.is_object()) {
    for (const auto& [key, value] : override.items()) out[key] = value;
    return out;
  }
  // An index of the copy's keys keeps the merge linear in the size of both
  // maps (ordered_json finds a key by walking its members).
  auto& members = out.get_ref<Config::object_t&>();
  std::unordered_map<std::string, std::size_t> index;
  index.reserve(members.size());
  for (std::size_t i = 0; i < members.size(); ++i)
    index.emplace((members.begin() + static_cast<std::ptrdiff_t>(i))->first, i);
  for (const auto& [key, value] : override.get_ref<const Config::object_t&>()) {
    auto it = index.find(key);
    if (it == index.end()) {
      index.emplace(key, members.size());
      members.emplace_back(key, value);
      continue;
    }
    Config& mine = (members.begin() + static_cast<std::ptrdiff_t>(it->second))->second;
    if (value.is_object() && mine.is_object())
      mine = _deep_merge(mine, value);
    else
      mine = value;
  }
  return out;
}

Config _resource_default_config() {
  const fs::path& path = RESOURCE_CONFIG_PATH();
  Config cfg;
  try {
    cfg = parse_config_file(path);
  } catch (const UnreadableConfig& e) {
    throw std::runtime_error(
        fmt::format("cannot read the default configuration {}: {}", path.string(), e.what()));
  }
  set_keeping_place(cfg, "version", std::string(APP_VERSION));
  set_keeping_place(cfg, "output_dir", (APP_SUPPORT_DIR() / "output").string());
  return cfg;
}

Config& _sanitize_leaked_paths(Config& cfg) {
  // Each is replaced by its default.
  for (const char* key : {"svg_en", "svg_ru", "svg_dir"}) {
    auto it = cfg.find(key);
    if (it == cfg.end() || !it->is_string()) continue;
    const auto& value = it->get_ref<const std::string&>();
    if (!value.empty() && contains_leak_pattern(value)) *it = settings::default_text(key);
  }
  return cfg;
}

std::size_t remove_stale_temporary_files() {
  const fs::path& folder = APP_SUPPORT_DIR();
  const std::string target = USER_CONFIG_PATH().filename().string();
  std::size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;  // no folder yet: nothing to clear
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    const pid_t owner = temp_file_owner(name, target);
    if (owner == 0 || owner == getpid()) continue;
    // Only plain files: never a link, a folder or anything else by that name.
    std::error_code type_ec;
    if (!fs::is_regular_file(it->symlink_status(type_ec)) || type_ec) continue;
    // A process that runs (or one of another user's) may still rename it.
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    if (::unlink(it->path().c_str()) == 0) {
      ++removed;
      log_line(fmt::format("Removed {}, left behind by a process that no longer runs",
                           it->path().string()));
    }
  }
  return removed;
}

namespace {
std::once_flag stale_files_once;
}  // namespace

void remove_stale_temporary_files_once() {
  std::call_once(stale_files_once, [] { remove_stale_temporary_files(); });
}

void ensure_user_config() {
  remove_stale_temporary_files_once();
  fs::create_directories(APP_SUPPORT_DIR());
  // The defaults come first: when they cannot be read, the user's file stays
  // exactly as it was.
  Config defaults = _resource_default_config();
  if (!fs::exists(fs::symlink_status(USER_CONFIG_PATH()))) {
    write_user_config(defaults);
    return;
  }
  std::string text_read;
  Config user = read_user_config_or_back_up(text_read);
  // Files written before the scale basis existed scaled the tallest glyph to
  // the cap height; they keep doing so, whatever the defaults now say, so a
  // project's fonts do not change size. A damaged file starts afresh.
  if (!text_read.empty() && defaults.contains("scale_basis") && !user.contains("scale_basis"))
    user["scale_basis"] = "tallest";
  Config merged = _deep_merge(defaults, user);
  // A file that already holds exactly the merged text is left alone: no
  // write, no fsync, on the many loads that change nothing.
  std::string text = config_file_text(_sanitize_leaked_paths(merged));
  if (text == text_read) return;
  // A file changed by hand since it was read here is not overwritten with
  // the older content: the next load merges the new one.
  try {
    if (!text_read.empty() && util::read_regular_file(USER_CONFIG_PATH()) != text_read) return;
  } catch (const util::FileReadError&) {
  }
  util::write_file_atomically(USER_CONFIG_PATH(), text);
}

Config load_config() {
  ensure_user_config();
  // Only a change from outside between the write above and this read gets
  // past the first try, and most often it is an editor caught writing the
  // file (emptied, then filled): a few short waits let such a write finish
  // before the file counts as damaged and is replaced.
  constexpr int kRereads = 4;
  constexpr auto kRereadWait = std::chrono::milliseconds(25);
  for (int attempt = 0; attempt < kRereads; ++attempt) {
    try {
      return parse_config_file(USER_CONFIG_PATH());
    } catch (const UnreadableConfig&) {
      std::this_thread::sleep_for(kRereadWait);
    }
  }
  try {
    return parse_config_file(USER_CONFIG_PATH());
  } catch (const UnreadableConfig& e) {
    Config defaults = _resource_default_config();
    _sanitize_leaked_paths(defaults);
    if (fs::exists(fs::symlink_status(USER_CONFIG_PATH()))) back_up_damaged_user_file(e.what());
    write_user_config(defaults);
    return defaults;
  }
}

void save_config(const Config& cfg) {
  if (!cfg.is_object()) throw std::invalid_argument("the configuration must be a JSON object");
  ensure_user_config();
  write_user_config(cfg);
}

std::string config_file_text(const Config& cfg) {
  return settings::config_file_text(cfg);
}

Config peek_config() {
  Config defaults = _resource_default_config();
  Config user = Config::object();
  try {
    Config parsed = parse_config_file(USER_CONFIG_PATH());
    user = std::move(parsed);
  } catch (const UnreadableConfig&) {
    // no user file yet, or none that can be read: the defaults alone
  }
  Config merged = _deep_merge(defaults, user);
  return _sanitize_leaked_paths(merged);
}

namespace {
// How many SettingsStore locks this thread holds (the lock is recursive).
thread_local int t_settings_locks = 0;

// Counts the lock for settings_lock_held_here while it is held.
struct HeldMark {
  HeldMark() { ++t_settings_locks; }
  ~HeldMark() { --t_settings_locks; }
};
}  // namespace

bool settings_lock_held_here() {
  return t_settings_locks > 0;
}

Config SettingsStore::load() {
  std::lock_guard lock(mutex_);
  HeldMark mark;
  return load_config();
}

void SettingsStore::save(const Config& cfg) {
  {
    std::lock_guard lock(mutex_);
    HeldMark mark;
    save_config(cfg);
  }
  notify_saved();
}

void SettingsStore::on_saved(std::function<void()> listener) {
  std::lock_guard lock(listener_mutex_);
  listener_ = std::move(listener);
}

void SettingsStore::notify_saved() {
  std::function<void()> listener;
  {
    std::lock_guard lock(listener_mutex_);
    listener = listener_;
  }
  if (listener) listener();
}

SettingsStore::Transaction::Transaction(SettingsStore& store) : store_(store), lock_(store.mutex_) {
  ++t_settings_locks;
  try {
    config_ = load_config();
  } catch (...) {
    --t_settings_locks;
    throw;
  }
}

SettingsStore::Transaction::~Transaction() {
  --t_settings_locks;
  lock_.unlock();
  if (saved_) store_.notify_saved();
}

void SettingsStore::Transaction::save() {
  save_config(config_);
  saved_ = true;
}

}  // namespace app
