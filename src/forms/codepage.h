#pragma once
// The forms run time draws and reads the DOS character set of the DOS layer.

#include "dos/codepage.h"

namespace forms {

using dos::append_utf8;
using dos::cp437_to_unicode;
using dos::cp437_to_utf8;
using dos::unicode_to_cp437;

}  // namespace forms
