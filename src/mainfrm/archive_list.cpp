// Fills List1 with the names of the files that match the specification in Text2.
//
// The list shows the archives that the specification names now: every run first empties
// it, also when the specification is empty or refused. A failure of the search or of the
// list ends the run quietly, the names added before it kept. Beside each name the list
// keeps, never shown, the identity of the file that the name led to, so that the batch can
// tell whether the name still leads to it. The names of one run go into the list in one
// merge, which gives the same list as adding them one by one.
#include <new>
#include <vector>

#include "dos/error.h"
#include "dos/files.h"
#include "dos/search.h"
#include "mainfrm/listed_identity.h"
#include "mainfrm/mainfrm.h"
#include "mainfrm/names.h"

namespace mainfrm {

namespace {

// Every name the search reports, in its order, with its file's identity. A failure stops
// the gathering; the names reported before it are returned all the same.
std::vector<forms::ListItem> matching_files(const dos::Text& specification) {
  std::vector<forms::ListItem> files;
  try {
    dos::Text name = dos::first_match(specification);
    if (!name.empty()) files.reserve(dos::matches_left() + 1);
    for (; !name.empty(); name = dos::next_match()) {
      files.push_back(forms::ListItem{std::move(name), listed_identity(dos::match_identity())});
    }
  } catch (const dos::RuntimeError&) {
  } catch (const std::bad_alloc&) {
  }
  return files;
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
    const dos::Text specification = runtime.control(kFormName, names::kSpecificationField).text();
    if (specification.empty()) return;
    add_files(list, matching_files(specification));
  } catch (const dos::RuntimeError&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace mainfrm
