#include "mainfrm/keyed_lines.h"

#include <algorithm>
#include <optional>
#include <string>

#include "dos/codepage.h"
#include "mainfrm/archive_label.h"

namespace mainfrm {

namespace {

// How much of a refused line its message shows.
constexpr std::size_t kShownLineMax = 60;
constexpr std::string_view kNotLoaded = "The description lines were not loaded.";

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool blank_line(std::string_view bytes) {
  return std::ranges::all_of(bytes, is_blank);
}

bool same_letters(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return dos::capital_letter(static_cast<unsigned char>(x)) ==
           dos::capital_letter(static_cast<unsigned char>(y));
  });
}

// A line read as characters of the DOS character set, so that it can be compared with the
// names the list shows: a line that is well-formed UTF-8, as Linux editors write it, as its
// characters' code page 437 bytes ("?" for one the code page lacks), any other line as its
// bytes. ends[i] is the offset in the line's bytes just after character i.
struct LineView {
  std::string chars;
  std::vector<std::size_t> ends;
};

LineView view_of(std::string_view bytes) {
  LineView view;
  view.chars.reserve(bytes.size());
  view.ends.reserve(bytes.size());
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const auto character = dos::decode_utf8(bytes.substr(offset));
    if (!character) break;
    offset += character->length;
    const char32_t code_point = character->code_point;
    unsigned char byte = code_point < 0x80 ? static_cast<unsigned char>(code_point)
                                           : dos::unicode_to_cp437(code_point);
    if (byte == 0 && code_point != 0) byte = '?';
    view.chars += static_cast<char>(byte);
    view.ends.push_back(offset);
  }
  if (offset == bytes.size()) return view;
  // Not UTF-8: the bytes as they stand.
  view.chars.assign(bytes);
  view.ends.resize(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) view.ends[i] = i + 1;
  return view;
}

// What a line's key names: the archives of the best match (one, or several when the line
// could name any of them), and where the key ends in the line's bytes.
struct KeyFound {
  std::vector<std::size_t> archives;
  std::size_t end = 0;
};

// Whether a key of length characters at the line's start is followed by what ends a key.
bool key_ends_at(const std::string& chars, std::size_t length, bool end_of_line_ends) {
  return length == chars.size() ? end_of_line_ends : is_blank(chars[length]);
}

// A key in double or single quotes that equals a listed name.
std::optional<KeyFound> quoted_key(const LineView& line, const std::vector<ListedArchive>& archives,
                                   bool end_of_line_ends) {
  const std::string& chars = line.chars;
  if (chars.empty() || (chars.front() != '"' && chars.front() != '\'')) return std::nullopt;
  const std::size_t close = chars.find(chars.front(), 1);
  if (close == std::string::npos || !key_ends_at(chars, close + 1, end_of_line_ends)) {
    return std::nullopt;
  }
  const std::string_view inside = std::string_view(chars).substr(1, close - 1);
  KeyFound found;
  for (std::size_t i = 0; i < archives.size(); ++i) {
    const ListedArchive& archive = archives[i];
    const bool names_it = same_letters(inside, archive.name.view()) ||
                          (!archive.host.empty() && same_letters(inside, archive.host.view()));
    if (names_it) found.archives.push_back(i);
  }
  if (found.archives.empty()) return std::nullopt;
  found.end = line.ends[close];
  return found;
}

// The longest listed name that the line begins with. Where names of several archives are
// that long, one spelt exactly as the line spells it wins.
KeyFound plain_key(const LineView& line, const std::vector<ListedArchive>& archives,
                   bool end_of_line_ends) {
  struct Candidate {
    std::size_t archive = 0;
    std::size_t length = 0;
    bool exact = false;
  };
  std::vector<Candidate> candidates;
  std::size_t longest = 0;
  const std::string_view chars = line.chars;
  for (std::size_t i = 0; i < archives.size(); ++i) {
    for (const dos::Text* name : {&archives[i].name, &archives[i].host}) {
      const std::string_view key = name->view();
      if (key.empty() || key.size() > chars.size()) continue;
      if (!same_letters(chars.substr(0, key.size()), key)) continue;
      if (!key_ends_at(line.chars, key.size(), end_of_line_ends)) continue;
      candidates.push_back(Candidate{i, key.size(), chars.substr(0, key.size()) == key});
      longest = std::max(longest, key.size());
    }
  }
  std::erase_if(candidates, [&](const Candidate& c) { return c.length < longest; });
  const auto archives_of = [](const std::vector<Candidate>& from) {
    std::vector<std::size_t> out;
    for (const Candidate& c : from) {
      if (std::ranges::find(out, c.archive) == out.end()) out.push_back(c.archive);
    }
    return out;
  };
  KeyFound found;
  found.archives = archives_of(candidates);
  if (found.archives.size() > 1) {
    std::vector<Candidate> exact = candidates;
    std::erase_if(exact, [](const Candidate& c) { return !c.exact; });
    if (archives_of(exact).size() == 1) found.archives = archives_of(exact);
  }
  if (!found.archives.empty()) found.end = line.ends[longest - 1];
  return found;
}

