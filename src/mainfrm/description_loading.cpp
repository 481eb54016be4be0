// Appends the lines of the file named in Text3 to Text1, each ended by CR LF. Any failure
// sounds the bell and puts the focus back in Text3.
//
// The appended lines can never pass the text limit, and each line takes at least as many
// bytes in the box as in the file, so only the first (limit - old text) bytes of the file
// can matter: they are read in one window and the box's text is set once.
#include <algorithm>
#include <string>
#include <string_view>

#include "dos/error.h"
#include "dos/files.h"
#include "mainfrm/mainfrm.h"

namespace mainfrm {

namespace {

// Appends to text every line of bytes that ends in CR LF, as it stands, and, when bytes is
// the whole rest of the file, a last line without CR LF followed by one. Returns false when
// the next line would take text past the text limit; the lines before it are appended.
bool append_lines(std::string& text, std::string_view bytes, bool whole_file) {
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t line_end = bytes.find(dos::kCrLf, start);
    if (line_end == std::string_view::npos) {
      const std::string_view last = bytes.substr(start);
      if (!whole_file || text.size() + last.size() + dos::kCrLf.size() > dos::kTextMax) {
        return false;
      }
      text.append(last).append(dos::kCrLf);
      return true;
    }
    const std::string_view line = bytes.substr(start, line_end + dos::kCrLf.size() - start);
    if (text.size() + line.size() > dos::kTextMax) return false;
    text.append(line);
    start += line.size();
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
  forms::Control& box = runtime.control(kFormName, "Text1");
  const dos::Text old_text = box.text();
  std::string text = old_text.bytes();
  bool loaded = false;
  try {
    loaded = append_file(runtime.control(kFormName, "Text3").text(), text);
  } catch (const dos::RuntimeError&) {
    loaded = false;
  }
  if (text.size() != old_text.size()) box.set_text(dos::Text(text));
  if (!loaded) {
    runtime.bell();
    runtime.set_focus(kFormName, "Text3");
  }
}

}  // namespace mainfrm
