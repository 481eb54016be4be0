// The terminal's bytes as the run time's events: each spelling of a key, sequences nobody
// knows dropped whole, Alt, mouse reports, pastes, and the escape delay on a clock of the
// test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "forms/terminal/input_decoder.h"

namespace {

using forms::InputDecoder;
using forms::InputEvent;
using forms::Key;
using std::chrono::milliseconds;
using Events = std::vector<std::string>;

// Indexed by the numeric value of Key, so the names must keep the order of that enumeration: a key
// inserted in its middle would shift each later name.
constexpr const char* kKeyNames[] = {"char",      "alt",    "tab",    "backtab", "enter",    "esc",
                                     "backspace", "delete", "insert", "home",    "end",      "left",
                                     "right",     "up",     "down",   "pageup",  "pagedown", "f"};
constexpr const char* kMouseNames[] = {"press", "release", "move", "wheelup", "wheeldown"};

// Turns an event into short text, so that cases can be written as strings and a failed comparison
// is readable: a character is "char 97", function key five is "f5", and a second press is "mouse
// press 1,2 x2".
std::string describe(const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::Kind::kKey: {
      const std::string name = kKeyNames[static_cast<int>(event.key.key)];
      if (event.key.key == Key::kFunction) return name + std::to_string(event.key.ch);
      if (event.key.key == Key::kChar || event.key.key == Key::kAlt) {
        return name + " " + std::to_string(event.key.ch);
      }
      return name;
    }
    case InputEvent::Kind::kMouse:
      return std::string("mouse ") + kMouseNames[static_cast<int>(event.mouse.action)] + " " +
             std::to_string(event.mouse.row) + "," + std::to_string(event.mouse.column) + " x" +
             std::to_string(event.mouse.clicks);
    case InputEvent::Kind::kBreak:
      return "break";
    case InputEvent::Kind::kPaste: {
      std::string text = "paste";
      for (const char byte : event.paste)
        text += " " + std::to_string(int(static_cast<unsigned char>(byte)));
      return text;
    }
    default:
      return "other";
  }
}

// A decoder on the test's clock: time only moves when the test says so.
struct Decoding {
  explicit Decoding(const std::vector<forms::KeySpelling>& terminal_keys = {})
      : decoder(terminal_keys) {}

  Events feed(const std::string& bytes) {
    decoder.feed(bytes, now, out);
    return take();
  }
  // Moves the clock first and then lets the decoder expire what has waited too long, as when no
  // byte arrives for that time.
  Events wait(milliseconds time) {
    now += time;
    decoder.expire(now, out);
    return take();
  }
  // Empties the queue as it reads it, so each check sees only the events since the one before.
  Events take() {
    Events events;
    for (const InputEvent& event : out) events.push_back(describe(event));
    out.clear();
    return events;
  }

  InputDecoder decoder;
  InputDecoder::Clock::time_point now{};
  std::deque<InputEvent> out;
};

struct Case {
  std::string bytes;
  Events events;
};

// The clock stands still throughout, so a sequence left unfinished at the end of a case gives no
// event; only the tests that call wait see the delays.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Fed whole, and byte by byte: a sequence split anywhere gives the same keys.
    Decoding whole;
    EXPECT_EQ(whole.feed(c.bytes), c.events) << "whole: " << testing::PrintToString(c.bytes);
    Decoding bytewise;
    Events split;
    for (const char byte : c.bytes) {
      for (const std::string& event : bytewise.feed(std::string(1, byte))) split.push_back(event);
    }
    EXPECT_EQ(split, c.events) << "split: " << testing::PrintToString(c.bytes);
  }
}

