#pragma once
// What a text box keeps of a bracketed paste: a single-line box joins the lines with one
// blank for each line end (CR LF, LF or CR) and leaves out the line ends that end the paste;
// the description box keeps its lines, each line end becoming CR LF. Both leave out every
// other control character.

#include <cstddef>
#include <string>
#include <string_view>

#include "forms/control.h"

namespace forms {

std::string single_line_paste(std::string_view bytes);
std::string multi_line_paste(std::string_view bytes);
// Inserts as much of kept at the caret as the text has room for (32,767 bytes in all),
// never cutting a CR LF apart, and moves the caret past it; kCut when not all went in.
PasteResult insert_pasted(std::string& text, std::size_t& caret, std::string_view kept);

}  // namespace forms
