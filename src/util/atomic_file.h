// Whole-file writes that no reader ever sees half done: the bytes go to a
// temporary file beside the target (".{name}.tmp-{pid}-{n}"), are flushed to
// disk, and the temporary file is renamed over the target. Each write holds a
// util::DurableWrite, so a process that ends itself at once lets it finish.
#pragma once

#include <filesystem>
#include <string_view>

namespace util {

// The infix of the temporary files: ".{name}" + kTempInfix + "{pid}-{n}".
inline constexpr std::string_view kTempInfix = ".tmp-";

// Writes `bytes` to `path` as above. The new file keeps an existing file's
// permissions, else gets rw-r--r--. Throws std::runtime_error "cannot write
// {path}: {what}: {reason}", coded file_not_written (failure_codes.h); the
// temporary file is removed on failure.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace util
