#include "font_app/app/request_head.h"

namespace app {

HeadState HeadScanner::feed(std::string_view buffer) {
  while (state_ == HeadState::kIncomplete) {
    const std::size_t newline = buffer.find('\n', searched_);
    const std::size_t line_end = newline == std::string_view::npos ? buffer.size() : newline + 1;
    searched_ = line_end;
    const std::size_t line_bytes = line_end - line_start_;
    if (line_bytes > limits_.max_line_bytes)
      state_ = request_line_ ? HeadState::kRequestLineTooLong : HeadState::kHeadersTooLarge;
    else if (line_end > limits_.max_head_bytes)
      state_ = HeadState::kHeadersTooLarge;
    if (state_ != HeadState::kIncomplete || newline == std::string_view::npos) break;

    if (request_line_ && (line_bytes < 2 || buffer[line_end - 2] != '\r')) {
      state_ = HeadState::kBadRequestLine;
      break;
    }
    if (!request_line_) {
      if (line_bytes == 2 && buffer[line_start_] == '\r') {
        line_start_ = line_end;
        state_ = HeadState::kComplete;
        break;
      }
      if (++header_lines_ > limits_.max_header_lines) state_ = HeadState::kHeadersTooLarge;
    }
    request_line_ = false;
    line_start_ = line_end;
  }
  return state_;
}

HeadState scan_request_head(std::string_view bytes, const HeadLimits& limits, std::size_t* length) {
  HeadScanner scanner(limits);
  HeadState state = scanner.feed(bytes);
  if (length) *length = state == HeadState::kComplete ? scanner.length() : 0;
  return state;
}

}  // namespace app
