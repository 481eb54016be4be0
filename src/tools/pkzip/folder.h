#pragma once
// The folder a file of the archiver's lies in, and flushing that folder so that a name made
// or changed in it lasts through a crash.

#include <linux/magic.h>

#include <array>
#include <filesystem>
#include <span>

#include "tools/pkzip/result.h"

namespace pkzip {

// The folder of path: its parent, or "." for a bare name.
std::filesystem::path folder_of(const std::filesystem::path& path);

// Flushes the folder that holds path; the error when it cannot be opened or flushed.
Status sync_folder_of(const std::filesystem::path& path);

// Whether the file system of the file open as fd, or of the file path names, is one of types
// (statfs f_type values); false when that cannot be told.
bool file_system_among(int fd, std::span<const long> types);
bool file_system_among(const std::filesystem::path& path, std::span<const long> types);

// The local file systems whose ways the archiver knows by type (ext2, ext3 and ext4 on the ext4
// driver, XFS, btrfs and tmpfs): a file's flush makes its new name last, and unnamed files
// (O_TMPFILE) are always given.
inline constexpr std::array<long, 4> kKnownLocalFileSystems{EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC,
                                                            BTRFS_SUPER_MAGIC, TMPFS_MAGIC};

// Whether, on the file system of the file open as fd, flushing a file made since the last
// commit also makes its name last, so that its folder needs no flush of its own: true on the
// ext4 driver (which runs ext2 and ext3 too, and without a journal flushes a new file's
// folder in the file's own flush), XFS and btrfs, whose flush of a file commits or logs the
// name that made it, and on tmpfs, where nothing outlasts a crash. False elsewhere.
bool new_names_last_with_file_sync(int fd);

}  // namespace pkzip
