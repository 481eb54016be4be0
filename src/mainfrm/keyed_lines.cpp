/*
 * Matches the lines of a description file to the listed archives by the name each line begins
 * with. is_keyed() looks at the first line that is not blank to decide whether the file is keyed
 * at all; keyed_lines() then takes every line through key_of() and files its text under the
 * archive's index. The result is complete or a refusal: the first line that fits no archive, fits
 * several or repeats one ends the work, and so does an archive left without a line.
 */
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

// An empty line counts as blank too, since all_of holds for an empty range.
bool blank_line(std::string_view bytes) {
  return std::ranges::all_of(bytes, is_blank);
}

// What a line's key names: the archives of the best match (one, or several when the line
// could name any of them), and where the key ends in the line's bytes.
struct KeyFound {
  std::vector<std::size_t> archives;
  // Counts the quotes of a quoted key; stays 0 when no archive matched.
  std::size_t end = 0;
};

// Whether a key of length bytes at the line's start is followed by what ends a key.
bool key_ends_at(std::string_view line, std::size_t length, bool end_of_line_ends) {
  // length must not exceed the line's size, which both callers make sure of before the index is
  // used. With length 5, "A.ZIP text" ends its key at the blank, while "A.ZIPX" does not.
  return length == line.size() ? end_of_line_ends : is_blank(line[length]);
}

// A key in double or single quotes that equals a listed name.
std::optional<KeyFound> quoted_key(std::string_view chars,
                                   const std::vector<ListedArchive>& archives,
                                   bool end_of_line_ends) {
  if (chars.empty() || (chars.front() != '"' && chars.front() != '\'')) return std::nullopt;
  // The search starts behind the opening quote, and only the same character closes the key, so a
  // name in double quotes may hold an apostrophe.
  const std::size_t close = chars.find(chars.front(), 1);
  if (close == std::string_view::npos || !key_ends_at(chars, close + 1, end_of_line_ends)) {
    return std::nullopt;
  }
  const std::string_view inside = chars.substr(1, close - 1);
  KeyFound found;
  // The loop does not stop at the first match: several archives that fit are all reported, so that
  // the caller can refuse the line as ambiguous.
  for (std::size_t i = 0; i < archives.size(); ++i) {
    const ListedArchive& archive = archives[i];
    const bool names_it = dos::same_letters(inside, archive.name.view()) ||
                          (!archive.host.empty() && dos::same_letters(inside, archive.host.view()));
    if (names_it) found.archives.push_back(i);
  }
  if (found.archives.empty()) return std::nullopt;
  found.end = close + 1;
  return found;
}

// The longest listed name that the line begins with. Where names of several archives are
// that long, one spelt exactly as the line spells it wins.
KeyFound plain_key(std::string_view chars, const std::vector<ListedArchive>& archives,
                   bool end_of_line_ends) {
  struct Candidate {
    std::size_t archive = 0;
    std::size_t length = 0;
    bool exact = false;
  };
  std::vector<Candidate> candidates;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < archives.size(); ++i) {
    for (const dos::Text* name : {&archives[i].name, &archives[i].host}) {
      const std::string_view key = name->view();
      // An empty name, such as a host name that is not set, would match every line. The size test
      // also keeps key_ends_at() within the line.
      if (key.empty() || key.size() > chars.size()) continue;
      if (!dos::same_letters(chars.substr(0, key.size()), key)) continue;
      if (!key_ends_at(chars, key.size(), end_of_line_ends)) continue;
      candidates.push_back(Candidate{i, key.size(), chars.substr(0, key.size()) == key});
      longest = std::max(longest, key.size());
    }
  }
  // With the host names "A" and "A B", the line "A B text" matches both, at lengths 1 and 3; only
  // the longer one stays.
  std::erase_if(candidates, [&](const Candidate& c) { return c.length < longest; });
  const auto archives_of = [](const std::vector<Candidate>& from) {
    std::vector<std::size_t> out;
    for (const Candidate& c : from) {
      // An archive whose name and host name are the same letters yields two candidates but must
      // count once, or it would look ambiguous with itself.
      if (std::ranges::find(out, c.archive) == out.end()) out.push_back(c.archive);
    }
    return out;
  };
  KeyFound found;
  found.archives = archives_of(candidates);
  // For the host names "a.zip" and "A.ZIP", a line beginning "a.zip" goes to the first. When no
  // archive or more than one is spelt exactly so, all of them stay and the line remains ambiguous.
  if (found.archives.size() > 1) {
    std::vector<Candidate> exact = candidates;
    std::erase_if(exact, [](const Candidate& c) { return !c.exact; });
    if (archives_of(exact).size() == 1) found.archives = archives_of(exact);
  }
  if (!found.archives.empty()) found.end = longest;
  return found;
}

KeyFound key_of(std::string_view bytes, const std::vector<ListedArchive>& archives,
                bool end_of_line_ends) {
  // A quoted text that equals no listed name is tried again as a plain key, so a name that itself
  // begins with a quote can still match.
  if (auto quoted = quoted_key(bytes, archives, end_of_line_ends)) return *quoted;
  return plain_key(bytes, archives, end_of_line_ends);
}

std::string label_of(const ListedArchive& archive) {
  return archive_label(archive.name, archive.host).bytes();
}

std::string line_shown(std::string_view bytes) {
  // A longer line shows its first 57 bytes and three dots, 60 in all.
  if (bytes.size() <= kShownLineMax) return std::string(bytes);
  return std::string(bytes.substr(0, kShownLineMax - 3)) + "...";
}

KeyedRefusal refusal(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append(dos::kCrLf);
  text.append(kNotLoaded);
  // The cut comes off the end, so an overlong message loses its closing sentence first.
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
    // Three labels read "A, B or C", two read "A or B".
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
  // Here a name that fills the whole line is not taken as a key, so a file that starts with a bare
  // archive name counts as positional.
  return first != lines.end() && !key_of(first->bytes, archives, false).archives.empty();
}

KeyedLines keyed_lines(const std::vector<FileLine>& lines,
                       const std::vector<ListedArchive>& archives) {
  std::vector<dos::Text> descriptions(archives.size());
  // 0 means that the archive has no line yet, which relies on file lines being numbered from 1.
  std::vector<std::size_t> line_of(archives.size(), 0);
  for (const FileLine& line : lines) {
    if (blank_line(line.bytes)) continue;
    // Once the file is known to be keyed, a bare name is a key as well and gives its archive an
    // empty description.
    const KeyFound key = key_of(line.bytes, archives, true);
    if (key.archives.empty()) return names_nothing(line);
    if (key.archives.size() > 1) return names_several(line, archives, key.archives);
    const std::size_t archive = key.archives.front();
    if (line_of[archive] != 0) return named_twice(archives[archive], line_of[archive], line.number);
    line_of[archive] = line.number;
    // A key that fills the line makes key.end equal to the size, for which substr gives an empty
    // view.
    std::string_view description = line.bytes.substr(key.end);
    while (!description.empty() && is_blank(description.front())) description.remove_prefix(1);
    // The description is cut to the text limit before the text is built from it; an overlong one
    // is shortened, not refused.
    descriptions[archive] = dos::Text(description.substr(0, dos::kTextMax));
  }
  // line_of is tested rather than the description, because an empty description is a valid result.
  for (std::size_t i = 0; i < archives.size(); ++i) {
    if (line_of[i] == 0) return without_line(archives[i]);
  }
  return descriptions;
}

}  // namespace mainfrm
