/*
 * Brings folder paths into the one form the lists use. resolve_list_path() cleans the given text,
 * splits off a drive, completes the rest from the list's own folder or the drive's current
 * directory, and canonicalises the result; list_form() then trims it, as it does for the starting
 * path.
 */
#include "forms/list_path.h"

#include "dos/error.h"
#include "dos/machine.h"
#include "dos/path.h"
#include "dos/text.h"

namespace forms {

namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

bool starts_with_drive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':';
}

// A canonical full path in the lists' form: no final "\" below the root.
dos::Text list_form(const dos::Text& full_path) {
  std::string bytes = full_path.bytes();
  // "C:\" has 3 bytes and keeps its backslash, while "C:\DIR\" loses the final one.
  if (bytes.size() > 3 && bytes.back() == '\\') bytes.pop_back();
  return dos::Text(bytes);
}

}  // namespace

dos::Text starting_list_path() {
  const dos::Machine& machine = dos::machine();
  const char drive = machine.current_drive();
  return list_form(dos::Text(std::string{drive, ':'}) + machine.current_directory(drive));
}

dos::Text clean_list_path(const dos::Text& given) {
  std::string cleaned;
  bool in_brackets = false;
  for (const char c : given.bytes()) {
    if (in_brackets) {
      // The "]" ends the skipping but is dropped too. Brackets do not nest: "a[b[c]d" gives "AD".
      in_brackets = c != ']';
    } else if (c == '[') {
      in_brackets = true;
    } else if (c != ' ' && c != '\t') {
      cleaned += dos::to_capital(c);
    }
  }
  return dos::Text(cleaned);
}

dos::Text resolve_list_path(const dos::Text& given, const dos::Text& own_path) {
  const std::string cleaned = clean_list_path(given).bytes();
  const std::string& own = own_path.bytes();
  const char own_drive = own.empty() ? dos::machine().current_drive() : own[0];
  const char drive = starts_with_drive(cleaned) ? cleaned[0] : own_drive;
  const std::string rest = starts_with_drive(cleaned) ? cleaned.substr(2) : cleaned;
  std::string full;
  if (!rest.empty() && is_separator(rest.front())) {
    // A rooted path takes only the drive from own_path, not its folder.
    full = std::string{drive, ':'} + rest;
  } else {
    // Relative: below the folder shown on this drive, or DOS's current one on another.
    if (dos::machine().drive(drive) == nullptr) dos::raise(dos::ErrorCode::kDeviceUnavailable);
    // With own_path "C:\WORK", "SUB" becomes "C:\WORK\SUB", while "D:SUB" goes below the current
    // directory of D.
    std::string base = drive == own_drive ? own
                                          : std::string{drive, ':'} +
                                                dos::machine().current_directory(drive).bytes();
    if (!rest.empty()) {
      if (base.back() != '\\') base += '\\';
      base += rest;
    }
    full = base;
  }
  return list_form(dos::canonicalize(dos::Text(full)));
}

dos::Text join_list_path(const dos::Text& folder, const dos::Text& name) {
  // The folder must not be empty, since its last byte decides whether a backslash is added.
  return folder.bytes().back() == '\\' ? folder + name : folder + "\\" + name;
}

}  // namespace forms
