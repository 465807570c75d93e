// Starting from an existing prompt (--from): the prompt codes taken over,
// the readable prompt shown as the items would have shown it, and a prompt
// written, read back and written again unchanged.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "install/prompt_setting.h"
#include "install_session.h"
#include "program/prompt_source.h"
#include "session.h"

namespace vorlindex {
namespace {

using testing::RowText;
using testing::Session;

// A session started from `value`, waiting for its first key.
struct ReadBackSession : Session {
  explicit ReadBackSession(std::string_view value) {
    program.StartFrom(value);
    Run("");
  }
};

TEST(ReadBack, ItemsColoursAndTextAsTheKeysWouldHaveShownThem) {
  ReadBackSession s("$e[0m$e[1;31m$t$e[1;32m$p$e[1;37m$g$e[0;1m");
  const compose::PromptBuilder& b = s.program.builder();
  EXPECT_EQ(b.prompt_codes(), "$e[0m$e[1;31m$t$e[1;32m$p$e[1;37m$g");
  EXPECT_EQ(RowText(s.waiting, 23, 1, 30), "Current Prompt: <TIME><DIR>>  ");
  for (int col = 17; col <= 22; ++col) EXPECT_EQ(s.waiting.At(col, 23).attr, 0x0C) << col;
  for (int col = 23; col <= 27; ++col) EXPECT_EQ(s.waiting.At(col, 23).attr, 0x0A) << col;
  EXPECT_EQ(s.waiting.At(28, 23).attr, 0x0F);
  EXPECT_EQ(b.mirror_column(), 29);
  EXPECT_EQ(b.last_colour(), 15);
  EXPECT_TRUE(b.typed_texts().empty());
}

TEST(ReadBack, EveryItemCodeAndWhatCannotBeReadBack) {
  const struct {
    std::string value;
    std::string row;  // from column 17
    int last_colour;
  } cases[] = {
      // Item codes in either case, the three escaped characters as text.
      {"$d$v$n$_$e[2J$T$P", "<DATE><VER><DRIVE><CR/LF><CLEAR><TIME><DIR>", 15},
      {"a$bb$lc$gd", "a|b<c>d", 15},
      // Not the items' own: kept as they stand, as text.
      {"$e[32m$q$h$5x$$", "$e[32m$q$h$5x$$", 15},
      {"$e[0;1;32mA$e[2j", "$e[0;1;32mA$e[2j", 15},
      {"tail$", "tail$", 15},
      // The picker's colour codes, "$E" too, colour what follows.
      {"$E[1;34mA$e[1;30m$e[1;33m", "A", 14},
      // A file's prompt without the block's reset keeps all its codes.
      {"$P$G", "<DIR>>", 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ReadBackSession s(c.value);
    EXPECT_EQ(RowText(s.waiting, 23, 17, 16 + static_cast<int>(c.row.size())), c.row);
    EXPECT_EQ(s.program.builder().mirror_column(), 17 + static_cast<int>(c.row.size()));
    EXPECT_EQ(s.program.builder().last_colour(), c.last_colour);
    EXPECT_EQ(s.program.builder().prompt_codes(), "$e[0m" + c.value);
  }
  ReadBackSession s("$E[1;34mA$e[1;30m$e[1;33m");
  EXPECT_EQ(s.waiting.At(17, 23).attr, 0x09);
}

TEST(ReadBack, TheBlocksOwnCodesInEitherCaseAndTheDefaultPrompt) {
  const struct {
    std::string value;
    std::string codes;
  } cases[] = {
      {"$E[0m$e[1;32m$p$E[0;1m", "$e[0m$e[1;32m$p"},
      {"$e[0m$p$e[0;1m", "$e[0m$p"},
      // A bare PROMPT sets DOS's default prompt.
      {"", "$e[0m$n$g"},
      // Only the block's codes go: others stay.
      {"$e[0;1m$p$e[0m", "$e[0m$e[0;1m$p$e[0m"},
  };
  for (const auto& c : cases) {
    ReadBackSession s(c.value);
    EXPECT_EQ(s.program.builder().prompt_codes(), c.codes) << c.value;
  }
  ReadBackSession s("");
  EXPECT_EQ(RowText(s.waiting, 23, 17, 24), "<DRIVE>>");
}

TEST(ReadBack, TheStartScreenIsOtherwiseUnchanged) {
  Session plain;
  plain.Run("");
  ReadBackSession s("$e[0m$e[1;32m$p$g$e[0;1m");
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (row == 23 && col >= 17 && col <= 22) continue;
      EXPECT_EQ(s.waiting.At(col, row).ch, plain.waiting.At(col, row).ch) << col << "," << row;
      EXPECT_EQ(s.waiting.At(col, row).attr, plain.waiting.At(col, row).attr) << col << "," << row;
    }
  }
  EXPECT_EQ(s.waiting.CursorCol(), plain.waiting.CursorCol());
  EXPECT_EQ(s.waiting.CursorRow(), plain.waiting.CursorRow());
}

TEST(ReadBack, ALongPromptIsCutAt255AndItsMirrorRunsOn) {
  std::string value = "$e[0m";
  for (int i = 0; i < 60; ++i) value += "$e[2J";
  value += "$e[0;1m";
  ReadBackSession s(value);
  EXPECT_EQ(s.program.builder().prompt_codes(), value.substr(0, 255));
  // Fifty <CLEAR> labels, as fifty keys 7 show them: the tenth wraps onto
  // row 24, those starting past column 80 are not shown, and those past
  // column 255 start again at the column the console takes modulo 256.
  EXPECT_EQ(s.program.builder().mirror_column(), 17 + 50 * 7);
  Session keyed;
  keyed.Run(std::string(50, '7'));
  for (int row = 23; row <= 25; ++row)
    EXPECT_EQ(RowText(s.waiting, row), RowText(keyed.waiting, row));
  EXPECT_EQ(RowText(s.waiting, 24, 1, 7), "R>EAR> ");
}

// Key scripts of items 1 to 8 with colours and typed texts.
std::string RandomItems(std::mt19937& rng, bool dollars) {
  const std::string colours = "ABCDEFGHabcdefghQq";
  const std::string text_chars =
      dollars ? "abcXYZ 09|<>$$tpe[2J;1m\x84\xdb" : "abcXYZ 09|<>[2J;1m\x84\xdb";
  std::string script;
  const int items = std::uniform_int_distribution<int>(0, 14)(rng);
  for (int i = 0; i < items; ++i) {
    const char item = static_cast<char>('1' + rng() % 8);
    script += item;
    if (item <= '5' || item == '8') script += colours[rng() % colours.size()];
    if (item == '8') {
      const int length = std::uniform_int_distribution<int>(0, 12)(rng);
      for (int k = 0; k < length; ++k) script += text_chars[rng() % text_chars.size()];
      script += '\r';
    }
  }
  return script;
}

TEST(ReadBack, WrittenReadBackAndWrittenAgainIsTheSameFile) {
  std::mt19937 rng(20260110);
  for (int run = 0; run < 150; ++run) {
    const bool dollars = run % 3 == 0;
    const std::string script = RandomItems(rng, dollars);
    SCOPED_TRACE(::testing::PrintToString(script));

    testing::InstallSession first;
    ASSERT_EQ(first.Run(script + "Qn"), 0);
    const std::string written = first.Prmpt();
    dosfs::Drives drives;
    PromptSource source = ReadPromptSource(first.cwd + "/PRMPT.BAT", drives);
    ASSERT_EQ(source.Problem(), "");
    const std::string value(*install::PromptSetBy(source.lines.back().text));

    testing::InstallSession again;
    testing::WriteBytes(again.cwd + "/PRMPT.BAT", written);
    again.start_from = value;
    ASSERT_EQ(again.Run("Qn"), 0);
    ASSERT_EQ(again.Prmpt(), written);

    // What the readable prompt shows: the same as after the keys, unless a
    // typed "$" made a code of its own or the prompt reached its limit.
    const compose::PromptBuilder& built = first.program->builder();
    if (dollars || built.prompt_codes().size() >= 255) continue;
    Session keyed;
    keyed.Run(script);
    ReadBackSession read(value);
    EXPECT_EQ(read.program.builder().prompt_codes(), keyed.program.builder().prompt_codes());
    EXPECT_EQ(read.program.builder().mirror_column(), keyed.program.builder().mirror_column());
    EXPECT_EQ(read.program.builder().last_colour(), keyed.program.builder().last_colour());
    if (keyed.program.builder().mirror_column() > 160) continue;  // into the status bar
    for (int row = 23; row <= 24; ++row)
      for (int col = row == 23 ? 17 : 1; col <= 80; ++col) {
        EXPECT_EQ(read.waiting.At(col, row).ch, keyed.waiting.At(col, row).ch) << col << "," << row;
        if (read.waiting.At(col, row).ch != ' ') {
          EXPECT_EQ(read.waiting.At(col, row).attr, keyed.waiting.At(col, row).attr)
              << col << "," << row;
        }
      }
  }
}

}  // namespace
}  // namespace vorlindex
