/*
 * Builds a zip archive entry by entry through libzip, which reads the entries' bytes only when the
 * archive is closed, so the caller's entries must stay alive and unchanged until then.
 */
#include "support/libzip_archives.h"

#include <gtest/gtest.h>
#include <zip.h>

namespace test_support {

void make_archive(const std::filesystem::path& path, const std::vector<ArchiveEntry>& entries,
                  std::optional<std::time_t> entry_time) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << path;
  for (const ArchiveEntry& entry : entries) {
    // The last argument, 0, leaves the bytes with the entry: libzip will not free them.
    zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << path;
    if (entry_time) zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), *entry_time, 0);
  }
  ASSERT_EQ(zip_close(archive), 0) << path;
}

}  // namespace test_support
