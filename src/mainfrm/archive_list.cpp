// Fills List1 with the names of the files that match the specification in Text2.
//
// Every run adds to what the list holds; nothing is emptied first. A failure of the search
// or of the list ends the run quietly, the names added before it kept. The names of one
// run go into the list in one merge, which gives the same list as adding them one by one.
#include <new>
#include <vector>

#include "dos/error.h"
#include "dos/search.h"
#include "mainfrm/mainfrm.h"

namespace mainfrm {

namespace {

// Every name the search reports, in its order. A failure stops the gathering; the names
// reported before it are returned all the same.
std::vector<dos::Text> matching_names(const dos::Text& specification) {
  std::vector<dos::Text> names;
  try {
    for (dos::Text name = dos::first_match(specification); !name.empty();
         name = dos::next_match()) {
      names.push_back(std::move(name));
    }
  } catch (const dos::RuntimeError&) {
  } catch (const std::bad_alloc&) {
  }
  return names;
}

// Adds the names to the list. When the one merge finds no room, the names go in one at a
// time until the list takes no more.
void add_names(forms::Control& list, std::vector<dos::Text> names) {
  try {
    list.add_items(names);
    return;
  } catch (const std::bad_alloc&) {
  }
  for (const dos::Text& name : names) list.add_item(name);
}

}  // namespace

void fill_archive_list(forms::Runtime& runtime) {
  try {
    const dos::Text specification = runtime.control(kFormName, "Text2").text();
    if (specification.empty()) return;
    add_names(runtime.control(kFormName, "List1"), matching_names(specification));
  } catch (const dos::RuntimeError&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace mainfrm
