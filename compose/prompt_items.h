// The prompt of the editing mode (--edit) as a list of items with a cursor
// between them: each item a colour code of its own or none, then what it
// shows (a fixed item's code, or a text). Items go in at the cursor, come
// out under it, move, have their text changed, and every change can be
// taken back. Pure: no screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "compose/colour_pair.h"
#include "compose/prompt_codes.h"

namespace vorlindex::compose {

struct PromptItem {
  std::string colour_code;  // empty: shown in the colour before it
  ColourPair colour;        // what colour_code sets
  std::string code;         // the item's own codes: "$p", or a text escaped
  std::string label;        // what row 23 shows: "<DIR>", or the text
  bool text = false;        // a free text: Enter edits it
  bool typed = false;       // typed here (not read back): its "$" codes are warned of
};

class PromptItems {
 public:
  // The codes every prompt starts with and the most characters in all.
  PromptItems(std::string_view start_codes, std::size_t most) : start_(start_codes), most_(most) {}

  const std::vector<PromptItem>& items() const { return items_; }
  // 0 to items().size(): the item under the cursor, or the end.
  std::size_t cursor() const { return cursor_; }
  // The start codes and every item's codes, cut at the most.
  std::string Codes() const;
  // The typed texts with their places in Codes().
  std::vector<TypedText> TypedTexts() const;
  // The attribute each item's label shows in: its colour, else the one
  // before it (white on black at the start).
  std::vector<int> Attributes(int start_attribute) const;

  // Changes; each can be taken back by Undo. `memo` is kept with the state
  // before the change and given back by Undo.
  void Insert(PromptItem item, int memo = 0);  // before the cursor's item; the cursor after it
  bool Remove(int memo = 0);                   // the item under the cursor
  bool MoveLeft(int memo = 0);                 // the item under the cursor, the cursor with it
  bool MoveRight(int memo = 0);
  bool SetText(std::string text, int memo = 0);               // of the text item under the cursor
  void Replace(std::vector<PromptItem> items, int memo = 0);  // all; the cursor at the end
  // Takes back the last change: false when there is none. `*memo` gets
  // the memo of that change.
  bool Undo(int* memo = nullptr);
  bool CanUndo() const { return !undo_.empty(); }

  // The cursor alone: no change.
  void Left() {
    if (cursor_ > 0) --cursor_;
  }
  void Right() {
    if (cursor_ < items_.size()) ++cursor_;
  }
  const PromptItem* UnderCursor() const {
    return cursor_ < items_.size() ? &items_[cursor_] : nullptr;
  }

 private:
  struct State {
    std::vector<PromptItem> items;
    std::size_t cursor;
    int memo;
  };
  void Save(int memo) { undo_.push_back({items_, cursor_, memo}); }
  // Cuts the item at `at` so that all codes fit in the most.
  void Fit(std::size_t at);

  std::string start_;
  std::size_t most_;
  std::vector<PromptItem> items_;
  std::size_t cursor_ = 0;
  std::vector<State> undo_;
};

// A text as prompt codes: | > < are codes of their own in a DOS prompt.
std::string EscapedText(std::string_view typed);

}  // namespace vorlindex::compose
