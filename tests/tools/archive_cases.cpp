/*
 * Parses a line-based table into ArchiveCase records and collects complaints as text instead of
 * stopping at the first. A line is split at its first space into a key and a value: the key "case"
 * starts a record, and other keys are looked up in the map from setters(), whose functions fill
 * the latest record. A last pass reports records left without arguments or with a negative status,
 * so a caller has to look at errors as well as cases.
 */
#include "tools/archive_cases.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace pkzip_testing {

namespace {

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Succeeds only when from_chars uses up the whole text: "12" is read, "12x" and "" are refused.
// For "12x" the number has already become 12, so only the return value tells.
template <typename Number>
bool read_number(const std::string& text, Number& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

// Each key, and what its value sets; false when the value does not fit it.
using Setter = std::function<bool(ArchiveCase&, const std::string&)>;
const std::map<std::string, Setter>& setters() {
  static const std::map<std::string, Setter> table{
      {"args",
       [](ArchiveCase& c, const std::string& value) {
         c.arguments = words_of(value);
         return !c.arguments.empty();
       }},
      {"status",
       [](ArchiveCase& c, const std::string& value) { return read_number(value, c.status); }},
      {"says",
       [](ArchiveCase& c, const std::string& value) {
         // Repeated lines of this key add up; for the keys that store a value, a later line
         // replaces the earlier one.
         c.says.push_back(value);
         return !value.empty();
       }},
      {"ends",
       [](ArchiveCase& c, const std::string& value) {
         c.ends = value;
         return !value.empty();
       }},
      {"unchanged",
       [](ArchiveCase& c, const std::string& value) {
         c.unchanged = true;
         return value.empty();
       }},
      {"damaged",
       [](ArchiveCase& c, const std::string& value) {
         c.damaged = true;
         return value.empty();
       }},
      {"kept",
       [](ArchiveCase& c, const std::string& value) {
         c.kept = words_of(value);
         return !c.kept.empty();
       }},
      {"entries",
       [](ArchiveCase& c, const std::string& value) {
         // Read into a local first, so that a bad number leaves the optional as it was.
         std::size_t count = 0;
         if (!read_number(value, count)) return false;
         c.entries = count;
         return true;
       }},
      {"diz",
       [](ArchiveCase& c, const std::string& value) {
         // An empty value still sets the optional, which keeps an empty text apart from no such
         // line.
         c.diz = value;
         return true;
       }},
      {"comment",
       [](ArchiveCase& c, const std::string& value) {
         c.comment = value;
         return true;
       }},
  };
  return table;
}

}  // namespace

ArchiveCases read_archive_cases(const std::filesystem::path& table) {
  ArchiveCases read;
  std::ifstream in(table);
  if (!in) read.errors.push_back("cannot read " + table.string());
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const std::string where = table.filename().string() + ":" + std::to_string(number) + ": ";
    if (line.empty() || line.starts_with('#')) continue;
    const std::size_t space = line.find(' ');
    // Without a space, find gives npos and the whole line becomes the key, with an empty value.
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "case") {
      ArchiveCase& added = read.cases.emplace_back();
      added.name = value;
      added.line = number;
      if (value.empty()) read.errors.push_back(where + "a case without a name");
      continue;
    }
    const auto setter = setters().find(key);
    // Tested before a setter runs, since back() on an empty vector is undefined.
    if (read.cases.empty()) {
      read.errors.push_back(where + "a line before the first case");
    } else if (setter == setters().end()) {
      read.errors.push_back(where + "no key " + key);
    } else if (!setter->second(read.cases.back(), value)) {
      read.errors.push_back(where + "a value that does not fit " + key);
    }
  }
  for (const ArchiveCase& c : read.cases) {
    // A status still at its initial -1 means that no status line was read.
    if (c.arguments.empty() || c.status < 0) {
      read.errors.push_back(table.filename().string() + ":" + std::to_string(c.line) + ": " +
                            c.name + " lacks args or status");
    }
  }
  return read;
}

}  // namespace pkzip_testing
