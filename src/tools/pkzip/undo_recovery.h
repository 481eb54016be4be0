#pragma once
// What a run does first with an undo record found in the archive's attribute or beside the
// archive: it undoes the interrupted update the record belongs to, and acts on a record only
// when that is proven.
//
// A record in the archive's attribute is looked at first. Only this archiver sets one, whole,
// and whoever may set it may write the archive: it is acted on when it is whole and fits the
// archive (the last three points below; a record whose saved bytes lie in the archive names
// no device or inode, and its own CRCs of the old and the new tail say which the archive
// holds), and removed otherwise, and the run goes on.
//
// A record file belongs to this archive's interrupted update when all of these hold:
//  - it is a regular file, not a link (opened with O_NOFOLLOW);
//  - it is owned by the running user or by the archive's owner, and neither group nor others
//    may write it;
//  - it is whole, of this archiver's format, and names the archive's device and inode;
//  - the archive's length lies between the cut point and the larger of the old and the new
//    length;
//  - the proof it keeps of the bytes just before the cut point still matches.
// A record of the running user's own that fails one of the last three is removed, and the run
// goes on. Any other record that fails (a link, another user's, one others may write, one of
// the earlier format, which carries no proof, or anything else of that name) stays where it
// is, and the archive is refused.

#include <filesystem>

#include "tools/pkzip/failure.h"
#include "tools/pkzip/messages.h"
#include "tools/pkzip/result.h"

namespace pkzip {

// What a run did with an undo record when the archive may go on to be updated.
enum class Recovery {
  kNone,       // no record
  kRestored,   // an interrupted update was undone
  kFinished,   // the record of an update that had finished was removed
  kDiscarded,  // a torn record of the user's own was removed
  kStray,      // a record of the user's own that does not belong to the archive was removed
};

struct Recovered {
  Recovery outcome = Recovery::kNone;
  Message reason = Message::kRecordUnknown;  // for kStray and kDiscarded: why, as a clause
};

// target: the archive's host path; fd: the archive, locked (-1 when it does not exist). The
// archive is refused with a Failure that names the record when one is there that cannot be
// trusted (it stays), or the errno of the call that failed when a record could not be read,
// applied or removed; the caller fills in the archive's name.
Result<Recovered, Failure> recover(const std::filesystem::path& target, int fd);

}  // namespace pkzip
