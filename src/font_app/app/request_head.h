// Finding the end of an HTTP request head in the bytes received so far, with
// limits on its size. The service reads each head whole, under these limits
// and a deadline, before the HTTP library parses it; this module only decides
// where the head ends and whether it is still acceptable.
#pragma once

#include <cstddef>
#include <string_view>

namespace app {

struct HeadLimits {
  std::size_t max_line_bytes = 8 * 1024;   // one line, its line break included
  std::size_t max_header_lines = 100;      // header lines after the request line
  std::size_t max_head_bytes = 64 * 1024;  // the whole head, the blank line included
};

enum class HeadState {
  kIncomplete,          // no end yet, and nothing over a limit: read more
  kComplete,            // `length` bytes hold the whole head
  kBadRequestLine,      // a request line that does not end in CR LF: 400
  kRequestLineTooLong,  // 414
  kHeadersTooLarge,     // a line, the count or the total over its limit: 431
};

// Looks for a complete head at the start of a growing buffer: a request line,
// then header lines, then an empty line. As the HTTP library reads heads,
// every line ends at a line feed; the request line must end in CR LF, and
// only a line that is exactly CR LF ends the head (a header line ending in a
// lone line feed is one the library skips). A head that has gone over a
// limit is reported as soon as that shows.
//
// feed() is given the whole buffer each time, the bytes seen before plus
// the new ones, and looks only at what it has not seen yet.
class HeadScanner {
 public:
  explicit HeadScanner(const HeadLimits& limits = {}) : limits_(limits) {}

  HeadState feed(std::string_view buffer);

  // With kComplete: the head's length, its closing empty line included.
  std::size_t length() const { return line_start_; }

 private:
  HeadLimits limits_;
  HeadState state_ = HeadState::kIncomplete;
  std::size_t line_start_ = 0;  // where the line being read begins
  std::size_t searched_ = 0;    // bytes already searched for a line feed
  std::size_t header_lines_ = 0;
  bool request_line_ = true;
};

// The state of `bytes` read as one buffer from the start.
HeadState scan_request_head(std::string_view bytes, const HeadLimits& limits = {},
                            std::size_t* length = nullptr);

}  // namespace app
