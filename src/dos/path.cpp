#include "dos/path.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "dos/error.h"
#include "dos/host_walk.h"
#include "dos/name_rule.h"
#include "dos/names.h"
#include "dos/typed_names.h"

namespace dos {

namespace {

constexpr std::size_t kFullPathMax = 129;
constexpr std::string_view kRefusedCharacters = "\"+,:;<=>[]|";

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

bool is_refused(char c) {
  return static_cast<unsigned char>(c) < 0x20 ||
         kRefusedCharacters.find(c) != std::string_view::npos;
}

std::vector<std::string> split_components(std::string_view text) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : text) {
    if (is_separator(c)) {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// One directory or file name in its DOS form: capitals, 8.3 cut.
std::string dos_component(std::string_view part) {
  if (part.front() == ' ') raise(ErrorCode::kBadFileName);
  const std::size_t dot = part.find('.');
  if (dot != std::string_view::npos && part.find('.', dot + 1) != std::string_view::npos) {
    raise(ErrorCode::kBadFileName);
  }
  std::string base(part.substr(0, dot));
  std::string extension(dot == std::string_view::npos ? "" : part.substr(dot + 1));
  if (dot == std::string_view::npos && base.size() > 8) {
    extension = base.substr(8);
    base.resize(8);
  }
  if (base.size() > 8) base.resize(8);  // a base followed by "." keeps 8 characters
  if (extension.size() > 3) extension.resize(3);
  // Blanks at the end of the base or the extension are padding, not part of the name.
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!extension.empty() && extension.back() == ' ') extension.pop_back();
  std::string out = base;
  if (!extension.empty()) out += "." + extension;
  if (out.empty()) raise(ErrorCode::kBadFileName);  // only dots and blanks
  for (char& c : out) c = to_capital(c);
  return out;
}

// The components of a canonical path ("X:\" then names joined by "\").
std::vector<std::string> full_path_components(std::string_view full) {
  return split_components(full.substr(2));
}

// A folder whose DOS name is spelt on the host in those capitals, or in small letters where
// no entry has the capitals, keeps that name whatever else its folder holds (names.h): it is
// entered by that spelling at once. Invalid when neither spelling is a folder itself (a
// link, a file, nothing), which the full look-up then settles.
HostFd enter_plain_spelling(const HostFd& folder, const std::string& dos_name,
                            std::filesystem::path& shown) {
  if (!is_dos_name(dos_name) || capitals(dos_name) != dos_name) return HostFd();
  if (HostFd entered = open_plain_folder(folder, dos_name); entered.valid()) {
    shown /= dos_name;
    return entered;
  }
  if (errno != ENOENT) return HostFd();  // taken by a link or a file: the look-up decides
  const std::string small = small_letters(dos_name);
  if (small == dos_name) return HostFd();
  HostFd entered = open_plain_folder(folder, small);
  if (entered.valid()) shown /= small;
  return entered;
}

// The folder of the first count components, walked one component at a time from the
// drive's folder: each DOS name looked up in the folder open before it, each step taken by
// the link rule. shown receives the host path as walked.
HostFd walk_folders(const Machine& on, const Drive& drive,
                    const std::vector<std::string>& components, std::size_t count,
                    std::filesystem::path& shown) {
  std::size_t start = 0;
  HostFd folder;
  if (std::optional<Machine::KnownFolder> known = on.known_folder(drive, components, count)) {
    folder = std::move(known->folder);
    shown = std::move(known->shown);
    start = known->depth;
  } else {
    shown = drive.host_folder;
    folder = on.open_drive_folder(drive);
  }
  for (std::size_t i = start; i < count; ++i) {
    if (HostFd entered = enter_plain_spelling(folder, components[i], shown); entered.valid()) {
      folder = std::move(entered);
      continue;
    }
    const std::optional<Entry> entry = find_dos_name_at(folder.get(), components[i]);
    if (!entry || entry->kind != EntryKind::kFolder) raise(ErrorCode::kPathNotFound);
    shown /= entry->host_name;
    folder = enter_folder(folder, entry->host_name, shown);
  }
  return folder;
}

// A part that is no DOS name as typed but the host name of an entry of the folder reached so
// far stands for that entry's DOS name; every other part is cut to its DOS form.
std::string typed_component(const Machine& on, char letter, const std::vector<std::string>& folders,
                            const std::string& part) {
  if (names_by_host_name(part)) {
    try {
      std::filesystem::path shown;
      const HostFd folder = walk_folders(on, *on.drive(letter), folders, folders.size(), shown);
      if (const std::optional<Entry> entry = find_typed_name(descriptor_path(folder.get()), part)) {
        return entry->dos_name.bytes();
      }
    } catch (const RuntimeError&) {
      // A folder on the way that does not exist holds no entry of that name.
    }
  }
  return dos_component(part);
}

const Drive& drive_of(const Text& full_path, const Machine& on) {
  const Drive* drive = full_path.size() >= 2 ? on.drive(full_path.bytes()[0]) : nullptr;
  if (drive == nullptr) raise(ErrorCode::kDeviceUnavailable);
  return *drive;
}

}  // namespace

Text canonicalize(const Text& name, const Machine& on) {
  std::string_view text = name.view();
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);

