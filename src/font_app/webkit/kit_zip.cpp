/*
 * Builds a zip archive in memory with libzip and returns its bytes. Entries are queued on an
 * archive that sits on a memory source; zip_close does the writing, and the same source is then
 * reopened and read back whole. Failed steps end in std::runtime_error, with an open archive
 * discarded first.
 */
#include "font_app/webkit/kit_zip.h"

#include <fmt/format.h>
#include <zip.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace font_builder {

namespace {

[[noreturn]] void fail(const char* what, zip_error_t* error) {
  std::string message = fmt::format("zip: {}: {}", what, zip_error_strerror(error));
  zip_error_fini(error);
  throw std::runtime_error(message);
}

}  // namespace

std::vector<uint8_t> make_zip(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  // The archive is written into this memory source; kept past zip_close.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) fail("cannot create the archive buffer", &error);
  std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> keep(buffer, zip_source_free);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) fail("cannot start the archive", &error);
  // The archive takes over one reference and drops it on close or discard; this second one is for
  // `keep`, so the bytes outlive the archive.
  zip_source_keep(buffer);

  for (const auto& e : entries) {
    // The final 0 leaves the memory with the caller: libzip reads it during zip_close, so
    // `entries` must live until then.
    zip_source_t* src = zip_source_buffer(archive, e.data.data(), e.data.size(), 0);
    if (!src) {
      std::string message = zip_strerror(archive);
      zip_discard(archive);
      throw std::runtime_error(fmt::format("zip: {}: {}", e.name, message));
    }
    const zip_int64_t index = zip_file_add(archive, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // Only a successful add hands src to the archive.
      zip_source_free(src);
      std::string message = zip_strerror(archive);
      zip_discard(archive);
      throw std::runtime_error(fmt::format("zip: {}: {}", e.name, message));
    }
    if (e.mtime > 0)
      zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), static_cast<time_t>(e.mtime),
                         0);
  }
  if (zip_close(archive) < 0) {
    std::string message = zip_strerror(archive);
    zip_discard(archive);
    throw std::runtime_error(fmt::format("zip: cannot finish the archive: {}", message));
  }

  if (zip_source_open(buffer) < 0) throw std::runtime_error("zip: cannot read the archive back");
  zip_source_seek(buffer, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  // A failed tell gives -1: out stays empty, n is 0 and the mismatch below throws.
  std::vector<uint8_t> out(static_cast<size_t>(size > 0 ? size : 0));
  const zip_int64_t n = out.empty() ? 0 : zip_source_read(buffer, out.data(), out.size());
  zip_source_close(buffer);
  if (n != size) throw std::runtime_error("zip: the archive could not be read back whole");
  return out;
}

}  // namespace font_builder
