// The prompt history: the prompts of the last runs, newest first, kept in one
// text file in the user's state directory, and the rule that decides which
// prompts it holds.
//
// The file, version 1, is a header line, then one block of lines per entry:
//
//   vorlindex history 1
//   entry 1751285109.503992113-4242
//   time 1751285109
//   outcome written to C:\AUTOEXEC.BAT and PRMPT.BAT
//   prompt $e[0m$e[1;32m$p$e[0;1m
//
// Every line ends with a line feed and is a key, one blank and a value (or
// the key alone for an empty value).
// "entry" begins an entry and names it (unique among the entries); "time"
// is when it was last written, in seconds since 1970 (UTC); "outcome" says in
// words what became of the prompt; "prompt" is the text of a PROMPT setting
// as a prompt block writes it. In values, "%" and every byte below 32 or
// above 126, and blanks at the end, are written as "%" and two upper-case
// hex digits, so any byte comes back as it was. Lines of unknown keys and
// lines starting with "#" are skipped, as are entries without a prompt or
// with a broken escape; a file whose first line is not the header is none
// of ours and is never written over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dosfs/file_system.h"

namespace vorlindex::history {

struct HistoryEntry {
  std::string id;
  int64_t time = 0;
  std::string outcome;
  std::string prompt;

  bool operator==(const HistoryEntry&) const = default;
};

// How many entries the history keeps.
inline constexpr std::size_t kHistoryLimit = 20;
// The longest prompt an entry takes: a longer one is no prompt DOS could
// read from a batch line, and would make every later write large.
inline constexpr std::size_t kHistoryPromptLimit = 4096;

inline constexpr std::string_view kHistoryHeader = "vorlindex history 1";

std::string FormatHistory(const std::vector<HistoryEntry>& entries);

// Parses a history file's text; an empty text is an empty history. Returns
// false, with `error` saying why, for a text that is not a history of this
// version.
bool ParseHistory(std::string_view text, std::vector<HistoryEntry>* entries, std::string* error);

// The entries to keep: `newest` in front (in their order), then `older`
// newest first (by time; in their order where times are equal), with no
// entry twice (by id: the first one counts) and no prompt twice (the first
// one counts: a newer entry hides an older one of the same prompt), at most
// kHistoryLimit of them.
std::vector<HistoryEntry> KeptEntries(const std::vector<HistoryEntry>& newest,
                                      std::vector<HistoryEntry> older);

// The history file "history" in a state directory.
class HistoryFile {
 public:
  // `temp_tag` makes the name of the temporary file unique to the run.
  // `base` is the directory the state directory `dir` is found in
  // ($XDG_STATE_HOME or $HOME), `dir` or a directory above it. As ssh does
  // for its files, the history is used only where no one but the effective
  // user could have put it: `dir` and every directory between it and
  // `base` must be no symbolic link and be the user's own where they
  // exist, and `base` the user's or root's; else Load(), Lock() and Save()
  // refuse, touching nothing.
  HistoryFile(dosfs::FileSystem& fs, std::string dir, std::string temp_tag, std::string base = {});
  ~HistoryFile() {
    Unlock();
    LetGo();
  }
  HistoryFile(const HistoryFile&) = delete;
  HistoryFile& operator=(const HistoryFile&) = delete;

  const std::string& dir() const { return dir_; }
  const std::string& path() const { return path_; }

  // Reads the entries: none when there is no file yet. Returns false, with
  // a one-line `problem` naming the path, when the file cannot be read or
  // is not a history.
  bool Load(std::vector<HistoryEntry>* entries, std::string* problem);
  // Makes the directory if need be (mode 0700, missing parents too) and
  // replaces the file whole by the entries: they go to a temporary file
  // beside it, which then takes its name. With `durable` the data and the
  // directory entry are synced to the disk. Returns false with a `problem`;
  // the file is then as it was, and no temporary file is left.
  bool Save(const std::vector<HistoryEntry>& entries, bool durable, std::string* problem);

  // Takes the history's lock, on "history.lock" in the directory (made if
  // need be, with the directory, and never removed), waiting while another
  // run holds it: a Load() and the Save() after it are then one step that
  // no other run's comes between. With the lock held, the temporary files
  // of runs that have ended (killed while they wrote) are removed. Where
  // the file system has no locks it goes on without them. Returns false
  // with a `problem`; Unlock() lets it go.
  bool Lock(std::string* problem);
  void Unlock();

  // With the lock held (where the file system has locks): the file is the
  // very one that the last Load() read or the last Save() wrote, and that
  // was when seen() gave `since`; so what it holds is known without
  // reading it again. Every run replaces the file whole by a new one, and
  // the file last seen is kept open meanwhile, so that no later file can
  // come to bear its number.
  bool Unchanged(uint64_t since);
  // Changes at every Load() and Save().
  uint64_t seen() const { return seen_serial_; }

 private:
  bool MakeDirs(std::string* problem);
  // The checks of the directories the history is in; false with a problem.
  bool SafePlace(std::string* problem);
  // Returns 0 or the errno of the failure (ENOSPC for a write that took
  // nothing).
  int WriteAll(int fd, const std::string& bytes);
  // Keeps `fd`, open on the file at path_, as the file last seen; LetGo()
  // closes it.
  void Hold(int fd);
  void LetGo();

  dosfs::FileSystem& fs_;
  std::string dir_;
  std::string base_;
  std::string path_;
  std::string temp_path_;
  std::string lock_path_;
  int lock_fd_ = -1;
  bool locked_ = false;  // lock_fd_ holds a lock (there are locks here)
  int seen_fd_ = -1;     // the file last read or written, or -1
  dosfs::FileStatus seen_;
  uint64_t seen_serial_ = 0;
};

}  // namespace vorlindex::history
