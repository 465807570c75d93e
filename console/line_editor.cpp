#include "console/line_editor.h"

#include "console/console.h"
#include "console/keys.h"

namespace vorlindex::console {

namespace {
using keys::kBackspace, keys::kCtrlA, keys::kCtrlD, keys::kCtrlF, keys::kCtrlS, keys::kEnter,
    keys::kEsc;
}  // namespace

std::string LineEditor::Read(Console& con, std::string_view initial) {
  std::string line;
  auto append = [&](char c) {
    if (line.size() >= kMaxLength) return false;
    if (line.size() < recall_.size())
      recall_[line.size()] = c;
    else
      recall_.push_back(c);
    line.push_back(c);
    con.Echo(std::string_view(&c, 1));
    return true;
  };
  for (char c : initial)
    if (!append(c)) break;
  // Erasing echoes BS, blank, BS; at the window's left edge the BS does not
  // move, so the cursor never goes back into a previous row.
  auto erase = [&] {
    if (line.empty()) return false;
    line.pop_back();
    con.Echo("\b \b");
    return true;
  };

  for (;;) {
    char key = con.ReadKey();
    switch (key) {
      case kEnter:
        con.Echo("\r\n");
        recall_ = line;
        return line;
      case kBackspace:
      case kCtrlS:
        erase();
        break;
      case kEsc:
      case kCtrlA:
        while (erase()) {
        }
        break;
      case kCtrlD:
        if (line.size() < recall_.size()) append(recall_[line.size()]);
        break;
      case kCtrlF:
        while (line.size() < recall_.size() && append(recall_[line.size()])) {
        }
        break;
      case 0:
        con.ReadKey();  // an extended key's second code is discarded
        break;
      default:
        if (static_cast<unsigned char>(key) >= 32) append(key);
        break;  // Ctrl+Z, Tab and the other control keys are ignored
    }
  }
}

}  // namespace vorlindex::console
