#pragma once
// Code page 437 as the screen draws it: the DOS layer's table.

#include "dos/codepage.h"

namespace forms {

using dos::append_utf8;
using dos::cp437_to_unicode;
using dos::cp437_to_utf8;
using dos::unicode_to_cp437;

}  // namespace forms