KeyFound key_of(std::string_view bytes, const std::vector<ListedArchive>& archives,
                bool end_of_line_ends) {
  const LineView line = view_of(bytes);
  if (auto quoted = quoted_key(line, archives, end_of_line_ends)) return *quoted;
  return plain_key(line, archives, end_of_line_ends);
}

std::string label_of(const ListedArchive& archive) {
  return archive_label(archive.name, archive.host).bytes();
}

std::string line_shown(std::string_view bytes) {
  if (bytes.size() <= kShownLineMax) return std::string(bytes);
  return std::string(bytes.substr(0, kShownLineMax - 3)) + "...";
}

KeyedRefusal refusal(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append(dos::kCrLf);
  text.append(kNotLoaded);
  if (text.size() > dos::kTextMax) text.resize(dos::kTextMax);
  return KeyedRefusal{dos::Text(text)};
}

KeyedRefusal names_nothing(const FileLine& line) {
  return refusal({"Line " + std::to_string(line.number) +
                      " of the description file names no archive of the list:",
                  line_shown(line.bytes), "Begin it with an archive's name, or remove it."});
}

KeyedRefusal names_several(const FileLine& line, const std::vector<ListedArchive>& archives,
                           const std::vector<std::size_t>& named) {
  std::string which;
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (i > 0) which += i + 1 == named.size() ? " or " : ", ";
    which += label_of(archives[named[i]]);
  }
  return refusal(
      {"Line " + std::to_string(line.number) + " of the description file could name " + which + ".",
       "Begin it with the DOS name of the archive it is for."});
}

KeyedRefusal named_twice(const ListedArchive& archive, std::size_t first, std::size_t second) {
  return refusal({label_of(archive) + " is named twice,",
                  "in lines " + std::to_string(first) + " and " + std::to_string(second) +
                      " of the description file. Keep one of the two lines."});
}

KeyedRefusal without_line(const ListedArchive& archive) {
  return refusal({label_of(archive) + " has no line.",
                  "Add a line to the description file that begins with its name."});
}

}  // namespace

bool is_keyed(const std::vector<FileLine>& lines, const std::vector<ListedArchive>& archives) {
  const auto first = std::ranges::find_if_not(lines, blank_line, &FileLine::bytes);
  return first != lines.end() && !key_of(first->bytes, archives, false).archives.empty();
}

KeyedLines keyed_lines(const std::vector<FileLine>& lines,
                       const std::vector<ListedArchive>& archives) {
  std::vector<dos::Text> descriptions(archives.size());
  std::vector<std::size_t> line_of(archives.size(), 0);
  for (const FileLine& line : lines) {
    if (blank_line(line.bytes)) continue;
    const KeyFound key = key_of(line.bytes, archives, true);
    if (key.archives.empty()) return names_nothing(line);
    if (key.archives.size() > 1) return names_several(line, archives, key.archives);
    const std::size_t archive = key.archives.front();
    if (line_of[archive] != 0) return named_twice(archives[archive], line_of[archive], line.number);
    line_of[archive] = line.number;
    std::string_view description = line.bytes.substr(key.end);
    while (!description.empty() && is_blank(description.front())) description.remove_prefix(1);
    descriptions[archive] = dos::Text(description.substr(0, dos::kTextMax));
  }
  for (std::size_t i = 0; i < archives.size(); ++i) {
    if (line_of[i] == 0) return without_line(archives[i]);
  }
  return descriptions;
}

}  // namespace mainfrm
