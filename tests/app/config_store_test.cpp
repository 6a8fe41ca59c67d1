/*
 * Pins how the settings store loads, merges, repairs and writes the user's config file. Tests on
 * the fixture start from an empty support folder and a small resource config, put a user file in
 * place or edit one, call load_config or save_config, and then compare the returned Config with
 * the text on disk. The file system carries the state between calls, so order matters: the first
 * load creates the user file, and a later load merges it over the defaults and sanitises it.
 * Results are often compared as dumped text, which makes key order part of what is checked.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "font_app/app/config_store.h"
#include "font_app/app/paths.h"
#include "test_env.h"

namespace fs = std::filesystem;
using app::Config;
using namespace app_test;

namespace {

// A small resource default configuration used by most tests.
const char* kDefaults = R"({
  "family_name": "Vantor",
  "upm": 1000,
  "svg_en": "./svg/en.svg",
  "glyph_transforms": {"B": {"x_shift": 2}},
  "output_dir": "../output/"
})";

// The value the store is expected to force into the defaults in place of the resource's own
// "../output/".
std::string output_dir() {
  return (app::APP_SUPPORT_DIR() / "output").string();
}

std::string user_file() {
  return read_file(app::USER_CONFIG_PATH());
}
// The folder has to be made first, because clear_user_settings leaves no support folder behind.
void set_user_file(const std::string& text) {
  fs::create_directories(app::APP_SUPPORT_DIR());
  write_file(app::USER_CONFIG_PATH(), text);
}

// Does not descend into subfolders, and throws if the support folder is missing. The user file
// itself is counted, so a size of 1 means no backup or temporary file lies beside it.
std::vector<fs::path> files_in_support_dir() {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(app::APP_SUPPORT_DIR())) out.push_back(e.path());
  return out;
}

class ConfigStore : public testing::Test {
 protected:
  // Runs before each fixture test. Tests that loop over several starting states call
  // clear_user_settings again themselves.
  void SetUp() override {
    clear_user_settings();
    write_resource_config(kDefaults);
  }
};

// Maps merge at every depth, while lists, scalars and null replace the whole value. For
// {"m":{"x":1,"y":2},"z":0} with {"m":{"y":5,"w":6}}, y becomes 5 in its old place, w is appended
// inside m, and z stays after m. A null from the second map is a value like others: it replaces m
// and does not delete the key.
TEST(DeepMerge, MapsMergeEverythingElseReplacesOrderKept) {
  struct Case {
    const char* base;
    const char* over;
    const char* merged;
  } cases[] = {
      {R"({"a":1,"b":2})", R"({"b":3,"c":4})", R"({"a":1,"b":3,"c":4})"},
      {R"({"m":{"x":1,"y":2},"z":0})", R"({"m":{"y":5,"w":6}})",
       R"({"m":{"x":1,"y":5,"w":6},"z":0})"},
      {R"({"m":{"x":{"deep":1}}})", R"({"m":{"x":{"deeper":2}}})",
       R"({"m":{"x":{"deep":1,"deeper":2}}})"},
      {R"({"l":[1,2,3]})", R"({"l":[9]})", R"({"l":[9]})"},
      {R"({"m":{"x":1}})", R"({"m":null})", R"({"m":null})"},
      {R"({"m":{"x":1}})", R"({"m":"text"})", R"({"m":"text"})"},
      {R"({"s":"text"})", R"({"s":{"x":1}})", R"({"s":{"x":1}})"},
      {R"({})", R"({"b":1,"a":2})", R"({"b":1,"a":2})"},
  };
  for (const auto& c : cases) {
    const Config base = Config::parse(c.base), over = Config::parse(c.over);
    EXPECT_EQ(app::_deep_merge(base, over).dump(), c.merged) << c.base << " + " << c.over;
    // Both inputs are compared with a fresh parse, so a merge that wrote into either argument
    // would fail here.
    EXPECT_EQ(base.dump(), Config::parse(c.base).dump());
    EXPECT_EQ(over.dump(), Config::parse(c.over).dump());
  }
}

// Matching ignores case and covers svg_en, svg_ru and svg_dir. A leaked sheet path becomes the
// relative default for its key, while svg_dir becomes an empty string. Values that are not
// strings, ordinary absolute paths, and other keys such as "other" pass through unchanged.
TEST(Sanitize, LeakedSheetPathsAreReplaced) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"svg_en":"/private/var/folders/x/AppTranslocation/ABC/svg/en.svg"})",
       R"({"svg_en":"./svg/en.svg"})"},
      {R"({"svg_en":"/x/APPTRANSLOCATION/y.svg"})", R"({"svg_en":"./svg/en.svg"})"},
      {R"({"svg_ru":"/Users/me/AI_Code/Fonts/Vantor/svg/ru.svg"})", R"({"svg_ru":"./svg/ru.svg"})"},
      {R"({"svg_dir":"/users/me/ai_code/fonts/vantor/svg"})", R"({"svg_dir":""})"},
      {R"({"svg_dir":"/a/AppTranslocation/b"})", R"({"svg_dir":""})"},
      {R"({"svg_ru":5,"svg_en":""})", R"({"svg_ru":5,"svg_en":""})"},
      {R"({"svg_en":"/home/me/sheets/en.svg","svg_dir":null})",
       R"({"svg_en":"/home/me/sheets/en.svg","svg_dir":null})"},
      {R"({"other":"/AppTranslocation/"})", R"({"other":"/AppTranslocation/"})"},
  };
  for (const auto& c : cases) {
    Config cfg = Config::parse(c.in);
    // The function edits its argument in place and returns a reference to that same object, not to
    // a copy.
    Config& same = app::_sanitize_leaked_paths(cfg);
    EXPECT_EQ(&same, &cfg);
    EXPECT_EQ(cfg.dump(), c.out) << c.in;
  }
}

TEST_F(ConfigStore, ResourceDefaultsForceVersionAndOutputDir) {
  Config d = app::_resource_default_config();
  EXPECT_EQ(d["version"], "1.0.0");
  EXPECT_EQ(d["output_dir"], output_dir());
  // output_dir keeps its place; version was absent and goes last.
  std::vector<std::string> keys;
  for (const auto& [k, v] : d.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"family_name", "upm", "svg_en", "glyph_transforms",
                                            "output_dir", "version"}));
}

// With no user file, the defaults are both returned and stored with the leaked path still in them.
// Only the next load, which finds a user file, replaces it.
TEST_F(ConfigStore, FirstRunWritesDefaultsUnsanitisedThenSanitises) {
  write_resource_config(R"({"svg_en": "/x/AppTranslocation/y/en.svg", "upm": 1000})");
  // Without this precondition the directory check after the load would not show that load_config
  // creates the folder itself.
  ASSERT_FALSE(fs::exists(app::APP_SUPPORT_DIR()));
  Config first = app::load_config();
  EXPECT_TRUE(fs::is_directory(app::APP_SUPPORT_DIR()));
  EXPECT_EQ(first["svg_en"], "/x/AppTranslocation/y/en.svg");
  EXPECT_EQ(first["version"], "1.0.0");
  EXPECT_EQ(first["output_dir"], output_dir());
  EXPECT_EQ(user_file(), app::config_file_text(first));

  // Both the defaults and the stored file now hold the leaked path, so the clean value can only
  // come from sanitising the merged result, which is then written back.
  Config second = app::load_config();
  EXPECT_EQ(second["svg_en"], "./svg/en.svg");
  EXPECT_EQ(Config::parse(user_file())["svg_en"], "./svg/en.svg");
}

// Keys known to the defaults keep the defaults' order whatever the user file's order is, and
// "extra" follows them. The forced version and output_dir belong to the defaults alone, so the
// user's "0.9" and "/mine" win over them.
TEST_F(ConfigStore, UserValuesMergeOverDefaultsInDefaultsOrder) {
  set_user_file(R"({"extra": true, "upm": 1200, "version": "0.9", "output_dir": "/mine",)"
                R"( "glyph_transforms": {"A": {"scale": 2}}})");
  Config cfg = app::load_config();
  EXPECT_EQ(cfg.dump(),
            R"({"family_name":"Vantor","upm":1200,"svg_en":"./svg/en.svg",)"
            R"("glyph_transforms":{"B":{"x_shift":2},"A":{"scale":2}},"output_dir":"/mine",)"
            R"("version":"0.9","extra":true})");
  EXPECT_EQ(Config::parse(user_file()).dump(), cfg.dump());
}

// Removing a default does not last, because each load merges the user file over the defaults
// again. The emptied glyph_transforms map is merged with the default map, which brings B back.
TEST_F(ConfigStore, DefaultEntriesComeBackAfterRemoval) {
  app::load_config();
  Config cfg = app::load_config();
  cfg["glyph_transforms"] = Config::object();
  cfg.erase("family_name");
  app::save_config(cfg);
  Config again = app::load_config();
  EXPECT_EQ(again["glyph_transforms"].dump(), R"({"B":{"x_shift":2}})");
  EXPECT_EQ(again["family_name"], "Vantor");
}

// save_config neither merges nor sanitises: the file equals the text form of exactly the Config
// passed in, without the defaults' other keys. Cleaning is left to the load that follows.
TEST_F(ConfigStore, SaveWritesUnalteredAndNextLoadSanitises) {
  app::load_config();
  Config cfg = Config::parse(R"({"svg_en": "/q/AppTranslocation/en.svg", "mine": 1})");
  app::save_config(cfg);
  EXPECT_EQ(user_file(), app::config_file_text(cfg));
  EXPECT_EQ(app::load_config()["svg_en"], "./svg/en.svg");
}

// Fixes the file format: two-space indent, insertion order, non-ASCII text unescaped, 5.0 keeping
// its decimal, an empty map on one line, and no newline after the last brace.
TEST_F(ConfigStore, FileFormByteForByte) {
  app::load_config();
  Config cfg = Config::object();
  cfg["name"] = "Жук ß";
  cfg["glyph_transforms"] = Config::object();
  cfg["glyph_transforms"]["Ж"] = Config::parse(R"({"x_shift": 5.0, "scale": 1.5})");
  cfg["empty"] = Config::object();
  cfg["list"] = Config::parse("[1, -2]");
  cfg["n"] = nullptr;
  app::save_config(cfg);
  EXPECT_EQ(user_file(),
            "{\n"
            "  \"name\": \"Жук ß\",\n"
            "  \"glyph_transforms\": {\n"
            "    \"Ж\": {\n"
            "      \"x_shift\": 5.0,\n"
            "      \"scale\": 1.5\n"
            "    }\n"
            "  },\n"
            "  \"empty\": {},\n"
            "  \"list\": [\n"
            "    1,\n"
            "    -2\n"
            "  ],\n"
            "  \"n\": null\n"
            "}");
  // Loading writes the non-ASCII text back as it is.
  app::load_config();
  EXPECT_NE(user_file().find("\"Ж\": {"), std::string::npos);
  EXPECT_EQ(user_file().find("\\u"), std::string::npos);
}

// Text that does not parse and valid JSON that is not an object are treated alike: the bytes move
// to a backup, and the defaults take the file's place.
TEST_F(ConfigStore, DamagedUserFileIsKeptAsBackupAndReplaced) {
  const std::string cases[] = {
      "{",                         // a lone opening brace
      "{\"upm\": 12",              // cut short
      "[1, 2]",                    // not an object
      "null",                      // not an object
      "",                          // empty
      "{\"name\": \"\xff\xfe\"}",  // not UTF-8
      "\xEF\xBB\xBF[\"bom\"]",     // a mark, then no object
  };
  for (const std::string& damaged : cases) {
    clear_user_settings();
    // The leaked path in the defaults tells this route from a first run, which would return it
    // unsanitised.
    write_resource_config(R"({"svg_en": "/x/AppTranslocation/en.svg", "upm": 1000})");
    set_user_file(damaged);
    testing::internal::CaptureStdout();
    Config cfg = app::load_config();
    const std::string log = testing::internal::GetCapturedStdout();

    EXPECT_EQ(cfg["upm"], 1000);
    EXPECT_EQ(cfg["svg_en"], "./svg/en.svg");  // the defaults, sanitised
    EXPECT_EQ(Config::parse(user_file()).dump(), cfg.dump());

    std::vector<fs::path> backups;
    // rfind with position 0 can match only at the start of the name, so this is a prefix test.
    for (const auto& p : files_in_support_dir())
      if (p.filename().string().rfind("config.json.damaged-", 0) == 0) backups.push_back(p);
    // Must stop the test on failure, since backups[0] is read next.
    ASSERT_EQ(backups.size(), 1u) << damaged;
    EXPECT_EQ(read_file(backups[0]), damaged);
    EXPECT_NE(log.find(backups[0].string()), std::string::npos) << log;
    // The load reports the damage in a single line, which names the backup's full path.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
}

// The first load leaves a whole file, so each round damages it anew. The rounds run back to back,
// and the second backup must not overwrite the first.
TEST_F(ConfigStore, SecondDamageGetsItsOwnBackup) {
  for (int i = 0; i < 2; ++i) {
    set_user_file("{ damaged " + std::to_string(i));
    testing::internal::CaptureStdout();
    app::load_config();
    testing::internal::GetCapturedStdout();
  }
  int backups = 0;
  for (const auto& p : files_in_support_dir())
    backups += p.filename().string().rfind("config.json.damaged-", 0) == 0;
  EXPECT_EQ(backups, 2);
}

// A mark before a valid object is not damage: nothing is logged, no backup is made, and the file
// is written back without the mark.
TEST_F(ConfigStore, ByteOrderMarkIsSkipped) {
  set_user_file("\xEF\xBB\xBF{\"upm\": 1200}");
  testing::internal::CaptureStdout();
  Config cfg = app::load_config();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(cfg["upm"], 1200);
  EXPECT_EQ(user_file().substr(0, 1), "{");
  EXPECT_EQ(files_in_support_dir().size(), 1u);  // no backup
}

// Unusable defaults must make the load fail before it touches the user's side, or a damaged file
// could be replaced with nothing to replace it by.
TEST_F(ConfigStore, BrokenDefaultsFailAndLeaveTheUserFileAlone) {
  const char* broken[] = {nullptr, "{", "[1]"};  // nullptr: the file is missing
  for (const char* text : broken) {
    clear_user_settings();
    // SetUp or the previous round has left a resource file here; without removing it the nullptr
    // case would not test a missing one.
    fs::remove(temp_root() / "resources" / "config.json");
    if (text) write_resource_config(text);
    // First run: no user file is created.
    EXPECT_ANY_THROW(app::load_config());
    EXPECT_FALSE(fs::exists(app::USER_CONFIG_PATH()));
    // A damaged user file stays as it is, without a backup.
    set_user_file("{ damaged");
    EXPECT_ANY_THROW(app::load_config());
    // Saving fails too, even though the Config passed in is a valid empty object.
    EXPECT_ANY_THROW(app::save_config(Config::object()));
    EXPECT_EQ(user_file(), "{ damaged");
    EXPECT_EQ(files_in_support_dir().size(), 1u);
  }
}

TEST_F(ConfigStore, WritesLeaveNoTemporaryFiles) {
  for (int i = 0; i < 5; ++i) {
    Config cfg = app::load_config();
    cfg["n"] = i;
    app::save_config(cfg);
  }
  EXPECT_EQ(files_in_support_dir().size(), 1u);
}

TEST_F(ConfigStore, StaleTemporaryFilesOfDeadProcessesAreRemoved) {
  // A process id that is free: a child that has ended and been reaped.
  const pid_t child = fork();
  // _exit skips the exit handlers and the flushing of buffers inherited from the test process.
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Until it is reaped, an ended child remains a zombie and its process id still counts as in use.
  waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child);
  const std::string alive = std::to_string(getpid());

  set_user_file("{}");
  const fs::path dir = app::APP_SUPPORT_DIR();
  const std::vector<std::string> removed = {".config.json.tmp-" + dead + "-0",
                                            ".config.json.tmp-" + dead + "-17"};
  // A name has to match in full to be removed: leading dot, config.json, "tmp-", the id of a dead
  // process, a dash and a number. A missing or non-numeric counter, an extra suffix or another
  // base name keeps the file.
  const std::vector<std::string> kept = {
      ".config.json.tmp-" + alive + "-3",  // this process may still rename it
      ".config.json.tmp-1-3",              // init runs
      ".config.json.tmp-" + dead + "-x",
      ".config.json.tmp-" + dead,
      "config.json.tmp-" + dead + "-1",
      ".config.json.tmp-" + dead + "-1.bak",
      ".other.json.tmp-" + dead + "-1",
      ".config.json.damaged-20240101-000000",
  };
  for (const auto& name : removed) write_file(dir / name, "{");
  for (const auto& name : kept) write_file(dir / name, "{");
  fs::create_directory(dir / (".config.json.tmp-" + dead + "-5"));  // a folder: not ours
  // The link carries a name that would match and points at the live user file. Neither the link
  // nor its target may go.
  fs::create_symlink(app::USER_CONFIG_PATH(), dir / (".config.json.tmp-" + dead + "-6"));

  EXPECT_EQ(app::remove_stale_temporary_files(), removed.size());
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_TRUE(fs::is_directory(dir / (".config.json.tmp-" + dead + "-5")));
  EXPECT_TRUE(fs::is_symlink(dir / (".config.json.tmp-" + dead + "-6")));
  EXPECT_EQ(user_file(), "{}");
}

// Loading writes only when the merged, sanitised text differs from what is on disk.
TEST_F(ConfigStore, LoadsThatChangeNothingLeaveTheFileAlone) {
  // Every write goes through a new file renamed into place, so the file's
  // inode tells whether a load wrote it.
  auto inode = [] {
    struct stat st {};
    EXPECT_EQ(::stat(app::USER_CONFIG_PATH().c_str(), &st), 0);
    return st.st_ino;
  };
  app::load_config();
  const auto written = inode();
  app::load_config();
  app::load_config();
  EXPECT_EQ(inode(), written);
  // A new default, a file in another form, or a leaked path: written again.
  write_resource_config(R"({"upm": 1000, "new_default": "x"})");
  EXPECT_EQ(app::load_config()["new_default"], "x");
  // The old file still holds its inode while the new one is being written, so one rewrite is bound
  // to show a different number.
  EXPECT_NE(inode(), written);
  set_user_file(R"({"upm": 1000})");
  // Taken again because set_user_file has just written the file itself; only the load after this
  // may change it.
  const auto compact = inode();
  app::load_config();
  EXPECT_NE(inode(), compact);
  // The two arguments may be evaluated in either order, which does no harm because this load finds
  // nothing to change.
  EXPECT_EQ(user_file(), app::config_file_text(app::load_config()));
}

// No Config is kept between loads: an edit to the user file and a change to the resource defaults
// both show at the next call.
TEST_F(ConfigStore, UserSettingsReadAfreshEveryLoad) {
  app::load_config();
  set_user_file(R"({"upm": 2048})");
  EXPECT_EQ(app::load_config()["upm"], 2048);
  write_resource_config(R"({"upm": 1000, "new_default": "x"})");
  EXPECT_EQ(app::load_config()["new_default"], "x");
}

// The shipped defaults scale the capitals to the cap height. A settings file
// written before that (no scale_basis) keeps scaling the tallest glyph, so
// its fonts keep their size; a file that names a basis, or a fresh start,
// is left as it is.
TEST_F(ConfigStore, ScaleBasisCapitalsForNewStoresTallestForOlderFiles) {
  // The fixture's small defaults have no scale_basis, so the shipped ones take their place.
  write_resource_config(shipped_resource_config());
  EXPECT_EQ(app::load_config()["scale_basis"], "capitals");
  // The second load finds a user file, but one that already names its basis, so it is not taken
  // for an older one.
  EXPECT_EQ(app::load_config()["scale_basis"], "capitals");

  struct Case {
    const char* user_file;
    const char* basis;
  } cases[] = {
      {R"({"cap_height": 650, "family_name": "Old"})", "tallest"},
      {"{}", "tallest"},
      {R"({"scale_basis": "capitals"})", "capitals"},
      {R"({"scale_basis": "tallest"})", "tallest"},
      {"{ damaged", "capitals"},
  };
  // Each case overwrites the file the previous one left. An empty object counts as an older file,
  // whereas a damaged file counts as a fresh start.
  for (const auto& c : cases) {
    set_user_file(c.user_file);
    EXPECT_EQ(app::load_config()["scale_basis"], c.basis) << c.user_file;
    // Written at the first load, and stays at the next.
    EXPECT_EQ(Config::parse(user_file())["scale_basis"], c.basis) << c.user_file;
    EXPECT_EQ(app::load_config()["scale_basis"], c.basis) << c.user_file;
  }
  // The damaged case ran last and was replaced by the defaults, so this is the shipped 700 and not
  // the 650 of the first case.
  EXPECT_EQ(app::load_config()["cap_height"], 700);
}

}  // namespace
