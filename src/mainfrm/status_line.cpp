/*
 * Pairs the archive at an index of the list with the line at the same index of the box, and words
 * that pair for the status line. status_of compares the two counts first, since a pair is shown
 * only when they agree; focused_pair then picks the index and pair_text fits the result to the
 * width. step_pairs moves the list index together with the box's caret and mark, from which a
 * later status text is worked out. The position is held in the controls and not here.
 */
#include "mainfrm/status_line.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>

#include "dos/error.h"
#include "dos/path.h"
#include "dos/shown_names.h"
#include "mainfrm/archive_label.h"
#include "mainfrm/batch_lines.h"
#include "mainfrm/counted.h"
#include "mainfrm/mainfrm.h"
#include "mainfrm/names.h"

namespace mainfrm {

namespace {

constexpr std::string_view kGap = "  ";
constexpr std::string_view kArrow = "<- ";
// How much of the line is kept before the host name is cut.
constexpr std::size_t kLineKept = 24;
// A host name cut shorter than this is left out.
constexpr std::size_t kHostShortest = 8;

// Where the line that starts at the 0-based line index begins in the box, and its length
// without the CR LF; nothing past the box's lines.
struct LineSpan {
  std::size_t start = 0;
  std::size_t length = 0;
};

// Walks the line ends from the front. In "ab\r\ncd", index 1 finds the CR LF at 2, starts at 4 and
// gives start 4, length 2.
std::optional<LineSpan> line_span(std::string_view box, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    const std::size_t end = box.find(dos::kCrLf, start);
    if (end == std::string_view::npos) return std::nullopt;
    start = end + dos::kCrLf.size();
  }
  // A closing CR LF opens no further line: "ab\r\n" has nothing at index 1, where start equals the
  // size. Index 0 is exempt, so an empty box still gives an empty first line.
  if (start >= box.size() && index > 0) return std::nullopt;
  const std::size_t end = box.find(dos::kCrLf, start);
  return LineSpan{start, (end == std::string_view::npos ? box.size() : end) - start};
}

// The index of the line that holds the position.
std::size_t line_at(std::string_view box, std::size_t position) {
  const std::string_view before = box.substr(0, std::min(position, box.size()));
  std::size_t count = 0;
  for (std::size_t at = before.find(dos::kCrLf); at != std::string_view::npos;
       at = before.find(dos::kCrLf, at + dos::kCrLf.size())) {
    ++count;
  }
  return count;
}

struct MainControls {
  forms::Control& list;
  forms::Control& box;
  forms::Control& go;
};

MainControls controls_of(forms::Runtime& runtime) {
  return MainControls{runtime.control(kFormName, names::kArchiveList),
                      runtime.control(kFormName, names::kDescriptionBox),
                      runtime.control(kFormName, names::kGoButton)};
}

// The pair at a 0-based index of the list and the box.
Pair pair_at(forms::Runtime& runtime, const MainControls& main, std::size_t index) {
  Pair pair;
  pair.number = index + 1;
  pair.count = main.list.item_count();
  pair.name = main.list.item(static_cast<long>(index));
  const dos::Text directory =
      dos::specification_directory(runtime.control(kFormName, names::kSpecificationField).text());
  pair.host = dos::shown_host_name(directory, pair.name);
  const dos::Text box = main.box.text();
  if (const auto span = line_span(box.view(), index)) {
    pair.line = dos::Text(box.view().substr(span->start, span->length));
  }
  return pair;
}

// The pair that the focus points at, when it points at one.
std::optional<std::size_t> focused_pair(const forms::Runtime& runtime, const MainControls& main) {
  const forms::Control* focus = runtime.focus();
  // Needs a list that is not empty, or the subtraction wraps round; status_of returns earlier when
  // there are no archives.
  const std::size_t last = main.list.item_count() - 1;
  if (focus == &main.list || focus == &main.go) {
    // A negative list index, as with no selection, is taken as the first pair.
    return std::min(static_cast<std::size_t>(std::max(0L, main.list.list_index())), last);
  }
  if (focus == &main.box) {
    // After a closing CR LF the caret can stand one line past the last pair, so the index is held
    // to the last.
    return std::min(line_at(main.box.text().view(), main.box.caret_position()), last);
  }
  return std::nullopt;
}

dos::Text status_of(forms::Runtime& runtime) {
  const MainControls main = controls_of(runtime);
  const std::size_t archives = main.list.item_count();
  if (archives == 0) return main.list.tag().empty() ? dos::Text(kMainKeys) : main.list.tag();
  const std::size_t lines = count_lines(main.box.text());
  if (lines == 0) return dos::Text(kMainKeys);
  if (lines != archives) {
    return dos::Text(counted(archives, "archive") + ", " + counted(lines, "line"));
  }
  const std::optional<std::size_t> index = focused_pair(runtime, main);
  if (!index) return dos::Text(kMainKeys);
  return pair_text(pair_at(runtime, main, *index), forms::Runtime::kStatusWidth);
}

}  // namespace