// Both CR and LF count as Enter, so the pair gives two. Byte 3 is a break event and not a key,
// while other control codes, here 1 and 26, give nothing.
TEST(InputDecoder, CharactersAndControlKeys) {
  expect_cases({
      {"a", {"char 97"}},
      {"Z9 ", {"char 90", "char 57", "char 32"}},
      {"\xc3\xa9", {"char 130"}},  // é in code page 437
      {"\xe2\x82\xac", {}},        // € is not in the code page
      {"\xff\xc3", {}},            // not UTF-8, and a character cut short
      {"\xc3"
       "a",
       {"char 97"}},               // a character broken off: the byte that broke it stays
      {"\xe2\x82\x1b[A", {"up"}},  // ... also when it begins a sequence
      {"\t\r\n", {"tab", "enter", "enter"}},
      {"\x7f\b", {"backspace", "backspace"}},
      {"\x03", {"break"}},
      {"\x01\x1a", {}},
  });
}

// Home and End each have four spellings: a letter after ESC [ or ESC O, and two numbers before
// '~', 1 and 7 for Home, 4 and 8 for End.
TEST(InputDecoder, EverySpellingOfTheEditingKeys) {
  expect_cases({
      {"\x1b[H\x1bOH\x1b[1~\x1b[7~", {"home", "home", "home", "home"}},
      {"\x1b[F\x1bOF\x1b[4~\x1b[8~", {"end", "end", "end", "end"}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {"insert", "delete", "pageup", "pagedown"}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {"up", "down", "right", "left"}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {"up", "down", "right", "left"}},
      {"\x1b[Z", {"backtab"}},
      {"\x1bOM", {"enter"}},
  });
}

// The numbers before '~' have gaps: 15 is F5 but 17 is F6, and 21 is F10 but 23 is F11, so no
// single offset leads from number to key.
TEST(InputDecoder, FunctionKeysOfEveryFamily) {
  expect_cases({
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {"f1", "f2", "f3", "f4"}},          // xterm
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {"f1", "f2", "f3", "f4"}},  // vt220, rxvt
      {"\x1b[[A\x1b[[B\x1b[[E", {"f1", "f2", "f5"}},                   // Linux console
      {"\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", {"f5", "f6", "f10", "f11", "f12"}},
  });
}

// xterm puts the modifier in the second parameter, as the 5 in "1;5C". rxvt changes the final byte
// instead: '^' or '$' for '~', or a small letter for a capital.
TEST(InputDecoder, ModifiersAreIgnored) {
  expect_cases({
      {"\x1b[1;5C\x1b[1;2H\x1b[1;3F", {"right", "home", "end"}},  // xterm
      {"\x1b[3;5~\x1b[5;2~", {"delete", "pageup"}},
      {"\x1b[1;2P\x1b[15;5~", {"f1", "f5"}},
      {"\x1b[5^\x1b[6$\x1b[a\x1bOd", {"pageup", "pagedown", "up", "left"}},  // rxvt
  });
}

// An ordinary character after a sequence shows where the dropping stops: the x behind "27;5;13~"
// must come through as 120, neither swallowed nor joined by leftovers.
TEST(InputDecoder, UnknownSequencesAreDroppedWhole) {
  expect_cases({
      {"\x1b[99~", {}},
      {"\x1bOx", {}},
      {"\x1b[27;5;13~x", {"char 120"}},
      {"\x1b[?1;2c\x1b[>0;1;2x", {}},
      {"\x1b[[z", {}},
      {"\x1b[1;5Xq", {"char 113"}},
      // Cut by a byte that no sequence holds: the byte counts on its own.
      {"\x1b[1\r", {"enter"}},
      // Longer than any key: dropped up to its final byte.
      {"\x1b[" + std::string(40, '1') + "~a", {"char 97"}},
  });
}

// Alt keeps the case of its character: g is 103 and Q is 81. In the last case the second ESC
// settles the first as Esc and begins a sequence of its own.
TEST(InputDecoder, EscapeWithACharacterIsAlt) {
  expect_cases({
      {"\x1bg\x1bQ\x1b"
       "5",
       {"alt 103", "alt 81", "alt 53"}},
      {"\x1b\r", {"enter"}},                          // Alt with a control key is the key
      {"\x1b\t\tx", {"backtab", "tab", "char 120"}},  // but for the Linux console's Shift+Tab
      {"\x1b\x1b[A", {"esc", "up"}},
  });
}

