// Where the build screen, the colour picker and the free-text line stand on
// the 80x25 screen, and in which colours: rows and columns count from 1,
// colours are the sixteen text-mode colours (0 black ... 15 white). The
// status bar on row 25 is the console's (console/status_bar.h); the dialogs
// after Q are the installation's (install/dialog_layout.h).
#pragma once

namespace vorlindex::compose::layout {

// The whole screen stands on black.
inline constexpr int kScreenBackground = 0;
inline constexpr int kStartColour = 15;  // white: the colour of items 6 and 7 before any choice

// Row 1: the title, in yellow from column 25.
inline constexpr int kTitleRow = 1;
inline constexpr int kTitleIndent = 24;
inline constexpr int kTitleColour = 14;

// The item menu: rows 4, 6 and 8 in white, "Type in Text" in light magenta.
inline constexpr int kMenuColour = 15;
inline constexpr int kMenuFreeTextColour = 13;

// The work area: the picker and the free-text line draw here and leave it
// blank; the item loop's own lines stand in it too.
inline constexpr int kWorkTop = 10;
inline constexpr int kWorkBottom = 22;

// The item loop: the selection prompt on rows 15 and 16 (">", the cursor
// after it), the invalid-selection line on row 18.
inline constexpr int kSelectionRow = 15;
inline constexpr int kSelectionColour = 11;  // light cyan
inline constexpr int kInvalidRow = 18;
inline constexpr int kInvalidColour = 14;  // yellow
// With --edit: "Quit without saving? (y/N)" where the invalid-selection
// line goes.
inline constexpr int kQuitQuestionRow = kInvalidRow;
inline constexpr int kQuitQuestionColour = 14;

// Row 23: "Current Prompt: " in light green, then the readable prompt from
// the column the label ends at (17).
inline constexpr int kPromptRow = 23;
inline constexpr int kPromptLabelColour = 10;
// With --edit: the item under the cursor in black on light grey.
inline constexpr int kCursorItemAttribute = 0x70;
// With --edit: row 24 shows the prompt as DOS shows it, after a label that
// ends where row 23's does, so that both begin in column 17.
inline constexpr int kLiveRow = 24;
inline constexpr int kLiveLabelColour = 7;  // light grey
// A row that cannot show all of its prompt shows the tail, after this mark
// (code page 437 174, "«") in its first column.
inline constexpr char kCutMark = '\xae';
inline constexpr int kCutMarkColour = 7;

// The colour picker: its lines in magenta from row 10, the palette on row
// 12 (letters in white), the answer after a brown ">" on row 14, and
// "Invalid Selection!" in light red on row 20, which its own blanking of
// rows 10 to 19 leaves alone.
inline constexpr int kPickerTop = kWorkTop;
inline constexpr int kPickerColour = 5;
inline constexpr int kPickerBlankedBottom = 19;
inline constexpr int kPaletteLetterColour = 15;
inline constexpr int kPickerAnswerColour = 6;
inline constexpr int kPickerInvalidRow = 20;
inline constexpr int kPickerInvalidColour = 12;

// The picker of colour pairs (--edit): a heading on row 11, the bright
// colours, the normal ones and the backgrounds in three columns of rows 12
// to 19 (key in white, swatch, name in light grey), the answer after ">"
// on row 20, "Invalid Selection!" on row 21.
inline constexpr int kPairHeadRow = 11;
inline constexpr int kPairFirstRow = 12;
inline constexpr int kPairBrightCol = 1;
inline constexpr int kPairNormalCol = 27;
inline constexpr int kPairBackgroundCol = 53;
inline constexpr int kPairNameColour = 7;
inline constexpr int kPairAnswerRow = 20;
inline constexpr int kPairInvalidRow = 21;

// The presets (P, with --edit): one in two rows from row 12, its number
// and name, its codes from column 20, and below them how DOS shows it,
// from column 20.
inline constexpr int kPresetFirstRow = 12;
inline constexpr int kPresetCodesCol = 20;
inline constexpr int kPresetShownCol = 20;

// The free-text line: "Enter Text:" in yellow on row 10, the text echoed in
// light red after it.
inline constexpr int kFreeTextRow = kWorkTop;
inline constexpr int kFreeTextLabelColour = 14;
inline constexpr int kFreeTextEchoColour = 12;

}  // namespace vorlindex::compose::layout
