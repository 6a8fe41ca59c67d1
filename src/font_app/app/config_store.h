// The configuration store: the user configuration file under APP_SUPPORT_DIR,
// merged over the resource default configuration on every load.
//
// Every write goes to a temporary file in the same folder that is then renamed
// over the old one, so no reader ever sees half a file. A user file that
// cannot be read as a JSON object is first moved aside as a timestamped backup
// (one log line names it) and only then replaced by the defaults. All reads and
// writes of the file happen under one process-wide lock; a request that loads,
// changes and saves the configuration keeps that lock from its load to its
// save (ConfigTransaction), so overlapping changes never lose each other.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace app {

// A JSON object that keeps member order.
using Config = nlohmann::ordered_json;

// A new map: `base` with `override` merged in. Maps merge key by key (a
// replaced member keeps its place, a new one goes last); everything else,
// null included, replaces whole. Neither input changes.
Config _deep_merge(const Config& base, const Config& override);

// The resource default configuration, read afresh, with "version" set to
// APP_VERSION and "output_dir" to APP_SUPPORT_DIR/output. Throws when the file
// is missing, unreadable, not JSON or not an object.
Config _resource_default_config();

// Replaces svg_en, svg_ru and svg_dir values that point into a folder valid on
// one machine only (a fixed development folder, or a macOS translocation
// folder) by the shipped defaults. Changes `cfg` in place and returns it.
Config& _sanitize_leaked_paths(Config& cfg);

// Creates APP_SUPPORT_DIR and writes the user configuration file: the
// resource defaults as they are on a first run, otherwise the user's values
// merged over the defaults and sanitised.
void ensure_user_config();

// Removes the temporary files that writes of the user configuration file
// leave when their process dies before renaming them
// (".config.json.tmp-{pid}-{n}" in APP_SUPPORT_DIR), where process {pid} no
// longer runs. Nothing else is touched: only plain files of that exact
// pattern in that folder. Each removal is logged. Returns how many went.
std::size_t remove_stale_temporary_files();

// remove_stale_temporary_files() once per process: at the service's start,
// and on the store's first use in any case.
void remove_stale_temporary_files_once();

// Ensures, then returns the user configuration file's content. The file
// operations take no lock of their own: the service reaches them through its
// SettingsStore, which serialises them.
Config load_config();

// Ensures, then writes `cfg` (an object) unaltered to the user configuration file.
void save_config(const Config& cfg);

// The file form: two blanks of indentation, members in map order,
// non-ASCII characters unescaped, "{}" for an empty map, no final line break.
std::string config_file_text(const Config& cfg);

// The configuration as the next load would return it (the user's file merged
// over the resource defaults, sanitised), read without writing anything.
// Files are replaced whole by renaming, so this needs no lock.
Config peek_config();

// True while this thread holds a SettingsStore's lock. Work that must not
// run under that lock (loading the sheets) checks it.
bool settings_lock_held_here();

// The service's settings: every load and save of the user configuration file
// goes through here, under one lock. A change loads, changes and saves under
// that lock (Transaction), so overlapping changes never lose each other.
// Nothing slow runs under the lock: a transaction only changes the map, and
// the glyph cache refuses to load sheets on a thread that holds it, so the
// store's lock is never taken before the cache's.
class SettingsStore {
 public:
  Config load();
  void save(const Config& cfg);

  // `listener` is called after every successful save, on the saving thread,
  // once the lock is released. One listener; null removes it.
  void on_saved(std::function<void()> listener);

  // One load-change-save under the lock:
  //   SettingsStore::Transaction tx(store);  // locks and loads
  //   tx.config()["upm"] = 1000;
  //   tx.save();                              // saves, still locked
  // The lock is released when the transaction goes out of scope.
  class Transaction {
   public:
    explicit Transaction(SettingsStore& store);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Config& config() { return config_; }
    void save();

   private:
    SettingsStore& store_;
    std::unique_lock<std::recursive_mutex> lock_;
    Config config_;
    bool saved_ = false;
  };

 private:
  friend class Transaction;
  void notify_saved();

  std::recursive_mutex mutex_;
  std::mutex listener_mutex_;
  std::function<void()> listener_;
};

}  // namespace app
