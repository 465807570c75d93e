// A batch file of any bytes, run for every DOS target: the first lines are
// the file, a line "--" starts a second file, B.BAT, that the first may run
// or CALL, and IF EXIST finds the files whose names a line "+NAME" gives.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "batch/run.h"

namespace {

class World : public vorlindex::batch::BatchWorld {
 public:
  vorlindex::batch::BatchFile other{"C:\\B.BAT", {}};
  std::set<std::string> names{"C:\\B.BAT"};
  bool Exists(std::string_view dos_name) override { return names.count(std::string(dos_name)); }
  std::optional<vorlindex::batch::BatchFile> Batch(std::string_view command, char drive,
                                                   std::string_view path) override {
    const std::string name = vorlindex::batch::FindBatch(
        command, drive, path, [this](const std::string& n) { return names.count(n) > 0; });
    if (name != other.name) return std::nullopt;
    return other;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  World world;
  vorlindex::batch::BatchFile file{"C:\\AUTOEXEC.BAT", {}};
  bool second = false;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(start, end - start);
    if (line == "--")
      second = true;
    else if (!line.empty() && line[0] == '+')
      world.names.insert(std::string(line.substr(1)));
    else
      (second ? world.other.lines : file.lines).emplace_back(line);
    start = end + 1;
  }
  for (const vorlindex::batch::DosTargetName& t : vorlindex::batch::kDosTargets) {
    vorlindex::batch::RunOptions options;
    options.target = t.target;
    options.boot = true;
    const vorlindex::batch::BatchRun run = vorlindex::batch::RunBatch(file, options, &world);
    if (run.winner && run.last_ran && run.winner->refused) __builtin_trap();
  }
  return 0;
}
