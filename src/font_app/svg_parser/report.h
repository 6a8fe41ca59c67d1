// What the sheet reader has to tell while it reads: a sheet that could not
// be read, and what a sheet holds that cannot be drawn faithfully. The
// reader never prints; its caller gives it a reporter.
#pragma once

#include <functional>
#include <string>

#include "font_app/svg_parser/glyph.h"

namespace svg_parser {

struct SheetMessage {
  enum Kind { kSheetFailed, kWarning };
  Kind kind = kWarning;
  std::string sheet;  // the sheet's path as its caller named it; empty for text
  std::string glyph;  // the character a warning concerns; empty for the whole sheet
  std::string text;   // the failure, or "{element}: {what}"
  MessageCode code;   // a warning's stable name and values (message_codes.h); may be empty
};

using SheetReporter = std::function<void(const SheetMessage&)>;

// The line a caller prints for a message: "Warning: could not parse
// {sheet}: {error}" for a sheet that failed, "Warning: {sheet}: {char}:
// {text}" for a glyph's warning ("{sheet}: {text}" for the whole sheet).
std::string message_line(const SheetMessage& m);

}  // namespace svg_parser
