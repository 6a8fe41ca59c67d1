// write_file_atomically for the font files: the shared writer of util.
#include "util/atomic_file.h"
#include "opentype/font_builder.h"

namespace opentype {

void write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  util::write_file_atomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace opentype
