#include "font_app/app/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace app {

namespace {

std::mutex log_mutex;

void write_line(std::FILE* out, std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::lock_guard lock(log_mutex);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

}  // namespace

void log_line(std::string_view line) {
  write_line(stdout, line);
}

void log_error_line(std::string_view line) {
  write_line(stderr, line);
}

void close_log() {
  log_mutex.lock();  // never unlocked
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace app
