// The editing mode's prompt as items: the shortest colour codes, the item
// list with its cursor and undo, and whole sessions that build colour pairs
// and edit items at the cursor (keys in, rows 23 and 24 and files out).
#include "compose/prompt_items.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "compose/colour_pair.h"
#include "compose/prompt_checks.h"
#include "compose/prompt_row.h"
#include "compose/screen_layout.h"
#include "console/key_decoder.h"
#include "sample_clock.h"
#include "session.h"

namespace vorlindex {
namespace {

using compose::ColourCode;
using compose::ColourPair;
using compose::kKeepBackground;
using testing::RowText;
using testing::Session;

// Each pair's code, and the pair the model screen shows after it whatever
// came before (a bright colour on blue before it, blinking off).
TEST(ColourPair, ShortestCodeThatSetsThePair) {
  struct Case {
    ColourPair pair;
    std::string code;
  } cases[] = {
      {{10, kKeepBackground}, "$e[1;32m"},  // the default screen's codes
      {{15, kKeepBackground}, "$e[1;37m"},
      {{2, kKeepBackground}, "$e[0;32m"},  // normal: the reset makes black
      {{7, kKeepBackground}, "$e[0m"},
      {{2, 1}, "$e[0;32;44m"},
      {{3, 1}, "$e[0;36;44m"},
      {{14, 1}, "$e[1;33;44m"},
      {{7, 0}, "$e[0m"},
      {{7, 4}, "$e[0;41m"},
      {{15, 0}, "$e[0;1m"},
      {{15, 1}, "$e[0;1;44m"},
      {{10, 0}, "$e[0;1;32m"},
      {{0, 7}, "$e[0;30;47m"},
      {{8, 6}, "$e[1;30;43m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ColourCode(c.pair), c.code);
    // Read back as the same pair (a normal colour keeping nothing is black).
    ColourPair back;
    std::size_t length = 0;
    ASSERT_TRUE(compose::ColourAtStart(c.code + "$p", &back, &length));
    EXPECT_EQ(length, c.code.size());
    EXPECT_EQ(compose::ColourCode(back), c.code);
    if (c.pair.bg == kKeepBackground) continue;
    // As DOS shows a character after it, whatever the colours before.
    for (std::string before : {"", "$e[1;35;42m", "$e[0;44m"}) {
      const auto cells = compose::PromptRow(before + c.code + "x", 1);
      EXPECT_EQ(cells[0].attr, c.pair.bg << 4 | c.pair.fg) << before;
    }
  }
  ColourPair none;
  std::size_t length = 0;
  EXPECT_FALSE(compose::ColourAtStart("$e[2J", &none, &length));
  EXPECT_FALSE(compose::ColourAtStart("$e[1;32", &none, &length));
}

compose::PromptItem Label(std::string code, std::string label) {
  compose::PromptItem item;
  item.code = std::move(code);
  item.label = std::move(label);
  return item;
}

TEST(PromptItems, ChangesAtTheCursorAndTheirUndo) {
  compose::PromptItems items("$e[0m", 255);
  items.Insert(Label("$p", "<DIR>"), 1);
  items.Insert(Label("$t", "<TIME>"), 2);
  EXPECT_EQ(items.Codes(), "$e[0m$p$t");
  EXPECT_EQ(items.cursor(), 2u);
  items.Left();
  items.Insert(Label("$v", "<VER>"), 3);  // before <TIME>, the cursor still on it
  EXPECT_EQ(items.Codes(), "$e[0m$p$v$t");
  EXPECT_EQ(items.UnderCursor()->label, "<TIME>");
  EXPECT_TRUE(items.MoveLeft(4));
  EXPECT_EQ(items.Codes(), "$e[0m$p$t$v");
  EXPECT_EQ(items.cursor(), 1u);
  EXPECT_TRUE(items.MoveLeft(5));
  EXPECT_FALSE(items.MoveLeft(6));  // already first
  EXPECT_EQ(items.Codes(), "$e[0m$t$p$v");
  EXPECT_TRUE(items.Remove(7));
  EXPECT_EQ(items.Codes(), "$e[0m$p$v");
  EXPECT_FALSE(items.SetText("x", 8));  // <DIR> is no text

  // Back change by change, each with its memo (the refused move kept none).
  const std::pair<const char*, int> back[] = {
      {"$e[0m$t$p$v", 7}, {"$e[0m$p$t$v", 5}, {"$e[0m$p$v$t", 4},
      {"$e[0m$p$t", 3},   {"$e[0m$p", 2},     {"$e[0m", 1},
  };
  int memo = 0;
  for (const auto& [codes, want_memo] : back) {
    ASSERT_TRUE(items.Undo(&memo));
    EXPECT_EQ(items.Codes(), codes);
    EXPECT_EQ(memo, want_memo) << codes;
  }
  EXPECT_FALSE(items.Undo(&memo));
  items.Right();  // at the end already: stays
  EXPECT_EQ(items.cursor(), 0u);
}

// An item that does not fit is cut, whatever its place: the items after it
// stay whole; the typed texts know where they stand.
TEST(PromptItems, CutAtTheLimit) {
  compose::PromptItems items("$e[0m", 20);
  items.Insert(Label("$p", "<DIR>"));
  items.Left();
  compose::PromptItem text;
  text.code = compose::EscapedText("a>bcdefghijklmnop");
  text.label = "a>bcdefghijklmnop";
  text.text = text.typed = true;
  items.Insert(text);
  EXPECT_EQ(items.Codes(), "$e[0ma$gbcdefghijk$p");
  ASSERT_EQ(items.TypedTexts().size(), 1u);
  EXPECT_EQ(items.TypedTexts()[0].pos, 5u);
  EXPECT_EQ(items.TypedTexts()[0].size, 13u);
  items.Left();
  EXPECT_TRUE(items.SetText("<x|"));
  EXPECT_EQ(items.Codes(), "$e[0m$lx$b$p");
  EXPECT_EQ(items.items()[0].label, "<x|");
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string Readable(const console::Screen& s) {
  std::string text = RowText(s, compose::layout::kPromptRow, 17, 80);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The pair picker in a whole session: the codes written, row 23 in the
// pair's colours, row 24 as DOS shows it, the picker's screen.
TEST(PairPicker, BuildsColourPairs) {
  struct Case {
    std::string keys;
    std::string codes;
    uint8_t first_attr;  // of row 23's first label
  } cases[] = {
      {"3c", "$e[0m$e[1;32m$p", 0x0A},
      {"3k", "$e[0m$e[0;32m$p", 0x02},
      {"34o", "$e[0m$e[0;36;44m$p", 0x13},
      {"344c", "$e[0m$e[1;32m$p", 0x0A},  // the same background again: none
      {"3x9!4D", "$e[0m$e[1;33;44m$p", 0x1E},
      {"34q", "$e[0m$p", 0x0F},                         // Q: no code, the background forgotten
      {"34o5c", "$e[0m$e[0;36;44m$p$e[1;32m$n", 0x13},  // bright keeps the blue
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Session s({.edit = true});
    s.Run(c.keys);
    ASSERT_TRUE(s.ran_out);
    EXPECT_EQ(s.program.builder().prompt_codes(), c.codes);
    EXPECT_EQ(s.waiting.At(17, 23).attr, c.first_attr);
    if (c.keys == "34o5c") {
      EXPECT_EQ(s.waiting.At(22, 23).attr, 0x1A);
    }
  }
  Session open({.edit = true});
  open.Run("34");
  EXPECT_EQ(RowText(open.waiting, 11, 1, 6), "Bright");
  EXPECT_EQ(RowText(open.waiting, 12, 1, 17), "A  \xdb\xdb\xdb dark grey ");
  EXPECT_EQ(open.waiting.At(4, 12).attr, 0x08);
  EXPECT_EQ(RowText(open.waiting, 19, 27, 44), "P  \xdb\xdb\xdb light grey ");
  EXPECT_EQ(open.waiting.At(30, 19).attr, 0x07);
  EXPECT_EQ(RowText(open.waiting, 16, 53, 66), "4      blue \x11 ");
  EXPECT_EQ(open.waiting.At(56, 16).attr >> 4, 1);                 // the swatch: blue
  EXPECT_EQ(RowText(open.waiting, 12, 53, 66), "0      black  ");  // no mark beside black
  Session bad({.edit = true});
  bad.Run("3x");
  EXPECT_EQ(RowText(bad.waiting, compose::layout::kPairInvalidRow, 1, 18), "Invalid Selection!");
}

// A prompt a user writes by hand, built from keys alone, no escape code typed.
TEST(PairPicker, CyanPathYellowArrowOnBlue) {
  Session s({.edit = true});
  EXPECT_EQ(s.Run("34o84d>\r80p\rqn"), 0);
  EXPECT_EQ(s.program.builder().prompt_codes(), "$e[0m$e[0;36;44m$p$e[1;33;44m$g$e[0m");
  EXPECT_NE(ReadFile(s.dir / "PRMPT.BAT")
                .find("\r\nPrompt $e[0m$e[0;36;44m$p$e[1;33;44m$g$e[0m$e[0;1m\r\n"),
            std::string::npos);
  EXPECT_EQ(Readable(s.screen), "<DIR>>");
}

// A started-from prompt whose colours are pairs reads back as items, each
// with its colour, and is written again unchanged.
TEST(PairPicker, ReadsBackPairs) {
  Session s({.edit = true});
  s.program.StartFrom("$e[0m$e[0;36;44m$p$e[1;33;44m$gok$e[0;1m");
  EXPECT_EQ(s.Run("qn"), 0);
  EXPECT_EQ(s.program.builder().items().items().size(), 2u);
  EXPECT_EQ(s.program.builder().prompt_codes(), "$e[0m$e[0;36;44m$p$e[1;33;44m$gok");
  EXPECT_EQ(s.screen.At(17, 23).attr, 0x13);
  EXPECT_EQ(s.screen.At(22, 23).attr, 0x1E);
  EXPECT_EQ(Readable(s.screen), "<DIR>>ok");
}

}  // namespace
}  // namespace vorlindex

namespace vorlindex {
namespace {

using testing::RowText;
using testing::Session;

// The gauge: the line's length and the environment bytes against their
// limits, at the right end of the status bar, yellow once the nearer one is
// within a quarter of its limit; the keys only while the prompt is empty.
TEST(Gauge, OnTheStatusBar) {
  struct Case {
    int times;  // items "1c": "$e[1;32m$t", ten characters each
    std::string gauge;
    uint8_t attr;
  } cases[] = {
      {1, "line 29/127 env 30/112", 0x4F},
      {6, "line 79/127 env 80/112", 0x4F},
      {7, "line 89/127 env 90/112", 0x4E},  // the environment within a quarter
      {12, "line 139/127 env 140/112", 0x4E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gauge);
    std::string keys;
    for (int i = 0; i < c.times; ++i) keys += "1c";
    keys += "x";  // the next key: the bar shows the keys and the gauge again
    Session s({.edit = true});
    s.Run(keys);
    const std::string bar = RowText(s.waiting, 25, 26, 79);
    EXPECT_TRUE(bar.starts_with("1-8 add, Q saves, Bksp undo")) << bar;
    EXPECT_TRUE(bar.ends_with(c.gauge)) << bar;
    const int first = 80 - static_cast<int>(c.gauge.size());
    for (int col = first; col <= 79; ++col) EXPECT_EQ(s.waiting.At(col, 25).attr, c.attr) << col;
    EXPECT_EQ(s.waiting.At(26, 25).attr, 0x4F);
  }
  Session empty({.edit = true});
  empty.Run("");
  EXPECT_EQ(RowText(empty.waiting, 25, 26, 79),
            "1-8 add, Q quits+saves, Bksp undoes, Esc quits unsaved");
  const compose::Gauge g = compose::PromptGauge({"Prompt $e[0m$p$g$e[0;1m", "$e[0m$p$g$e[0;1m"});
  EXPECT_EQ(compose::GaugeText(g), "line 23/127 env 24/112");
  EXPECT_FALSE(g.Near());
}

}  // namespace
}  // namespace vorlindex

namespace vorlindex {
namespace {

using testing::RowText;
using testing::Session;

// Row 24 and the warnings follow every change at the cursor, not only the
// items added at the end.
TEST(CursorEditing, RowsAndWarningsFollowEveryChange) {
  const std::string left = std::string("\0K", 2), del = std::string("\0S", 2);
  struct Case {
    std::string keys;
    std::string bar_start;  // the status bar's keys area
    std::string live;       // row 24 after its label, the time as " 0:00:00.00"
  } cases[] = {
      {"1c" + left + "7", "! The prompt holds $e[2J", "<clear screen> 0:00:00.00"},
      {"7" + left + del, "1-8 add, Q quits+saves", ""},
      // Moved, the clear screen brings no new warning, but DOS shows it first.
      {"1c7" + left + "<", "Del, < > move, Enter edits", "<clear screen> 0:00:00.00"},
      {"1c3c" + left + "<x", "Del, < > move, Enter edits", "C:\\ 0:00:00.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Session s({.edit = true});
    s.Run(c.keys);
    ASSERT_TRUE(s.ran_out);
    EXPECT_TRUE(RowText(s.waiting, 25, 26, 79).starts_with(c.bar_start))
        << RowText(s.waiting, 25, 26, 79);
    std::string live = testing::WithSampleTime(RowText(s.waiting, 24, 17, 80));
    live.erase(live.find_last_not_of(' ') + 1);
    EXPECT_EQ(live, c.live);
  }
}

}  // namespace
}  // namespace vorlindex

namespace vorlindex {
namespace {

// A prompt too long for row 23 shows as far as the item under the cursor:
// the head while that fits, else its tail after the cut mark.
TEST(CursorEditing, LongRowKeepsTheCursorInView) {
  std::string keys;
  for (int i = 0; i < 12; ++i) keys += "1c";  // 12 x "<TIME>": 72 columns of 64
  std::string lefts;
  for (int i = 0; i < 11; ++i) lefts += std::string("\0K", 2);
  Session head({.edit = true});
  head.Run(keys + lefts);  // on the second <TIME>
  std::string row = testing::RowText(head.waiting, 23, 17, 80);
  EXPECT_EQ(row.substr(0, 12), "<TIME><TIME>");
  EXPECT_EQ(head.waiting.At(23, 23).attr, 0x70);
  EXPECT_EQ(head.waiting.At(22, 23).attr, 0x0A);

  Session tail({.edit = true});
  tail.Run(keys + std::string("\0K", 2));  // on the last one
  row = testing::RowText(tail.waiting, 23, 17, 80);
  EXPECT_EQ(row[0], compose::layout::kCutMark);
  EXPECT_TRUE(row.ends_with("<TIME>")) << row;
  EXPECT_EQ(tail.waiting.At(80, 23).attr, 0x70);
}

}  // namespace
}  // namespace vorlindex
