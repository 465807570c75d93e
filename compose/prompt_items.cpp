/*
 * Keeps the edited prompt as items and joins them into codes on request. A change first checks
 * that it can be done, then saves a copy of the list, the cursor and the memo, and only then
 * alters the items, so a refused change leaves no step for Undo. Insert and SetText trim the item
 * they touch to the room left.
 */
#include "compose/prompt_items.h"

#include <utility>

#include "base/short_string.h"

namespace vorlindex::compose {

// A typed "$" stays as it is, so "$p" still acts as a code, while "a>b" becomes "a$gb".
std::string EscapedText(std::string_view typed) {
  std::string escaped;
  for (char c : typed) {
    switch (c) {
      case '|':
        AppendShort(escaped, "$b");
        break;
      case '>':
        AppendShort(escaped, "$g");
        break;
      case '<':
        AppendShort(escaped, "$l");
        break;
      default:
        AppendShort(escaped, std::string_view(&c, 1));
    }
  }
  return escaped;
}

std::string PromptItems::Codes() const {
  std::string codes = start_;
  for (const PromptItem& item : items_) {
    codes += item.colour_code;
    codes += item.code;
  }
  // Still needed beside Fit, because Replace takes its items untrimmed.
  if (codes.size() > most_) codes.resize(most_);
  return codes;
}

std::vector<TypedText> PromptItems::TypedTexts() const {
  std::vector<TypedText> texts;
  std::size_t at = start_.size();
  for (const PromptItem& item : items_) {
    at += item.colour_code.size();
    // Places count uncut lengths in the order Codes() joins them. The test keeps most_ - at from
    // wrapping: with a most of 10, a code of 6 at 7 gets size 3.
    if (item.typed && !item.label.empty() && at < most_)
      texts.push_back({item.label, at, std::min(item.code.size(), most_ - at)});
    at += item.code.size();
  }
  return texts;
}

std::vector<int> PromptItems::Attributes(int start_attribute) const {
  std::vector<int> attributes;
  int attribute = start_attribute;
  for (const PromptItem& item : items_) {
    // Passes on bits 4 to 6 of the attribute so far, its background: 0x1F gives 1.
    if (!item.colour_code.empty()) attribute = PairAttribute(item.colour, attribute >> 4 & 7);
    attributes.push_back(attribute);
  }
  return attributes;
}

// The colour code has first claim on the room: if 10 characters are left and it takes 8, the
// item's code keeps 2. The label is not cut.
void PromptItems::Fit(std::size_t at) {
  std::size_t others = start_.size();
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (i != at) others += items_[i].colour_code.size() + items_[i].code.size();
  const std::size_t room = others < most_ ? most_ - others : 0;
  PromptItem& item = items_[at];
  if (item.colour_code.size() > room) item.colour_code.resize(room);
  const std::size_t left = room - item.colour_code.size();
  if (item.code.size() > left) item.code.resize(left);
}

void PromptItems::Insert(PromptItem item, int memo) {
  Save(memo);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(cursor_), std::move(item));
  // Fit needs the new item's index, so the cursor moves on only afterwards.
  Fit(cursor_);
  ++cursor_;
}

bool PromptItems::Remove(int memo) {
  if (cursor_ >= items_.size()) return false;
  Save(memo);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(cursor_));
  return true;
}

bool PromptItems::MoveLeft(int memo) {
  if (cursor_ == 0 || cursor_ >= items_.size()) return false;
  Save(memo);
  std::swap(items_[cursor_], items_[cursor_ - 1]);
  --cursor_;
  return true;
}

bool PromptItems::MoveRight(int memo) {
  // Written as a sum because size() - 1 would wrap on an empty list.
  if (cursor_ + 1 >= items_.size()) return false;
  Save(memo);
  std::swap(items_[cursor_], items_[cursor_ + 1]);
  ++cursor_;
  return true;
}

bool PromptItems::SetText(std::string text, int memo) {
  if (cursor_ >= items_.size() || !items_[cursor_].text) return false;
  Save(memo);
  PromptItem& item = items_[cursor_];
  // Escaped before the text is moved into the label.
  item.code = EscapedText(text);
  item.label = std::move(text);
  item.typed = true;
  Fit(cursor_);
  return true;
}

void PromptItems::Replace(std::vector<PromptItem> items, int memo) {
  Save(memo);
  items_ = std::move(items);
  cursor_ = items_.size();
}

bool PromptItems::Undo(int* memo) {
  if (undo_.empty()) return false;
  State& state = undo_.back();
  items_ = std::move(state.items);
  cursor_ = state.cursor;
  if (memo) *memo = state.memo;
  // Comes last, since `state` refers to the entry it destroys.
  undo_.pop_back();
  return true;
}

}  // namespace vorlindex::compose
