#include <gtest/gtest.h>

#include <string>

#include "font_app/app/request_head.h"

namespace {

using app::HeadLimits;
using app::HeadScanner;
using app::HeadState;

std::string headers(size_t count, size_t line_bytes) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += "X: " + std::string(line_bytes - 5, 'a') + "\r\n";
  return out;
}

TEST(RequestHead, StatesAtTheLimits) {
  const std::string start = "GET / HTTP/1.1\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    HeadState want;
  } cases[] = {
      {"complete", start + "Host: a\r\n\r\nGET", HeadState::kComplete},
      {"no header at all", start + "\r\n", HeadState::kComplete},
      {"waiting for the blank line", start + "Host: a\r\n", HeadState::kIncomplete},
      {"lone line feeds do not end a head", start + "Host: a\n\n", HeadState::kIncomplete},
      {"request line ending in a lone line feed", "GET / HTTP/1.1\nHost: a\r\n\r\n",
       HeadState::kBadRequestLine},
      {"100 header lines", start + headers(100, 20) + "\r\n", HeadState::kComplete},
      {"101 header lines", start + headers(101, 20) + "\r\n", HeadState::kHeadersTooLarge},
      {"a line of 8 KiB", start + headers(1, 8192) + "\r\n", HeadState::kComplete},
      {"a line one byte over", start + headers(1, 8193) + "\r\n", HeadState::kHeadersTooLarge},
      {"an unfinished line over the limit", start + "X: " + std::string(9000, 'a'),
       HeadState::kHeadersTooLarge},
      {"a request line over the limit", "GET /" + std::string(8200, 'a'),
       HeadState::kRequestLineTooLong},
      {"64 KiB in all", start + headers(8, 8000) + headers(1, 65536 - 16 - 8 * 8000 - 2) + "\r\n",
       HeadState::kComplete},
      {"one byte more", start + headers(8, 8000) + headers(1, 65536 - 16 - 8 * 8000 - 1) + "\r\n",
       HeadState::kHeadersTooLarge},
  };
  for (const auto& c : cases) {
    size_t length = 0;
    EXPECT_EQ(app::scan_request_head(c.bytes, {}, &length), c.want) << c.what;
    // Fed a byte at a time, the scanner comes to the same end.
    HeadScanner scanner;
    HeadState state = HeadState::kIncomplete;
    for (size_t n = 1; n <= c.bytes.size() && state == HeadState::kIncomplete; ++n)
      state = scanner.feed(std::string_view(c.bytes).substr(0, n));
    EXPECT_EQ(state, c.want) << c.what << " (a byte at a time)";
    if (c.want == HeadState::kComplete) {
      EXPECT_EQ(length, c.bytes.find("\r\n\r\n") == std::string::npos
                            ? start.size() + 2
                            : c.bytes.find("\r\n\r\n") + 4)
          << c.what;
      EXPECT_EQ(scanner.length(), length) << c.what;
    }
  }
}

}  // namespace
