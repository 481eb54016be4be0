#include "tools/command/program_search.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/error.h"
#include "dos/names.h"
#include "dos/path.h"

namespace command {

namespace {

constexpr std::array<std::string_view, 2> kProgramExtensions{".COM", ".EXE"};
constexpr std::string_view kToolFolder = "Z:\\";

bool names_a_place(std::string_view name) {
  return name.find_first_of(":\\/") != std::string_view::npos;
}

bool has_extension(std::string_view name) {
  const std::size_t last_part = name.find_last_of(":\\/");
  const std::string_view base =
      last_part == std::string_view::npos ? name : name.substr(last_part + 1);
  return base.find('.') != std::string_view::npos;
}

// The folders looked in, each read once for all the spellings it is asked about.
class Folders {
 public:
  explicit Folders(const dos::Machine& on) : on_(on) {}

  // The host path of the plain file whose DOS path is name, if any.
  std::optional<std::filesystem::path> program(const dos::Text& name) {
    try {
      const dos::FullPathParts parts = dos::split_full_path(dos::canonicalize(name, on_));
      const Listing& listing = listing_of(parts.directory);
      const std::optional<dos::Entry> entry = listing.names.find(parts.name.view());
      if (entry && entry->kind == dos::EntryKind::kFile) return listing.folder / entry->host_name;
    } catch (const dos::RuntimeError&) {
      // A name the machine cannot map names no program.
    }
    return std::nullopt;
  }

 private:
  struct Listing {
    dos::Text directory;
    std::filesystem::path folder;
    dos::FolderNames names;
  };

  const Listing& listing_of(const dos::Text& directory) {
    for (const Listing& listing : listings_) {
      if (listing.directory == directory) return listing;
    }
    std::filesystem::path folder = dos::host_folder(directory, on_);
    dos::FolderNames names(folder);
    return listings_.emplace_back(Listing{directory, std::move(folder), std::move(names)});
  }

  const dos::Machine& on_;
  std::vector<Listing> listings_;
};

}  // namespace

std::optional<std::filesystem::path> find_program(const dos::Text& name, const dos::Machine& on) {
  std::vector<dos::Text> spellings{name};
  if (!has_extension(name.view())) {
    for (std::string_view extension : kProgramExtensions) spellings.push_back(name + extension);
  }
  std::vector<dos::Text> places{dos::Text()};
  if (!names_a_place(name.view())) places.emplace_back(kToolFolder);
  Folders folders(on);
  for (const dos::Text& place : places) {
    for (const dos::Text& spelling : spellings) {
      if (auto found = folders.program(place + spelling)) return found;
    }
  }
  return std::nullopt;
}

}  // namespace command