// Reports name the column first and count from 1, events the row first and from 0: "21;11" becomes
// 10,20. In X10 form coordinates are bytes with 32 added, so '+' (43) is column 11, given as 10,
// and '&' (38) is row 6, given as 5. There '#' (35) stands for 3, a release of no named button.
TEST(InputDecoder, MouseReportsInBothEncodings) {
  expect_cases({
      {"\x1b[<0;21;11M\x1b[<0;21;11m", {"mouse press 10,20 x1", "mouse release 10,20 x1"}},
      {"\x1b[<32;8;4M\x1b[<64;1;1M\x1b[<65;1;1M",
       {"mouse move 3,7 x1", "mouse wheelup 0,0 x1", "mouse wheeldown 0,0 x1"}},
      {"\x1b[<2;5;5M\x1b[<1;2M", {}},  // another button; not a report
      {"\x1b[M +&\x1b[M#+&", {"mouse press 5,10 x1", "mouse release 5,10 x1"}},  // X10
  });
}

// Without the table ESC A would be Alt with 65, and "\x1b[1~" would be Home. ESC B is not in the
// table and keeps its usual meaning.
TEST(InputDecoder, TheTerminalsOwnSpellingsComeFirst) {
  Decoding vt52({{"\x1b"
                  "A",
                  {Key::kUp, 0}},
                 {"\x1b[1~", {Key::kEnd, 0}}});
  EXPECT_EQ(vt52.feed("\x1b"
                      "A\x1b"
                      "B\x1b[1~"),
            (Events{"up", "alt 66", "end"}));
}

// A broken-off end marker is text: from "\x1b[201" the ESC is left out and the other four
// characters stay, 91 50 48 49, until the whole marker ends the paste. CR and LF stay as 13 and 10
// and do not become Enter.
TEST(InputDecoder, APasteIsOneEventOfItsCharacters) {
  expect_cases({
      {"\x1b[200~C:\\ARC\\\r\n\x1b[201~", {"paste 67 58 92 65 82 67 92 13 10"}},
      // ESC and what the code page lacks are left out; no key is pressed by what is inside.
      {"\x1b[200~a\x1b[Ab\xe2\x82\xac\xc3\xa9\x03\x1b[201~", {"paste 97 91 65 98 130 3"}},
      {"\x1b[200~\x1b[201\x1b[201~x", {"paste 91 50 48 49", "char 120"}},
      {"\x1b[200~\x1b[201~", {"paste"}},
      {"\x1b[200~\xc3"
       "ab\x1b[201~",
       {"paste 97 98"}},
  });
}

// wait_time is empty while nothing is pending and otherwise counts down to the moment the ESC is
// settled: 25 ms at first, 1 ms after 24 have passed. The event comes at exactly 25.
TEST(InputDecoder, ALoneEscapeIsEscOnceTheDelayHasPassed) {
  Decoding decoding;
  EXPECT_FALSE(decoding.decoder.wait_time(decoding.now));
  EXPECT_EQ(decoding.feed("\x1b"), Events{});
  EXPECT_EQ(decoding.decoder.wait_time(decoding.now), milliseconds(25));
  EXPECT_EQ(decoding.wait(milliseconds(24)), Events{});
  EXPECT_EQ(decoding.decoder.wait_time(decoding.now), milliseconds(1));
  EXPECT_EQ(decoding.wait(milliseconds(1)), Events{"esc"});
  EXPECT_FALSE(decoding.decoder.wait_time(decoding.now));
  // Within the delay, the next byte makes it a sequence.
  decoding.feed("\x1b");
  // One millisecond short of the delay, so the ESC is still open when "[H" arrives.
  decoding.wait(milliseconds(24));
  EXPECT_EQ(decoding.feed("[H"), Events{"home"});
}

