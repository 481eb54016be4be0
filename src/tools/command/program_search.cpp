#include "tools/command/program_search.h"

#include <array>
#include <string_view>
#include <system_error>
#include <vector>

#include "dos/error.h"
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

std::optional<std::filesystem::path> existing_program(const dos::Text& name,
                                                      const dos::Machine& on) {
  try {
    std::filesystem::path host = dos::host_path(name, on);
    std::error_code error;
    if (std::filesystem::is_regular_file(host, error)) return host;
  } catch (const dos::RuntimeError&) {
    // A name the machine cannot map names no program.
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> find_program(const dos::Text& name, const dos::Machine& on) {
  std::vector<dos::Text> spellings{name};
  if (!has_extension(name.view())) {
    for (std::string_view extension : kProgramExtensions) spellings.push_back(name + extension);
  }
  std::vector<dos::Text> places{dos::Text()};
  if (!names_a_place(name.view())) places.emplace_back(kToolFolder);
  for (const dos::Text& place : places) {
    for (const dos::Text& spelling : spellings) {
      if (auto found = existing_program(place + spelling, on)) return found;
    }
  }
  return std::nullopt;
}

}  // namespace command
