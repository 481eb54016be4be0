/*
 * Checks how a list box orders, adds, removes and scrolls its items. Most tests reach the control
 * through the run time, which loads the form without showing it, and then call the control
 * directly, so neither the event loop nor a drawn screen takes part. The sorted tests rest on one
 * rule: an item goes in by collating order, and the bulk add must end in the same list as single
 * adds.
 */
#include <gtest/gtest.h>

#include <random>

#include "dos/error.h"
#include "forms/form.h"
#include "forms/headless_backend.h"
#include "forms/list_box.h"
#include "forms/runtime.h"
#include "support/list_items.h"

namespace forms {
namespace {

// The box is 9 rows high, a figure the paging and scrolling numbers below depend on.
FormDescription list_form(bool sorted) {
  FormDescription form;
  form.name = "Lists";
  form.module = "LISTS";
  form.height = 12;
  form.width = 30;
  ControlSettings settings;
  settings.sorted = sorted;
  form.controls.push_back(ControlDescription{"List1", ControlKind::kListBox, 0, 0, 9, 17, 0,
                                             kTabStop, "", 7, 0, settings});
  return form;
}

using test_support::items_of;

class ListBoxTest : public ::testing::Test {
 protected:
  Control& list(bool sorted = true) {
    runtime.register_form(list_form(sorted));
    return runtime.control("Lists", "List1");
  }
  HeadlessBackend backend;
  Runtime runtime{backend};
};

TEST_F(ListBoxTest, SortedAddPutsEachNameAtItsCollatingPlace) {
  Control& names = list();
  // The last literal is split after \x8E because the A that follows is a hexadecimal digit and
  // would be read as part of the escape.
  for (const char* name : {"AB.ZIP", "A1.ZIP", "b.zip", "A.ZIP",
                           "\x8E"
                           "A.ZIP"}) {
    // The last name collates as AA.ZIP, which puts it between A1.ZIP and AB.ZIP.
    names.add_item(name);
  }
  // "Ä" collates as "A"; small letters as capitals.
  EXPECT_EQ(items_of(names), (std::vector<std::string>{"A.ZIP", "A1.ZIP",
                                                       "\x8E"
                                                       "A.ZIP",
                                                       "AB.ZIP", "b.zip"}));
}

TEST_F(ListBoxTest, EqualNameGoesInFrontOfThoseAlreadyThere) {
  Control& names = list();
  names.add_item("a.zip");
  names.add_item("B.ZIP");
  names.add_item("A.ZIP");
  EXPECT_EQ(items_of(names), (std::vector<std::string>{"A.ZIP", "a.zip", "B.ZIP"}));
}

TEST_F(ListBoxTest, UnsortedListAppends) {
  Control& names = list(false);
  names.add_item("B");
  names.add_items(std::vector<dos::Text>{"C", "A"});
  EXPECT_EQ(items_of(names), (std::vector<std::string>{"B", "C", "A"}));
}

TEST_F(ListBoxTest, BulkAddGivesTheListOfAddingOneByOne) {
  // Names that collate equal but differ in bytes show whether ties are ordered alike.
  const std::vector<std::string> pieces = {"a", "A", "b", "\x84", "1", "ab", "AB", "Z"};
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  // Two short pieces per name give few distinct names, so ties and duplicates are frequent.
  const auto random_names = [&](int count) {
    std::vector<dos::Text> names;
    for (int i = 0; i < count; ++i) names.emplace_back(pieces[pick(random)] + pieces[pick(random)]);
    return names;
  };
  for (int round = 0; round < 30; ++round) {
    HeadlessBackend backend_a;
    HeadlessBackend backend_b;
    Runtime runtime_a(backend_a);
    Runtime runtime_b(backend_b);
    runtime_a.register_form(list_form(true));
    runtime_b.register_form(list_form(true));
    Control& one_by_one = runtime_a.control("Lists", "List1");
    Control& merged = runtime_b.control("Lists", "List1");
    for (int batch = 0; batch < 3; ++batch) {
      // Round 0 adds empty batches. From round 1 on, the second and third batches have to merge
      // into a list that already holds items.
      const std::vector<dos::Text> names = random_names(round);
      for (const dos::Text& name : names) one_by_one.add_item(name);
      merged.add_items(names);
    }
    ASSERT_EQ(items_of(merged), items_of(one_by_one)) << "round " << round;
  }
}

TEST_F(ListBoxTest, RemoveAtOrPastTheCountIsIllegalAndItemPastTheEndIsEmpty) {
  Control& names = list();
  names.add_items(std::vector<dos::Text>{"B", "A", "C"});
  names.remove_item(0);
  EXPECT_EQ(items_of(names), (std::vector<std::string>{"B", "C"}));
  // Two items are left, so 2 is just past the last index, 5 is far past it and -1 lies below the
  // range.
  for (const long bad : {2L, 5L, -1L}) {
    try {
      names.remove_item(bad);
      ADD_FAILURE() << "removed " << bad;
    } catch (const dos::RuntimeError& error) {
      EXPECT_TRUE(error.is(dos::ErrorCode::kIllegalFunctionCall));
    }
  }
  // Reading past the end gives an empty text where removing raises an error, and the failed
  // removals have left both items in place.
  EXPECT_EQ(names.item(2), dos::Text());
  EXPECT_EQ(names.item_count(), 2U);
}

TEST_F(ListBoxTest, KeysAndWheelScrollAndSelect) {
  Control& names = list();
  std::vector<dos::Text> many;
  for (char c = 'A'; c <= 'T'; ++c) many.emplace_back(std::string(1, c));
  names.add_items(many);
  auto& box = dynamic_cast<ListBox&>(names);
  box.key(KeyEvent{Key::kEnd, 0});
  EXPECT_EQ(names.text(), dos::Text("T"));
  EXPECT_EQ(box.top_row(), 11U);  // 20 items, 9 rows shown
  // A page is the 9 rows shown: from T at index 19 to K at index 10.
  box.key(KeyEvent{Key::kPageUp, 0});
  EXPECT_EQ(names.text(), dos::Text("K"));
  box.key(KeyEvent{Key::kHome, 0});
  EXPECT_EQ(box.top_row(), 0U);
  box.wheel(3);
  EXPECT_EQ(box.top_row(), 3U);
  // The wheel stops at the last full page, 20 - 9 = 11.
  box.wheel(100);
  EXPECT_EQ(box.top_row(), 11U);
}

}  // namespace
}  // namespace forms
