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

}  // namespace mainfrm
