// Loads the lines of the file named in Text3 into Text1, each ended by CR LF. A line ends
// at CR LF or at a LF alone; a CR alone is an ordinary character. Any failure sounds the
// bell, puts the focus back in Text3 and leaves the box as it was.
//
// The box shows the file: when it still holds exactly what the last load left (the record
// in its tag says so), that load's lines are taken out before the file's are appended, so
// arriving at Go again, or with a corrected file name, never doubles or mixes the lines.
// Text that the user typed or edited stays in front.
//
// The appended lines can never pass the text limit, and each line takes at least as many
// bytes in the box as in the file, so only the first (limit - old text) bytes of the file
// can matter: they are read in one window and the box's text is set once.
#include <algorithm>
#include <string>
#include <string_view>

#include "dos/error.h"
#include "dos/files.h"
#include "mainfrm/load_record.h"
#include "mainfrm/mainfrm.h"
#include "mainfrm/names.h"

namespace mainfrm {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// Appends to text every line of bytes that ends in a line end, followed by CR LF, and, when
// bytes is the whole rest of the file, a last line without a line end, followed by CR LF.
// Returns false when the next line would take text past the text limit.
bool append_lines(std::string& text, std::string_view bytes, bool whole_file) {
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t line_feed = bytes.find(kLf, start);
    if (line_feed == std::string_view::npos && !whole_file) return false;
    const std::size_t end = line_feed == std::string_view::npos ? bytes.size() : line_feed;
    std::string_view line = bytes.substr(start, end - start);
    if (line_feed != std::string_view::npos && line.ends_with(kCr)) line.remove_suffix(1);
    if (text.size() + line.size() + dos::kCrLf.size() > dos::kTextMax) return false;
    text.append(line).append(dos::kCrLf);
    start = end + 1;
  }
  return whole_file;
}

// Appends the lines of the named file to text; false when a line would pass the limit.
bool append_file(const dos::Text& name, std::string& text) {
  if (name.empty()) dos::raise(dos::ErrorCode::kBadFileName);
  dos::File file = dos::File::open_for_reading(name);
  const auto length = static_cast<std::size_t>(file.length());
  const std::size_t room = dos::kTextMax - std::min(text.size(), dos::kTextMax);
  const std::size_t count = std::min(length, room);
  const dos::Text bytes = file.read(1, count);
  file.close();
  return append_lines(text, bytes.view(), count == length);
}

}  // namespace

void load_descriptions(forms::Runtime& runtime) {
  forms::Control& box = runtime.control(kFormName, names::kDescriptionBox);
  const dos::Text shown = box.text();
  const dos::Text kept = without_recorded_load(shown, box.tag());
  std::string text = kept.bytes();
  bool loaded = false;
  try {
    loaded = append_file(runtime.control(kFormName, names::kDescriptionFileField).text(), text);
  } catch (const dos::RuntimeError&) {
    loaded = false;
  }
  if (!loaded) {
    runtime.bell();
    runtime.set_focus(kFormName, names::kDescriptionFileField);
    return;
  }
  const dos::Text loaded_text(text);
  if (loaded_text != shown) box.set_text(loaded_text);
  box.set_tag(load_record(kept.size(), loaded_text));
}

}  // namespace mainfrm
