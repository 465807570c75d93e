#include "compose/program.h"

#include <array>
#include <string_view>
#include <utility>

#include "compose/short_string.h"
#include "exit/exit_handler.h"
#include "install/xit.h"

namespace vorlindex {

namespace {

constexpr std::string_view kTitle = "                        Vorlindex ver. 1.16  Build Screen";
constexpr std::string_view kMenuRow4 =
    "1  Current Time    2  Current Date       3  Current Directory  4  DOS Version";
constexpr std::string_view kMenuRow6 =
    "5  Current Drive   6  ENTER and linefeed 7  Clear Screen       8  ";
// Fills columns 1 to 79 of row 25; column 80 would scroll the screen.
constexpr std::string_view kStatusBar =
    " Vorlindex ver. 1.16  \xb3  Keys 1-8 add an item to your prompt, Q quits and saves";
static_assert(kStatusBar.size() == 79);

struct Item {
  char key;
  bool picks_colour;
  std::string_view label;
  std::string_view code;
};
constexpr std::array<Item, 7> kItems = {{
    {'1', true, "<TIME>", "$t"},
    {'2', true, "<DATE>", "$d"},
    {'3', true, "<DIR>", "$p"},
    {'4', true, "<VER>", "$v"},
    {'5', true, "<DRIVE>", "$n"},
    {'6', false, "<CR/LF>", "$_"},
    {'7', false, "<CLEAR>", "$e[2J"},
}};

struct Colour {
  char key;
  int16_t screen_colour;
  std::string_view code;
};
constexpr std::array<Colour, 8> kColours = {{
    {'A', 8, "$e[1;30m"},
    {'B', 12, "$e[1;31m"},
    {'C', 10, "$e[1;32m"},
    {'D', 14, "$e[1;33m"},
    {'E', 9, "$e[1;34m"},
    {'F', 13, "$e[1;35m"},
    {'G', 11, "$e[1;36m"},
    {'H', 15, "$e[1;37m"},
}};

const std::string kBlanks79(79, ' ');
const std::string kBlanks80(80, ' ');
constexpr char kFullBlock = '\xdb';  // code page 437 219

}  // namespace

void Program::Main() {
  // The exit procedure goes in before anything else happens.
  OLDEXIT = std::exchange(rt_.EXITPROC, [this] { termination::ERROR(con_, rt_); });
  StartUp();
  for (;;) ItemLoopPass();
}

void Program::StartUp() {
  LASTCOLOR = 15;
  con_.TEXTBACKGROUND(0);
  con_.TEXTCOLOR(15);
  con_.CLRSCR();
  con_.GOTOXY(1, 25);
  PRO = "$e[0m";
  con_.TEXTBACKGROUND(4);
  con_.Write(kStatusBar);
  con_.GOTOXY(1, 23);
  con_.TEXTCOLOR(10);
  con_.TEXTBACKGROUND(0);
  con_.Write("Current Prompt: ");
  E = static_cast<int16_t>(con_.WHEREX());
  con_.TEXTCOLOR(14);
  con_.GOTOXY(1, 1);
  con_.WriteLn(kTitle);
  con_.WriteLn();
  con_.WriteLn();
  con_.TEXTCOLOR(15);
  con_.WriteLn(kMenuRow4);
  con_.WriteLn();
  con_.Write(kMenuRow6);
  con_.TEXTCOLOR(13);
  con_.WriteLn("Type in Text");
  con_.TEXTCOLOR(15);
  con_.WriteLn();
  con_.WriteLn("Q  Quit and Save Prompt");
  con_.WriteLn();
  con_.WriteLn();
}

void Program::LabelStep(std::string_view label, std::string_view code) {
  con_.GOTOXY(E, 23);
  con_.Write(label);
  E = static_cast<int16_t>(E + label.size());
  AppendShort(PRO, code);
}

void Program::ItemLoopPass() {
  con_.GOTOXY(1, 14);
  con_.WriteLn();
  con_.TEXTCOLOR(11);
  con_.WriteLn("Please enter next item for your prompt.");
  con_.Write(">");
  R = std::string(1, con_.READKEY());
  if (R == "q") R = "Q";

  for (const Item& item : kItems) {
    if (R != std::string_view(&item.key, 1)) continue;
    if (item.picks_colour)
      COL();
    else
      con_.TEXTCOLOR(LASTCOLOR);
    LabelStep(item.label, item.code);
    return;
  }
  if (R == "8") {
    FreeText();
  } else if (R == "Q") {
    install::XIT(con_, files_, PRO);
  } else {
    con_.TEXTCOLOR(14);
    con_.GOTOXY(1, 18);
    con_.WriteLn("Invalid selection. Please try again.");
  }
}

void Program::COL() {
  for (;;) {
    con_.GOTOXY(1, 10);
    con_.TEXTCOLOR(5);
    // Writes first, then moves: row 10 twice, rows 11-19 once, row 20 never.
    for (L = 10; L <= 20; ++L) {
      con_.Write(kBlanks79);
      con_.GOTOXY(1, L);
    }
    con_.GOTOXY(1, 10);
    con_.Write("Select a color for this item or Q for last color used:");
    con_.WriteLn();
    con_.WriteLn();
    for (const Colour& colour : kColours) {
      con_.TEXTCOLOR(15);
      if (colour.key == 'A')
        con_.Write("A  ");
      else
        con_.Write(std::string("  ") + colour.key + "  ");
      con_.TEXTCOLOR(colour.screen_colour);
      con_.Write(std::string(5, kFullBlock));
    }
    con_.WriteLn();
    con_.WriteLn();
    con_.TEXTCOLOR(6);
    con_.Write(">");

    DOA = 0;
    do {
      R = std::string(1, con_.READKEY());
      if (!R.empty()) DOA = 10;
    } while (DOA != 10);
    ucase.INTEXT = R;
    UCASE(ucase, ucase.INTEXT);
    R = ucase.OUTTEXT;

    bool chosen = false;
    for (const Colour& colour : kColours) {
      if (R != std::string_view(&colour.key, 1)) continue;
      AppendShort(PRO, colour.code);
      con_.TEXTCOLOR(colour.screen_colour);
      LASTCOLOR = colour.screen_colour;
      chosen = true;
      break;
    }
    if (!chosen && R == "Q") {
      con_.TEXTCOLOR(LASTCOLOR);
      chosen = true;
    }
    if (chosen) break;

    con_.WriteLn();
    con_.GOTOXY(1, 20);
    con_.TEXTCOLOR(12);
    con_.WriteLn("Invalid Selection!");
  }
  // Thirteen rows of 80 blanks, wrapping from row to row, end at column 1
  // of row 23 without scrolling.
  con_.GOTOXY(1, 10);
  for (L = 10; L <= 22; ++L) con_.Write(kBlanks80);
  con_.GOTOXY(1, 10);
}

void Program::FreeText() {
  COL();
  auto blank_work_area = [this] {
    for (L = 10; L <= 22; ++L) {
      con_.GOTOXY(1, L);
      con_.Write(kBlanks79);
    }
  };
  blank_work_area();
  con_.GOTOXY(1, 10);
  con_.TEXTCOLOR(14);
  DD.clear();
  DE.clear();
  con_.Write("Enter Text:");
  con_.TEXTCOLOR(12);
  DE = con_.ReadLn();
  for (L = 1; L <= static_cast<int16_t>(DE.size()); ++L) {
    switch (char c = DE[L - 1]) {
      case '|':
        AppendShort(DD, "$b");
        break;
      case '>':
        AppendShort(DD, "$g");
        break;
      case '<':
        AppendShort(DD, "$l");
        break;
      default:
        AppendShort(DD, std::string_view(&c, 1));
    }
  }
  AppendShort(PRO, DD);
  con_.TEXTCOLOR(LASTCOLOR);
  con_.GOTOXY(E, 23);
  con_.Write(DE);
  E = static_cast<int16_t>(E + DE.size());
  blank_work_area();
}

int RunProgram(console::Console& con, install::DosFiles& files, termination::Runtime& rt) {
  Program program(con, files, rt);
  return termination::Run(rt, [&] { program.Main(); });
}

}  // namespace vorlindex
