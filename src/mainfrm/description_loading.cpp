// Loads the lines of the file named in Text3 into Text1, each ended by CR LF. A line ends
// at CR LF or at a LF alone; a CR alone is an ordinary character. A positional file's
// lines go into the box in the file's order. A file keyed by archive name gives one line
// per archive of List1, in the list's order, without the keys, or is refused whole with a
// message that says what to change. Any failure sounds the bell; a failure and a refusal
// both put the focus back in Text3 and leave the box as it was, and the lines it still
// holds from an earlier load are then not stamped.
//
// The box shows the file: when it still holds exactly what the last load left (the record
// in its tag says so), that load's lines are taken out before the file's are appended, so
// arriving at Go again, or with a corrected file name, never doubles or mixes the lines.
// Text that the user typed or edited stays in front. A file in UTF-8 is taken in the DOS code
// page, or refused when it holds a character that the code page lacks.
#include <algorithm>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dos/error.h"
#include "dos/files.h"
#include "dos/path.h"
#include "dos/shown_names.h"
#include "mainfrm/keyed_lines.h"
#include "mainfrm/load_record.h"
#include "mainfrm/mainfrm.h"
#include "mainfrm/names.h"
#include "mainfrm/utf8_description.h"

namespace mainfrm {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
// A keyed file is read whole, up to this size; a larger one is refused as unreadable.
constexpr std::size_t kReadMax = std::size_t{1} << 20;

// The bytes of the file from its start, up to kReadMax, and whether they are all of it.
struct FileBytes {
  std::string bytes;
  bool whole = false;
};

FileBytes read_file(const dos::Text& name) {
  if (name.empty()) dos::raise(dos::ErrorCode::kBadFileName);
  dos::File file = dos::File::open_for_reading(name);
  const auto length = static_cast<std::size_t>(file.length());
  FileBytes read;
  const std::size_t count = std::min(length, kReadMax);
  read.bytes.reserve(count);
  while (read.bytes.size() < count) {
    const std::size_t part = std::min(count - read.bytes.size(), dos::kTextMax);
    read.bytes.append(file.read(static_cast<off_t>(read.bytes.size() + 1), part).view());
  }
  file.close();
  read.whole = count == length;
  return read;
}

// The lines of bytes, each without its line end, numbered from 1; a last line without a
// line end only when bytes is the whole file.
std::vector<FileLine> lines_of(std::string_view bytes, bool whole_file) {
  std::vector<FileLine> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t line_feed = bytes.find(kLf, start);
    if (line_feed == std::string_view::npos && !whole_file) break;
    const std::size_t end = line_feed == std::string_view::npos ? bytes.size() : line_feed;
    std::string_view line = bytes.substr(start, end - start);
    if (line_feed != std::string_view::npos && line.ends_with(kCr)) line.remove_suffix(1);
    lines.push_back(FileLine{lines.size() + 1, line});
    start = end + 1;
  }
  return lines;
}

// Appends each line to text, followed by CR LF; false when one would take text past the
// text limit.
bool append_lines(std::string& text, const std::vector<std::string_view>& lines) {
  for (const std::string_view line : lines) {
    if (text.size() + line.size() + dos::kCrLf.size() > dos::kTextMax) return false;
    text.append(line).append(dos::kCrLf);
  }
  return true;
}

// The positional lines of the file that fit: each line takes at least as many bytes in the
// box as in the file, so only the first (limit - old text) bytes can matter.
bool append_positional(std::string& text, const FileBytes& file) {
  const std::size_t room = dos::kTextMax - std::min(text.size(), dos::kTextMax);
  const std::string_view bytes = std::string_view(file.bytes).substr(0, room);
  const bool whole = file.whole && bytes.size() == file.bytes.size();
  std::vector<std::string_view> lines;
  for (const FileLine& line : lines_of(bytes, whole)) lines.push_back(line.bytes);
  // A line cut off by the room would pass the limit.
  return append_lines(text, lines) && whole;
}

std::vector<ListedArchive> listed_archives(forms::Runtime& runtime) {
  const forms::Control& list = runtime.control(kFormName, names::kArchiveList);
  std::vector<dos::Text> archive_names;
  for (std::size_t i = 0; i < list.item_count(); ++i) {
    archive_names.push_back(list.item(static_cast<long>(i)));
  }
  if (archive_names.empty()) return {};
  const dos::Text directory =
      dos::specification_directory(runtime.control(kFormName, names::kSpecificationField).text());
  const std::vector<dos::Text> hosts = dos::shown_host_names(directory, archive_names);
  std::vector<ListedArchive> archives;
  archives.reserve(archive_names.size());
  for (std::size_t i = 0; i < archive_names.size(); ++i) {
    archives.push_back(ListedArchive{archive_names[i], hosts[i]});
  }
  return archives;
}

// What one load came to: the box's new text, or a failure (the bell) or a refusal (its
// message).
struct Loaded {
  bool ok = false;
  dos::Text refusal;
};

Loaded load_into(forms::Runtime& runtime, std::string& text) {
  FileBytes file = read_file(runtime.control(kFormName, names::kDescriptionFileField).text());
  // Keys are matched, and lines taken, in the code page that typed text has.
  auto in_dos_text = in_code_page(std::move(file.bytes), file.whole);
  if (auto* refused = std::get_if<UnmappedCharacter>(&in_dos_text)) {
    return Loaded{false, refused->message};
  }
  file.bytes = std::get<std::string>(std::move(in_dos_text));
  const std::vector<ListedArchive> archives = listed_archives(runtime);
  const std::vector<FileLine> lines = lines_of(file.bytes, file.whole);
  if (archives.empty() || !is_keyed(lines, archives)) {
    return Loaded{append_positional(text, file), {}};
  }
  if (!file.whole) return Loaded{};
  KeyedLines keyed = keyed_lines(lines, archives);
  if (auto* refused = std::get_if<KeyedRefusal>(&keyed)) return Loaded{false, refused->message};
  const auto& descriptions = std::get<std::vector<dos::Text>>(keyed);
  std::vector<std::string_view> views;
  views.reserve(descriptions.size());
  for (const dos::Text& line : descriptions) views.push_back(line.view());
  return Loaded{append_lines(text, views), {}};
}

}  // namespace

void load_descriptions(forms::Runtime& runtime) {
  forms::Control& box = runtime.control(kFormName, names::kDescriptionBox);
  const dos::Text shown = box.text();
  const dos::Text kept = without_recorded_load(shown, box.tag());
  std::string text = kept.bytes();
  Loaded loaded;
  try {
    loaded = load_into(runtime, text);
  } catch (const dos::RuntimeError&) {
    loaded = Loaded{};
  }
  if (!loaded.ok) {
    box.set_tag(failed_load_record(box.tag()));
    if (loaded.refusal.empty()) {
      runtime.bell();
    } else {
      runtime.message_box(box.form().description().caption, loaded.refusal);
    }
    runtime.set_focus(kFormName, names::kDescriptionFileField);
    return;
  }
  const dos::Text loaded_text(text);
  if (loaded_text != shown) box.set_text(loaded_text);
  box.set_tag(load_record(kept.size(), loaded_text));
}

}  // namespace mainfrm
