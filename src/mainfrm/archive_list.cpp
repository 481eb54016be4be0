// Fills List1 with the names of the files that match the specification in Text2.
//
// The list shows the archives that the specification names now: every run first empties
// it, also when the specification is empty or refused. A failure of the search or of the
// list ends the run quietly, the names added before it kept. Beside each name the list
// keeps, never shown, the identity of the file that the name led to, so that the batch can
// tell whether the name still leads to it. The names of one run go into the list in one
// merge, which gives the same list as adding them one by one. When the specification
// matches nothing, the list's tag keeps what was looked for and where, for the status line.
#include <new>
#include <vector>

#include "dos/error.h"
#include "dos/files.h"
#include "dos/path.h"
#include "dos/search.h"
#include "mainfrm/listed_identity.h"
#include "mainfrm/mainfrm.h"
#include "mainfrm/names.h"

namespace mainfrm {

namespace {

// Every name the search reports, in its order, with its file's identity, and whether the
// search went to its end. A failure stops the gathering; the names reported before it are
// returned all the same.
struct Matches {
  std::vector<forms::ListItem> files;
  bool complete = false;
};

Matches matching_files(const dos::Text& specification) {
  Matches matches;
  std::vector<forms::ListItem>& files = matches.files;
  try {
    dos::Text name = dos::first_match(specification);
    if (!name.empty()) files.reserve(dos::matches_left() + 1);
    for (; !name.empty(); name = dos::next_match()) {
      files.push_back(forms::ListItem{std::move(name), listed_identity(dos::match_identity())});
    }
    matches.complete = true;
  } catch (const dos::RuntimeError&) {
  } catch (const std::bad_alloc&) {
  }
  return matches;
}

// What the status line says when a specification matches nothing: what was looked for and
// where, "No file matches *.ZIP in C:\ARC\".
dos::Text no_match_notice(const dos::Text& specification) {
  try {
    const dos::FullPathParts parts = dos::split_full_path(dos::canonicalize(specification));
    const dos::Text pattern = parts.name.empty() ? dos::Text("*.*") : parts.name;
    return dos::Text("No file matches ") + pattern + dos::Text(" in ") + parts.directory;
  } catch (const dos::RuntimeError&) {
    return dos::Text();
  }
}

// Adds the files to the list. When the one merge finds no room, which leaves the files as
// they were, they go in one at a time until the list takes no more.
void add_files(forms::Control& list, std::vector<forms::ListItem> files) {
  try {
    list.add_items(std::move(files));
    return;
  } catch (const std::bad_alloc&) {
  }
  for (forms::ListItem& file : files) list.add_items(std::vector<forms::ListItem>{std::move(file)});
}

}  // namespace

void fill_archive_list(forms::Runtime& runtime) {
  try {
    forms::Control& list = runtime.control(kFormName, names::kArchiveList);
    list.clear_items();
    list.set_tag(dos::Text());
    const dos::Text specification = runtime.control(kFormName, names::kSpecificationField).text();
    if (specification.empty()) return;
    Matches matches = matching_files(specification);
    if (matches.complete && matches.files.empty()) list.set_tag(no_match_notice(specification));
    add_files(list, std::move(matches.files));
  } catch (const dos::RuntimeError&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace mainfrm