  char letter = on.current_drive();
  if (text.size() >= 2 && text[1] == ':' &&
      ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
    letter = to_capital(text[0]);
    text.remove_prefix(2);
  }
  if (on.drive(letter) == nullptr) raise(ErrorCode::kDeviceUnavailable);
  for (const char c : text) {
    if (is_refused(c)) raise(ErrorCode::kBadFileName);
  }

  std::vector<std::string> components;
  if (text.empty() || !is_separator(text.front())) {
    components = split_components(on.current_directory(letter).view());
  }
  const std::vector<std::string> parts = split_components(text);
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (components.empty()) raise(ErrorCode::kBadFileName);
      components.pop_back();
      continue;
    }
    components.push_back(typed_component(on, letter, components, part));
  }
  const bool directory_form =
      text.empty() || is_separator(text.back()) || parts.back() == "." || parts.back() == "..";

  std::string full(1, letter);
  full += ":\\";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) full += '\\';
    full += components[i];
  }
  if (directory_form && !components.empty()) full += '\\';
  if (full.size() > kFullPathMax) raise(ErrorCode::kBadFileName);
  return Text(full);
}

FullPathParts split_full_path(const Text& full_path) {
  const std::string_view full = full_path.view();
  const std::size_t last = full.rfind('\\');
  if (last == std::string_view::npos) return FullPathParts{Text(), full_path};
  return FullPathParts{Text(full.substr(0, last + 1)), Text(full.substr(last + 1))};
}

Text specification_directory(const Text& specification) {
  const std::string_view typed = specification.view();
  const std::size_t last = typed.find_last_of("\\/");
  if (last != std::string_view::npos) return Text(typed.substr(0, last + 1));
  const bool drive_prefix = typed.size() >= 2 && typed[1] == ':' && to_capital(typed[0]) >= 'A' &&
                            to_capital(typed[0]) <= 'Z';
  return drive_prefix ? Text(typed.substr(0, 2)) : Text();
}

std::filesystem::path host_folder(const Text& full_directory, const Machine& on) {
  return host_folder_place(full_directory, on).shown;
}

HostPlace host_folder_place(const Text& full_directory, const Machine& on) {
  const Drive& drive = drive_of(full_directory, on);
  const std::vector<std::string> components = full_path_components(full_directory.view());
  HostPlace place;
  place.folder = walk_folders(on, drive, components, components.size(), place.shown);
  place.name = ".";
  return place;
}

std::filesystem::path host_path(const Text& name, const Machine& on) {
  return host_path_of_full(canonicalize(name, on), on);
}

std::filesystem::path host_path_of_full(const Text& full, const Machine& on) {
  return host_place_of_full(full, on).shown;
}

HostPlace host_place_of_full(const Text& full, const Machine& on) {
  const Drive& drive = drive_of(full, on);
  const std::vector<std::string> components = full_path_components(full.view());
  HostPlace place;
  if (components.empty()) {
    place.folder = walk_folders(on, drive, components, 0, place.shown);
    place.name = ".";
    return place;
  }
  place.folder = walk_folders(on, drive, components, components.size() - 1, place.shown);
  const std::string& last = components.back();
  const std::optional<Entry> entry = find_dos_name_at(place.folder.get(), last);
  place.name = entry ? entry->host_name : last;
  place.shown /= place.name;
  return place;
}

}  // namespace dos
