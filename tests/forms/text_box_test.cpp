/*
 * Checks editing, scrolling and pasting in a single-line and a multi-line text box. Most tests
 * turn a short script into key events and hand them straight to the control, without the event
 * loop, then compare the text and the caret, which counts bytes from the start of the text. Table
 * cases unload the form first, so that each starts with an empty box and no overwrite mode left
 * over from the case before.
 */
#include <gtest/gtest.h>

#include "forms/headless_backend.h"
#include "forms/multiline_text_box.h"
#include "forms/runtime.h"
#include "forms/text_box.h"

namespace forms {
namespace {

// The sizes matter to the expected values: Field shows 5 cells in one row, Box shows 4 cells in 3
// rows.
FormDescription boxes_form() {
  FormDescription form;
  form.name = "Boxes";
  form.module = "BOXES";
  form.height = 12;
  form.width = 30;
  ControlSettings multi;
  multi.multi_line = true;
  form.controls = {
      ControlDescription{"Field", ControlKind::kTextBox, 0, 0, 1, 5, 0, kTabStop, "", 7, 0, {}},
      ControlDescription{"Box", ControlKind::kTextBox, 2, 0, 3, 4, 1, kTabStop, "", 7, 0, multi},
  };
  return form;
}

// A script of keys: printable characters as typed, and <x> for a key: <L> left, <R> right,
// <U> up, <D> down, <H> Home, <E> End, <B> Backspace, <X> Del, <I> Insert, <N> Enter,
// <P> PgDn, <Q> PgUp, <0> a NUL byte.
std::vector<KeyEvent> keys(std::string_view script) {
  static const std::vector<std::pair<char, Key>> kNamed = {
      {'L', Key::kLeft},   {'R', Key::kRight}, {'U', Key::kUp},        {'D', Key::kDown},
      {'H', Key::kHome},   {'E', Key::kEnd},   {'B', Key::kBackspace}, {'X', Key::kDelete},
      {'I', Key::kInsert}, {'N', Key::kEnter}, {'P', Key::kPageDown},  {'Q', Key::kPageUp}};
  std::vector<KeyEvent> out;
  for (std::size_t i = 0; i < script.size(); ++i) {
    // A < that does not open a three-character name is typed as an ordinary character.
    if (script[i] == '<' && i + 2 < script.size() && script[i + 2] == '>') {
      const char name = script[i + 1];
      i += 2;
      if (name == '0') {
        out.push_back(KeyEvent{Key::kChar, 0});
        continue;
      }
      // A letter missing from the table adds no key, so a misspelt name passes silently.
      for (const auto& [letter, key] : kNamed) {
        if (letter == name) out.push_back(KeyEvent{key, 0});
      }
      continue;
    }
    // The cast keeps bytes above 127 from turning negative where char is signed.
    out.push_back(KeyEvent{Key::kChar, static_cast<unsigned char>(script[i])});
  }
  return out;
}

struct EditCase {
  std::string_view script;
  std::string_view text;
  std::size_t caret;
};

class TextBoxTest : public ::testing::Test {
 protected:
  TextBoxTest() { runtime.register_form(boxes_form()); }
  Control& edited(std::string_view name, std::string_view script) {
    Control& box = runtime.control("Boxes", name);
    for (const KeyEvent& key : keys(script)) box.key(key);
    return box;
  }
  HeadlessBackend backend;
  Runtime runtime{backend};
};

TEST_F(TextBoxTest, SingleLineEditing) {
  // Insert switches to overwriting: in abc<H><I>XY the X replaces a and the Y replaces b.
  // Backspace, Del and Left do nothing in an empty box, and a text may hold a NUL byte, which is
  // why that case gives its length.
  const EditCase cases[] = {
      {"abc", "abc", 3},
      {"abc<L><L>X", "aXbc", 2},
      {"abc<H>X<E>Y", "XabcY", 5},
      {"abc<H><I>XY", "XYc", 2},
      {"abc<I>de", "abcde", 5},  // overwrite at the end appends
      {"abc<L><B>", "ac", 1},
      {"abc<H><X>", "bc", 0},
      {"<B><X><L>a<R><R>", "a", 1},
      {"a<0>b", std::string_view("a\0b", 3), 3},
  };
  for (const EditCase& c : cases) {
    runtime.unload("Boxes");
    const Control& box = edited("Field", c.script);
    EXPECT_EQ(box.text().view(), c.text) << c.script;
    EXPECT_EQ(box.caret_position(), c.caret) << c.script;
  }
}

TEST_F(TextBoxTest, SingleLineScrollsToKeepTheCaretInView) {
  auto& field = dynamic_cast<TextBox&>(edited("Field", "abcdefgh"));  // 5 cells wide
  // The caret after the last character needs a cell too: at position 8 the 5 cells show positions
  // 4 to 8.
  EXPECT_EQ(field.scroll(), 4U);
  field.set_caret_position(1);
  EXPECT_EQ(field.scroll(), 1U);
  field.set_caret_position(100);  // clamped to the end
  EXPECT_EQ(field.caret_position(), 8U);
  // A position past the end is clamped, but a negative one is an error.
  EXPECT_THROW(field.set_caret_position(-1), dos::RuntimeError);
}

TEST_F(TextBoxTest, SingleLineRefusesBytesPastTheTextLimit) {
  Control& field = runtime.control("Boxes", "Field");
  field.set_text(dos::Text(dos::kTextMax, 'x'));
  field.key(KeyEvent{Key::kChar, 'y'});
  EXPECT_EQ(field.text().size(), dos::kTextMax);
}

TEST_F(TextBoxTest, MultiLineEditing) {  // 4 cells wide, 3 rows
  // Home and End work on the wrapped row: after abcdefgh, Home goes to position 4, the start of
  // efgh. PgUp moves by the 3 rows shown, so from the fifth row it lands on b. Del at a line end
  // takes CR and LF together.
  const EditCase cases[] = {
      {"ab<N>cd", "ab\r\ncd", 6},
      {"ab<N>cd<L><L><L>", "ab\r\ncd", 2},  // the caret steps over CR LF at once
      {"ab<N>cd<H><B>", "abcd", 2},
      {"ab<N><U><E><X>", "ab", 2},
      {"abcdef<U>X", "abXcdef", 3},  // wrapped at 4: "abcd" / "ef"
      {"abcdefgh<H>X", "abcdXefgh", 5},
      {"a<N>b<N>c<N>d<N>e<Q>X", "a\r\nbX\r\nc\r\nd\r\ne", 5},
      {"<0>a<N><0>", std::string_view("\0a\r\n\0", 5), 5},
      {"ab<I><H>XY", "XY", 2},
      {"a<N><I><U><E>X", "aX\r\n", 2},  // overwrite keeps the line end
  };
  for (const EditCase& c : cases) {
    runtime.unload("Boxes");
    const Control& box = edited("Box", c.script);
    EXPECT_EQ(box.text().view(), c.text) << c.script;
    EXPECT_EQ(box.caret_position(), c.caret) << c.script;
  }
}

TEST_F(TextBoxTest, MultiLineWrapsAtTheWidthAndScrollsToTheCaret) {
  auto& box = dynamic_cast<MultiLineTextBox&>(runtime.control("Boxes", "Box"));
  // Rows leave out their line ends. CR LF stands at 10 and again at 12, so the empty row starts at
  // 12 and xy at 14.
  box.set_text("abcdefghij\r\n\r\nxy");
  std::vector<std::pair<std::size_t, std::size_t>> rows;
  for (const auto& row : box.rows()) rows.emplace_back(row.start, row.length);
  EXPECT_EQ(rows, (std::vector<std::pair<std::size_t, std::size_t>>{
                      {0, 4}, {4, 4}, {8, 2}, {12, 0}, {14, 2}}));
  for (const KeyEvent& key : keys("<P><P>")) box.key(key);
  EXPECT_EQ(box.top_row(), 2U);  // the caret's row, the last, is in view
  runtime.show("Boxes");
  runtime.set_focus(box);
  runtime.present();
  std::string row;
  for (int c = 0; c < 4; ++c) {
    // The first 2 is the box's top within the form, the second its last visible row; column 1
    // skips the frame.
    row += static_cast<char>(backend.screen().at(box.form().interior().top + 2 + 2, 1 + c).ch);
  }
  EXPECT_EQ(row, "xy  ");  // rows "ij", "", "xy" are shown
  EXPECT_TRUE(backend.screen().caret.visible);
}

struct PasteCase {
  std::string_view name;    // the box
  std::string_view before;  // typed first: the script of keys
  std::string_view pasted;
  std::string_view text;
  std::size_t caret;
};

TEST_F(TextBoxTest, APasteIsInsertedAtTheCaretAsCharacters) {
  // Control characters, the tab included, are dropped. In Field a line end inside the paste
  // becomes one space, and those at its end go. In Box a lone CR or LF becomes CR LF, so the four
  // words take 15 bytes and the three line ends 6, which puts the caret at 21.
  const PasteCase cases[] = {
      {"Field", "ab<L>", "XY", "aXYb", 3},
      {"Field", "ab<H><I>", "XY", "XYab", 2},  // inserted in overwrite mode too
      {"Field", "", "C:\\ARC\\\r\n", "C:\\ARC\\", 7},
      {"Field", "",
       "a\tb\x01"
       "c\r\nd\re",
       "abc d e", 7},
      {"Field", "ab<L>", "one\n\ntwo\r\n\r", "aone  twob", 9},  // only the last ends go
      {"Box", "", "one\r\ntwo\nthree\rfour", "one\r\ntwo\r\nthree\r\nfour", 21},
      {"Box", "ab<L>", "\n\x07\t", "a\r\nb", 3},
  };
  for (const PasteCase& c : cases) {
    runtime.unload("Boxes");
    Control& box = edited(c.name, c.before);
    EXPECT_EQ(box.paste(c.pasted), PasteResult::kWhole) << c.pasted;
    EXPECT_EQ(box.text().view(), c.text) << c.pasted;
    EXPECT_EQ(box.caret_position(), c.caret) << c.pasted;
  }
}

TEST_F(TextBoxTest, APastePastTheTextLimitIsCutThere) {
  for (const std::string_view name : {"Field", "Box"}) {
    runtime.unload("Boxes");
    Control& box = runtime.control("Boxes", name);
    box.set_text(dos::Text(dos::kTextMax - 3, 'x'));
    // The caret is still at 0 after set_text, so the three bytes that fit go in front of the x
    // characters.
    EXPECT_EQ(box.paste("abcdef"), PasteResult::kCut) << name;
    EXPECT_EQ(box.text().view().substr(0, 3), "abc") << name;
    EXPECT_EQ(box.text().size(), dos::kTextMax) << name;
  }
  // A line end is never cut in two.
  Control& box = runtime.control("Boxes", "Box");
  box.set_text(dos::Text(dos::kTextMax - 2, 'x'));
  // After a there is one byte of room, but a line end needs two, so the paste stops before it.
  EXPECT_EQ(box.paste("a\nb"), PasteResult::kCut);
  EXPECT_EQ(box.text().view().substr(0, 2), "ax");
}

}  // namespace
}  // namespace forms
