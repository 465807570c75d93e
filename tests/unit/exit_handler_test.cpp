// Every termination passes through the exit handler exactly once.
#include "program/exit_handler.h"

#include <gtest/gtest.h>

#include <new>

#include "base/io_result.h"
#include "session.h"

namespace vorlindex {
namespace {

using testing::RowText;
using testing::Session;

// A console with the handler installed, ended by `how`.
struct Ended {
  console::Screen screen;
  testing::ScriptedKeys keys;
  testing::CountingDisplay display;
  console::Console con{screen, keys, display};
  termination::State state;
  int handler_runs = 0;
  int status = -1;

  explicit Ended(const std::function<void(console::Console&, testing::ScriptedKeys&)>& how) {
    status = termination::Run(state, [&] {
      state.exit_proc = [&] {
        ++handler_runs;
        ExitHandler(con, state);
      };
      how(con, keys);
    });
  }
};

TEST(ExitHandler, NormalEndShowsNothing) {
  Ended e([](console::Console& con, testing::ScriptedKeys&) {
    con.Write("kept");
    termination::Halt(0);
  });
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.handler_runs, 1);
  EXPECT_EQ(RowText(e.screen, 1, 1, 6), "kept  ");
  EXPECT_EQ(e.screen.CursorRow(), 1);
}

// The normal end is a return all the way up, with no halt thrown: by Q
// (with the update or without), and by Esc, y with --edit. A break and an
// error still unwind.
TEST(ExitHandler, TheNormalEndThrowsNothing) {
  install::InstallOptions edit;
  edit.edit = true;
  struct Case {
    const char* name;
    std::string keys;
    install::InstallOptions options;
    int status;
    bool unwound;
  } cases[] = {
      {"Q, no update", "3cQn", {}, 0, false},         // the PRMPT.BAT step returns
      {"Q, update", "3cQyC", {}, 0, false},           // after the update's steps
      {"--edit: Esc, y", "3c\x1by", edit, 0, false},  // nothing written
      {"break", "3c", {}, 1, true},                   // the keys run out: a break
      {"error 103", "3cQyD", {}, 1, true},            // no drive D:
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(c.options);
    EXPECT_EQ(s.Run(c.keys), c.status);
    EXPECT_EQ(s.program.EndUnwound(), c.unwound);
  }
  Ended returned([](console::Console& con, testing::ScriptedKeys&) { con.Write("kept"); });
  EXPECT_EQ(returned.status, 0);
  EXPECT_EQ(returned.handler_runs, 1);
  EXPECT_FALSE(returned.state.unwound);
  EXPECT_EQ(RowText(returned.screen, 1, 1, 6), "kept  ");
}

// The message stays as it is; the status says the run failed.
TEST(ExitHandler, PathErrorIsReportedAtTheCursorWithStatusOne) {
  Ended e([](console::Console& con, testing::ScriptedKeys&) {
    con.TextBackground(1);
    con.Window(1, 1, 80, 22);
    con.GotoXY(1, 22);
    con.Write("dots...");
    termination::RunTimeError(3);
  });
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.handler_runs, 1);
  // Written inside the window: its bottom row scrolls up after the message.
  EXPECT_EQ(RowText(e.screen, 21, 1, 35), "dots...Error in path specification!");
  EXPECT_EQ(e.screen.At(8, 21).attr, 0x1C);  // light red on the current background
  EXPECT_EQ(RowText(e.screen, 23), std::string(80, ' '));
}

TEST(ExitHandler, OtherErrorsClearTheScreenAndShowTheNumber) {
  for (int code : {2, 5, 101, 103, 150, 255}) {
    SCOPED_TRACE(code);
    Ended e([code](console::Console& con, testing::ScriptedKeys&) {
      con.Write("junk everywhere");
      con.TextColour(3);
      con.TextBackground(2);
      con.Window(10, 10, 20, 20);
      termination::RunTimeError(code);
    });
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.handler_runs, 1);
    std::string message = "Error:" + std::to_string(code);
    EXPECT_EQ(RowText(e.screen, 1, 1, message.size() + 1), message + " ");
    EXPECT_EQ(e.screen.At(1, 1).attr, 0x0C);
    // Cleared in light red on the background in force when the handler began.
    EXPECT_EQ(e.screen.At(80, 25).attr, 0x2C);
    EXPECT_EQ(e.screen.CursorCol(), 1);
    EXPECT_EQ(e.screen.CursorRow(), 2);
  }
}

TEST(ExitHandler, PendingIoResultIsResetBeforeTheHandler) {
  int seen = -1;
  termination::State state;
  IoResult io;
  termination::Run(
      state,
      [&] {
        state.exit_proc = [&] { seen = io.value(); };
        io.Fail(162);
        io.Check();
      },
      [&] { io.Clear(); });
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(state.exit_code, 162);
  EXPECT_TRUE(state.run_time_error);
}

TEST(ExitHandler, BreakInTheItemLoopPickerAndLineEditor) {
  struct Case {
    const char* where;
    std::string keys, pro;
  } cases[] = {{"item loop", "", "$e[0m"},
               {"picker", "1", "$e[0m"},
               {"line editor", "8ctyped", "$e[0m$e[1;32m"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Session s;
    s.keys.Type(c.keys);
    s.keys.Break();
    s.keys.Type("3c");  // typed ahead of the break: discarded
    EXPECT_EQ(s.Run(), 1);
    EXPECT_EQ(RowText(s.screen, 1, 1, 10), "Error:255 ");
    EXPECT_EQ(RowText(s.screen, 2), std::string(80, ' '));
    EXPECT_EQ(s.program.builder().prompt_codes(), c.pro);
    EXPECT_EQ(s.keys.Breaks(), 1);
  }
}

TEST(ExitHandler, OutOfMemoryIsARunTimeError) {
  Ended e([](console::Console&, testing::ScriptedKeys&) { throw std::bad_alloc(); });
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.handler_runs, 1);
  EXPECT_EQ(RowText(e.screen, 1, 1, 9), "Error:203");
}

TEST(ExitHandler, BreakDuringTheReportIsIgnored) {
  Ended e([](console::Console& con, testing::ScriptedKeys& keys) {
    keys.RequestBreak(/*sticky=*/true);  // at every look, the handler's writes too
    con.Write("x");                      // noticed here
  });
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.handler_runs, 1);
}

}  // namespace
}  // namespace vorlindex