dos::Text pair_text(const Pair& pair, std::size_t width) {
  std::string head = std::to_string(pair.number) + "/" + std::to_string(pair.count);
  head.append(kGap).append(pair.name.view()).append(kGap);
  std::string host = host_name_differs(pair.name, pair.host) ? pair.host.bytes() : std::string();
  const std::string_view line = pair.line.view();
  const auto used = [&] {
    return head.size() + (host.empty() ? 0 : host.size() + kGap.size()) + kArrow.size();
  };
  // The host name gives way before the line does, though up to kLineKept bytes of the line are
  // reserved. With width 80, a head of 20, a host of 40 and a line of 50, the total is 115; fixed
  // is 20+2+3+24 = 49, so the host gets 31 and the line the remaining 24.
  if (used() + line.size() > width && !host.empty()) {
    const std::size_t line_kept = std::min(line.size(), kLineKept);
    const std::size_t fixed = head.size() + kGap.size() + kArrow.size() + line_kept;
    const std::size_t room = width > fixed ? width - fixed : 0;
    host = room < kHostShortest ? std::string() : cut_middle(host, room);
  }
  std::string text = head;
  if (!host.empty()) text.append(host).append(kGap);
  text.append(kArrow);
  // The sizes are unsigned, so the comparison comes before the subtraction. A head that alone
  // exceeds the width leaves no room for the line and is cut by the resize below.
  text.append(line.substr(0, width > text.size() ? width - text.size() : 0));
  if (text.size() > width) text.resize(width);
  return dos::Text(text);
}

dos::Text main_status_line(forms::Runtime& runtime) {
  // The status line shows what it can; it never ends the program.
  try {
    return status_of(runtime);
  } catch (const dos::RuntimeError&) {
  } catch (const std::bad_alloc&) {
  }
  return dos::Text(kMainKeys);
}

bool step_pairs(forms::Runtime& runtime, const forms::KeyEvent& key) {
  try {
    const MainControls main = controls_of(runtime);
    const std::size_t archives = main.list.item_count();
    if (runtime.focus() != &main.go || archives == 0) return false;
    const long last = static_cast<long>(archives) - 1;
    // With no selection the first pair counts as current, so Down goes to the second.
    const long current = std::max(0L, main.list.list_index());
    long target = current;
    switch (key.key) {
      case forms::Key::kUp:
        target = current - 1;
        break;
      case forms::Key::kDown:
        target = current + 1;
        break;
      case forms::Key::kHome:
        target = 0;
        break;
      case forms::Key::kEnd:
        target = last;
        break;
      default:
        return false;
    }
    // Up on the first pair gives -1 and is held at 0; the key still counts as used.
    target = std::clamp(target, 0L, last);
    main.list.set_list_index(target);
    const dos::Text box = main.box.text();
    // When the box has fewer lines than the list has archives, the selection moves alone and the
    // caret and mark stay where they were.
    if (const auto span = line_span(box.view(), static_cast<std::size_t>(target))) {
      main.box.set_caret_position(static_cast<long>(span->start));
      main.box.set_mark(span->start, span->length);
    }
    return true;
  } catch (const dos::RuntimeError&) {
    return false;
  }
}

}  // namespace mainfrm
