#include "font_app/webkit/hinting.h"

#include <dlfcn.h>
#include <fmt/format.h>
#include <ttfautohint.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "font_app/webkit/hinting_codes.h"
#include "opentype/gasp.h"
#include "opentype/sfnt.h"
#include "util/coded_error.h"

namespace font_builder {

namespace {

// The hinter's library is loaded at the first hinting, not with the program:
// it brings HarfBuzz, GLib and more with it, and most builds never hint.
constexpr const char* kHinterLibrary = "libttfautohint.so.1";

using AutohintFunction = TA_Error (*)(const char* options, ...);

// TTF_autohint of the library, loaded once; throws std::runtime_error naming
// the library when it cannot be loaded (every call, with the same message).
AutohintFunction hinter() {
  struct Loaded {
    AutohintFunction function = nullptr;
    std::string error;
    util::FailureCode code;
  };
  static const Loaded loaded = [] {
    Loaded l;
    // Never closed: the library stays for the rest of the process.
    void* handle = ::dlopen(kHinterLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      l.error = fmt::format(
          "the hinter library {} cannot be loaded ({}); install it (Debian: "
          "libttfautohint1) or set ttf_hinting to \"none\"",
          kHinterLibrary, why ? why : "unknown error");
      l.code = {std::string(hinting_code::kNotLoaded),
                {{"library", kHinterLibrary}, {"reason", why ? why : "unknown error"}}};
      return l;
    }
    l.function = reinterpret_cast<AutohintFunction>(::dlsym(handle, "TTF_autohint"));
    if (!l.function) {
      const char* why = ::dlerror();
      l.error = fmt::format("the hinter library {} has no TTF_autohint ({})", kHinterLibrary,
                            why ? why : "unknown error");
      l.code = {std::string(hinting_code::kIncomplete),
                {{"library", kHinterLibrary}, {"reason", why ? why : "unknown error"}}};
    }
    return l;
  }();
  if (!loaded.function) throw util::Coded<std::runtime_error>(loaded.error, loaded.code);
  return loaded.function;
}

}  // namespace

std::vector<uint8_t> autohint_ttf(const std::vector<uint8_t>& ttf) {
  char* out = nullptr;
  size_t out_len = 0;
  const unsigned char* error_string = nullptr;
  // The modification time the hinter writes into head: SOURCE_DATE_EPOCH
  // when a packager sets it (as the font writer does), else now.
  unsigned long long epoch = ULLONG_MAX;
  if (const char* env = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(env, &end, 10);
    if (end != env && *end == '\0') epoch = v;
  }
  // The library allocates the output with malloc (no alloc-func given).
  const AutohintFunction autohint = hinter();
  const TA_Error error = autohint(
      "in-buffer, in-buffer-len, out-buffer, out-buffer-len, error-string, epoch",
      reinterpret_cast<const char*>(ttf.data()), ttf.size(), &out, &out_len, &error_string, epoch);
  std::unique_ptr<char, void (*)(void*)> owned(out, std::free);
  if (error) {
    const char* text = error_string ? reinterpret_cast<const char*>(error_string) : "";
    // The hinter measures a script on its standard letter ('o' for Latin,
    // 'о' for Cyrillic) and gives up without one.
    const bool no_standard = std::string_view(text).find("standard character") != std::string::npos;
    throw util::Coded<std::runtime_error>(
        fmt::format("the hinter failed (error {}{}{}){}", error, *text ? ": " : "", text,
                    no_standard ? "; it needs the letter o or Cyrillic о" : ""),
        {std::string(no_standard ? hinting_code::kNeedsLetterO : hinting_code::kFailed),
         {{"error", static_cast<int>(error)}, {"message", text}}});
  }
  if (!out || out_len == 0)
    throw util::Coded<std::runtime_error>("the hinter returned no font",
                                          {std::string(hinting_code::kNoFont), {}});
  std::vector<uint8_t> hinted(reinterpret_cast<uint8_t*>(out),
                              reinterpret_cast<uint8_t*>(out) + out_len);
  // One gasp for every hinted TTF, whatever the hinter chose.
  return opentype::with_sfnt_table(hinted, "gasp",
                                   opentype::serialize_gasp(opentype::hinted_gasp()));
}

}  // namespace font_builder
