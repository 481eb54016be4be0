#pragma once
// The main window's status line, on the screen's last row: which line each archive will
// get. With the focus on Go, Up, Down, Home and End step through the pairs, the list's
// selection and the box's marked line moving with them; with the focus in the list it shows
// the selected item's pair, in the box the pair of the line at the caret. When the counts
// of archives and lines differ it says so; with nothing to pair it shows the keys, or what
// the last specification matched nothing of.

#include <cstddef>
#include <string_view>

#include "dos/text.h"
#include "forms/backend.h"
#include "forms/runtime.h"

namespace mainfrm {

inline constexpr std::string_view kMainKeys =
    "Tab next field   Alt+G Go   Alt+B Browse   Alt+Q Quit";

// One archive and the line it will get.
struct Pair {
  std::size_t number = 0;  // from 1
  std::size_t count = 0;
  dos::Text name;
  dos::Text host;  // as the DOS layer shows it; empty when not known
  dos::Text line;
};

// "3/32  HOLIDA~2.ZIP  Holiday photos 2024.zip  <- Our trip to the coast" in at most width
// characters: the host name only where it differs, and what does not fit cut from the
// middle of the host name and the end of the line.
dos::Text pair_text(const Pair& pair, std::size_t width);

// The status line's text while the main window is the top form.
dos::Text main_status_line(forms::Runtime& runtime);

// Up, Down, Home and End with the focus on Go: the next, previous, first or last pair.
bool step_pairs(forms::Runtime& runtime, const forms::KeyEvent& key);

}  // namespace mainfrm
