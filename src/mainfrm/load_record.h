#pragma once
// What the last description loading put into the box, kept in the box's tag text so that
// the next loading can take it out again: the box's length before the load and a CRC-32 of
// the box's text after it. The record counts only while the box still holds exactly what
// that load left; once the user has edited the box, the box stays as it stands.

#include "dos/text.h"

namespace mainfrm {

// The record of a load that turned a box of length_before bytes into after.
dos::Text load_record(std::size_t length_before, const dos::Text& after);

// The box's text without what the recorded load added, when the box still holds exactly
// what that load left; the box's text as it stands otherwise (or when the tag holds no
// record).
dos::Text without_recorded_load(const dos::Text& box, const dos::Text& tag);

// The record after a load that failed: what the box holds is still the recorded load's, but
// no longer what the description file field names, so it must not be stamped.
dos::Text failed_load_record(const dos::Text& tag);

// Whether the box holds exactly what a load left after which a load failed: its lines belong
// to an earlier file, and the batch refuses them until the box is edited or loaded again.
bool holds_lines_of_failed_load(const dos::Text& box, const dos::Text& tag);

}  // namespace mainfrm