// ESC O and ESC [ can also be Alt with that character, 79 or 91, so they become it. Anything
// longer, or half a character, fits no key and vanishes. The x fed afterwards shows that nothing
// of it lingers.
TEST(InputDecoder, WhatIsCutShortByTheDelay) {
  const std::vector<Case> cases = {
      {"\x1bO", {"alt 79"}}, {"\x1b[", {"alt 91"}}, {"\x1b[1;5", {}}, {"\x1b[M#", {}}, {"\xc3", {}},
  };
  for (const Case& c : cases) {
    Decoding decoding;
    EXPECT_EQ(decoding.feed(c.bytes), Events{}) << testing::PrintToString(c.bytes);
    EXPECT_EQ(decoding.wait(milliseconds(25)), c.events) << testing::PrintToString(c.bytes);
    EXPECT_EQ(decoding.feed("x"), Events{"char 120"}) << testing::PrintToString(c.bytes);
  }
}

// A paste waits 1000 ms, far longer than an escape, counted from its latest byte: the c arriving
// after 999 ms starts the time anew. The Enter afterwards shows that keys are keys again.
TEST(InputDecoder, APasteWithoutItsEndMarkerEndsWhenTheBytesStop) {
  Decoding decoding;
  decoding.feed("\x1b[200~ab");
  EXPECT_EQ(decoding.wait(milliseconds(999)), Events{});
  EXPECT_EQ(decoding.feed("c"), Events{});
  EXPECT_EQ(decoding.wait(milliseconds(1000)), Events{"paste 97 98 99"});
  EXPECT_EQ(decoding.feed("\r"), Events{"enter"});
}

// The ten characters over the limit are swallowed up to the end marker: a single event means that
// none of them came out as a key. The decoder is fed directly because the size is read from the
// event itself.
TEST(InputDecoder, AVeryLongPasteIsCutAtTheLimit) {
  Decoding decoding;
  decoding.decoder.feed(
      "\x1b[200~" + std::string(InputDecoder::kPasteLimit + 10, 'x') + "\x1b[201~", decoding.now,
      decoding.out);
  ASSERT_EQ(decoding.out.size(), 1u);
  EXPECT_EQ(decoding.out.front().paste.size(), InputDecoder::kPasteLimit);
}

// After discarding, the CR is Enter and not part of the paste, and '~' is character 126 and not
// the end of a Home key.
TEST(InputDecoder, DiscardingForgetsWhatHasBegun) {
  Decoding decoding;
  decoding.feed("\x1b[200~abc");
  decoding.decoder.discard_unfinished();
  EXPECT_EQ(decoding.feed("\r"), Events{"enter"});
  decoding.feed("\x1b[1");
  decoding.decoder.discard_unfinished();
  EXPECT_EQ(decoding.feed("~"), Events{"char 126"});
}

// The clock does not move between the first two clicks, so the second press counts 2, while its
// release still says 1. The later waits put each press beyond the double-click time of the one
// before, the last by a single millisecond, and the count starts again at 1.
TEST(InputDecoder, ASecondPressOnTheSameCellSoonAfterIsADoubleClick) {
  Decoding decoding;
  const std::string click = "\x1b[<0;3;2M\x1b[<0;3;2m";
  EXPECT_EQ(decoding.feed(click + click), (Events{"mouse press 1,2 x1", "mouse release 1,2 x1",
                                                  "mouse press 1,2 x2", "mouse release 1,2 x1"}));
  decoding.wait(milliseconds(1000));
  EXPECT_EQ(decoding.feed(click).front(), "mouse press 1,2 x1");
  decoding.wait(InputDecoder::kDoubleClickTime + milliseconds(1));
  EXPECT_EQ(decoding.feed(click).front(), "mouse press 1,2 x1");
}

}  // namespace
