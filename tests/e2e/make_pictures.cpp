// The pictures of the documentation, made from real runs: the built program
// in a pseudo-terminal, its screen read back through libvterm and written as
// SVG.
//
//   make_pictures DIR           writes the pictures into DIR
//   make_pictures --check DIR   makes them anew in a scratch directory and
//                               fails unless DIR holds exactly those bytes
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "pty_session.h"
#include "svg_screen.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// One step of a scene: keys typed, then the screen waited for. That screen
// must not be the one before the keys, or the wait could end before they
// took effect and the picture be taken in between.
struct Step {
  std::string keys;
  std::function<bool(const PtySession&)> ready;
};

struct Scene {
  std::string file;
  std::string title;
  std::vector<Step> steps;
  bool ends = false;                      // the program ends after the last step
  std::vector<std::string> options = {};  // besides --quiet
};

bool RowHas(const PtySession& s, int row, const std::string& text) {
  return s.RowText(row).find(text) != std::string::npos;
}

bool AtCursor(const PtySession& s, int col, int row) {
  return s.CursorCol() == col && s.CursorRow() == row;
}

// The build screen waiting for an item, with `shown` as the readable prompt.
bool BuildScreenWith(const PtySession& s, const std::string& shown) {
  return RowHas(s, 23, "Current Prompt: " + shown) && RowHas(s, 15, "Please enter next item") &&
         AtCursor(s, 2, 16);
}

// A prompt of four items: the time in light green, a blank, the directory
// in yellow and ">" in light cyan.
std::vector<Step> SomeItems() {
  const std::string kPrompt = "<TIME> <DIR>>";
  return {
      {"", [](const PtySession& s) { return BuildScreenWith(s, ""); }},
      {"1c", [](const PtySession& s) { return BuildScreenWith(s, "<TIME>"); }},
      {"8h",
       [](const PtySession& s) { return RowHas(s, 10, "Enter Text:") && AtCursor(s, 12, 10); }},
      {" \r", [](const PtySession& s) { return BuildScreenWith(s, "<TIME> "); }},
      {"3d", [](const PtySession& s) { return BuildScreenWith(s, "<TIME> <DIR>"); }},
      {"8g>\r", [kPrompt](const PtySession& s) { return BuildScreenWith(s, kPrompt); }},
  };
}

std::vector<Scene> Scenes() {
  std::vector<Scene> scenes;
  scenes.push_back({"build-screen.svg", "Vorlindex: the build screen", SomeItems()});

  Scene picker{"colour-picker.svg", "Vorlindex: the colour picker", SomeItems()};
  picker.steps.push_back({"4", [](const PtySession& s) {
                            return RowHas(s, 10, "Select a color") && AtCursor(s, 2, 14);
                          }});
  scenes.push_back(picker);

  Scene text{"free-text.svg", "Vorlindex: the free-text input", SomeItems()};
  text.steps.push_back({"8f", [](const PtySession& s) {
                          return RowHas(s, 10, "Enter Text:") && AtCursor(s, 12, 10);
                        }});
  text.steps.push_back({"C:\\> ", [](const PtySession& s) {
                          return RowHas(s, 10, "Enter Text:C:\\> ") && AtCursor(s, 17, 10);
                        }});
  scenes.push_back(text);

  // With --edit: row 24 shows the prompt as DOS does, and taking back the
  // last item leaves the others, the length gauge on the status bar. No
  // time or date among them: row 24 would show the moment the picture was
  // made.
  Scene edit{"edit-mode.svg", "Vorlindex: the editing mode", {}};
  edit.options = {"--edit"};
  edit.steps = {
      {"", [](const PtySession& s) { return BuildScreenWith(s, ""); }},
      {"3d", [](const PtySession& s) { return BuildScreenWith(s, "<DIR>"); }},
      {"8g>\r", [](const PtySession& s) { return BuildScreenWith(s, "<DIR>>"); }},
      {"7", [](const PtySession& s) { return RowHas(s, 25, "$e[2J"); }},
      {"\x7f",
       [](const PtySession& s) { return BuildScreenWith(s, "<DIR>> ") && RowHas(s, 25, "line "); }},
  };
  scenes.push_back(edit);

  Scene closing{"closing-screen.svg", "Vorlindex: the closing screen", SomeItems()};
  closing.steps.push_back({"q", [](const PtySession& s) { return RowHas(s, 10, "file?"); }});
  closing.steps.push_back({"n", [](const PtySession& s) { return s.Exited(); }});
  closing.ends = true;
  scenes.push_back(closing);
  return scenes;
}

// Runs a scene in a fresh directory; the picture, or an empty string (and a
// reason on stderr) when the program did not get there.
std::string Picture(const Scene& scene) {
  std::string dir = (fs::temp_directory_path() / "vorlindex-pictures-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) return {};
  std::string svg;
  {
    PtySession s;
    // One row to spare: the cursor goes below the screen at the end. No
    // report after the run: it would scroll the screen and show the time.
    std::vector<std::string> argv = {VORLINDEX_BINARY, "--quiet"};
    argv.insert(argv.end(), scene.options.begin(), scene.options.end());
    if (!s.Start(argv, {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}}, {80, 26}, dir)) {
      std::fprintf(stderr, "%s: cannot start: %s\n", scene.file.c_str(), s.Error().c_str());
    } else {
      bool ok = true;
      for (const Step& step : scene.steps) {
        if (!step.keys.empty() && step.ready(s)) {
          std::fprintf(stderr, "%s: the screen after '%s' is already there before it\n",
                       scene.file.c_str(), step.keys.c_str());
          ok = false;
          break;
        }
        if (!s.Send(step.keys) || !s.WaitFor([&] { return step.ready(s); })) {
          std::fprintf(stderr, "%s: waited in vain after '%s'; screen:\n%s\n", scene.file.c_str(),
                       step.keys.c_str(), s.ScreenText().c_str());
          ok = false;
          break;
        }
      }
      if (ok && scene.ends) ok = s.WaitExit();
      if (ok) {
        s.WaitQuiet(100);
        svg = RenderSvg(FromSession(s, scene.title));
      }
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return svg;
}

bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int Run(int argc, char** argv) {
  bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: make_pictures [--check] DIR\n");
    return 2;
  }
  const fs::path dir = argv[argc - 1];
  fs::path out_dir = dir;
  if (check) {
    std::string scratch = (fs::temp_directory_path() / "vorlindex-pictures-new-XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr) return 1;
    out_dir = scratch;
  }
  int failures = 0;
  for (const Scene& scene : Scenes()) {
    std::string svg = Picture(scene);
    if (svg.empty() || !WriteFile(out_dir / scene.file, svg)) {
      ++failures;
      continue;
    }
    if (check && ReadFile(out_dir / scene.file) != ReadFile(dir / scene.file)) {
      std::fprintf(stderr,
                   "%s differs from what the program draws now (new one: %s); make the pictures "
                   "again with tools/make-pictures\n",
                   (dir / scene.file).c_str(), (out_dir / scene.file).c_str());
      ++failures;
      continue;
    }
    if (!check) std::printf("%s\n", (out_dir / scene.file).c_str());
  }
  if (check && failures == 0) {
    std::error_code ec;
    fs::remove_all(out_dir, ec);
    std::printf("the %zu pictures in %s match what the program draws\n", Scenes().size(),
                dir.c_str());
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
  return e2e::Run(argc, argv);
}
