#include "history/prompt_history.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "dosfs/host_path.h"
#include "dosfs/lock_file.h"

namespace vorlindex::history {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
// A history is small; anything far larger is not one of ours.
constexpr std::size_t kMaxFileSize = 1 << 20;

std::string Encode(std::string_view bytes) {
  std::size_t end = bytes.size();
  while (end > 0 && bytes[end - 1] == ' ') --end;  // blanks at the end are escaped
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 32 || c > 126 || c == '%' || i >= end) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Decode(std::string_view text, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

bool ParseTime(std::string_view text, int64_t* time) {
  if (text.empty() || text.size() > 18) return false;
  int64_t t = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    t = t * 10 + (c - '0');
  }
  *time = t;
  return true;
}

std::string Problem(const std::string& path, std::string_view what, int err) {
  std::string out(what);
  out += ' ';
  out += path;
  if (err != 0) {
    out += ": ";
    out += std::strerror(err);
  }
  return out;
}

}  // namespace

std::string FormatHistory(const std::vector<HistoryEntry>& entries) {
  std::string out(kHistoryHeader);
  out += '\n';
  // An empty value leaves the key alone on its line.
  auto field = [&out](std::string_view key, std::string_view value) {
    out += key;
    if (!value.empty()) {
      out += ' ';
      out += value;
    }
    out += '\n';
  };
  for (const HistoryEntry& e : entries) {
    field("entry", Encode(e.id));
    field("time", std::to_string(e.time));
    field("outcome", Encode(e.outcome));
    field("prompt", Encode(e.prompt));
  }
  return out;
}

bool ParseHistory(std::string_view text, std::vector<HistoryEntry>* entries, std::string* error) {
  entries->clear();
  if (text.empty()) return true;
  std::size_t end = text.find('\n');
  std::string_view header = text.substr(0, end);
  if (header != kHistoryHeader) {
    *error = header.starts_with("vorlindex history ")
                 ? "is a history of another version of vorlindex"
                 : "is not a vorlindex history (its first line is not \"" +
                       std::string(kHistoryHeader) + "\")";
    return false;
  }
  // An entry counts once it has a prompt and no field failed.
  struct Pending {
    HistoryEntry entry;
    bool has_prompt = false;
    bool broken = false;
  };
  std::vector<Pending> read;
  std::size_t pos = end == std::string_view::npos ? text.size() : end + 1;
  while (pos < text.size()) {
    std::size_t next = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    pos = next == std::string_view::npos ? text.size() : next + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    std::size_t blank = line.find(' ');
    std::string_view key = line.substr(0, blank);
    std::string_view value = blank == std::string_view::npos ? "" : line.substr(blank + 1);
    if (key == "entry") {
      read.emplace_back();
      read.back().broken = !Decode(value, &read.back().entry.id);
      continue;
    }
    if (read.empty()) continue;  // a field before any entry
    Pending& p = read.back();
    if (key == "time") {
      p.broken |= !ParseTime(value, &p.entry.time);
    } else if (key == "outcome") {
      p.broken |= !Decode(value, &p.entry.outcome);
    } else if (key == "prompt") {
      p.broken |= !Decode(value, &p.entry.prompt);
      p.has_prompt = true;
    }
  }
  for (Pending& p : read)
    if (p.has_prompt && !p.broken) entries->push_back(std::move(p.entry));
  return true;
}

std::vector<HistoryEntry> KeptEntries(const std::vector<HistoryEntry>& newest,
                                      std::vector<HistoryEntry> older) {
  std::stable_sort(older.begin(), older.end(),
                   [](const HistoryEntry& a, const HistoryEntry& b) { return a.time > b.time; });
  std::vector<HistoryEntry> kept;
  std::set<std::string_view> ids, prompts;
  auto take = [&](const HistoryEntry& e) {
    if (kept.size() >= kHistoryLimit) return;
    if (ids.contains(e.id) || prompts.contains(e.prompt)) {
      ids.insert(e.id);  // a hidden entry's id is taken all the same
      return;
    }
    kept.push_back(e);
    ids.insert(e.id);
    prompts.insert(e.prompt);
  };
  // The views point into `newest` and `older`, which outlive the sets (not
  // into `kept`, which moves its strings as it grows).
  for (const HistoryEntry& e : newest) take(e);
  for (const HistoryEntry& e : older) take(e);
  return kept;
}

HistoryFile::HistoryFile(dosfs::FileSystem& fs, std::string dir, std::string temp_tag,
                         std::string base)
    : fs_(fs),
      dir_(std::move(dir)),
      base_(std::move(base)),
      path_(dosfs::JoinPath(dir_, "history")),
      temp_path_(dosfs::JoinPath(dir_, "history." + temp_tag + ".tmp")),
      lock_path_(dosfs::JoinPath(dir_, "history.lock")) {}

bool HistoryFile::SafePlace(std::string* problem) {
  const uid_t me = geteuid();
  dosfs::FileStatus st;
  // From the state directory up to the base, never followed.
  std::string at = dir_;
  while (!at.empty() && at != "/" && (base_.empty() || at.size() > base_.size())) {
    int err = fs_.LinkStatus(at, &st);
    if (err == 0 && st.kind == dosfs::FileStatus::Kind::kSymlink) {
      *problem = at + " is a symbolic link, which the history does not follow";
      return false;
    }
    if (err == 0 && st.uid != me) {
      *problem = at + " belongs to another user (uid " + std::to_string(st.uid) + ")";
      return false;
    }
    if (base_.empty()) return true;
    at = dosfs::DirName(at);
  }
  if (!base_.empty() && fs_.PathStatus(base_, &st) == 0 && st.uid != me && st.uid != 0) {
    *problem = base_ + " belongs to another user (uid " + std::to_string(st.uid) + ")";
    return false;
  }
  return true;
}

bool HistoryFile::Lock(std::string* problem) {
  Unlock();
  if (!SafePlace(problem) || !MakeDirs(problem)) return false;
  constexpr int kFlags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
  int fd = -1;
  int err = fs_.Open(lock_path_, kFlags, 0600, &fd);
  dosfs::FileStatus st;
  if (err == 0 && (err = fs_.Status(fd, &st)) == 0 && st.kind != dosfs::FileStatus::Kind::kRegular)
    err = EACCES;
  if (err == 0) err = fs_.WaitForLock(fd);
  const bool no_locks = dosfs::NoLocksHere(err);
  if (err != 0 && !no_locks) {
    if (fd >= 0) fs_.Close(fd);
    *problem = Problem(lock_path_, "cannot lock", err);
    return false;
  }
  lock_fd_ = fd;
  if (no_locks) return true;
  locked_ = true;
  // Nobody else writes now: a temporary file there is a killed run's.
  std::vector<std::string> names;
  if (fs_.ListDir(dir_, &names) != 0) return true;
  const std::string own = dosfs::BaseName(temp_path_);
  for (const std::string& name : names) {
    if (!name.starts_with("history.") || !name.ends_with(".tmp") || name == own) continue;
    const std::string path = dosfs::JoinPath(dir_, name);
    if (fs_.LinkStatus(path, &st) == 0 && st.kind == dosfs::FileStatus::Kind::kRegular &&
        st.uid == geteuid())
      fs_.Remove(path);
  }
  return true;
}

void HistoryFile::Unlock() {
  if (lock_fd_ >= 0) fs_.Close(lock_fd_);  // the lock goes with it
  lock_fd_ = -1;
  locked_ = false;
}

void HistoryFile::Hold(int fd) {
  LetGo();
  if (fs_.Status(fd, &seen_) == 0) {
    seen_fd_ = fd;
  } else {
    fs_.Close(fd);
  }
}

void HistoryFile::LetGo() {
  if (seen_fd_ >= 0) fs_.Close(seen_fd_);
  seen_fd_ = -1;
  ++seen_serial_;
}

bool HistoryFile::Unchanged(uint64_t since) {
  // Without a lock another run may write at any moment: read every time.
  if (!locked_ || seen_fd_ < 0 || since != seen_serial_) return false;
  dosfs::FileStatus now;
  return fs_.LinkStatus(path_, &now) == 0 && now.kind == dosfs::FileStatus::Kind::kRegular &&
         now.SameFile(seen_) && now.size == seen_.size;
}

bool HistoryFile::Load(std::vector<HistoryEntry>* entries, std::string* problem) {
  entries->clear();
  LetGo();
  if (!SafePlace(problem)) return false;
  // Something that is not a regular file is never opened: opening a FIFO or
  // a device has effects of its own. The check after the open (non-blocking,
  // so that a FIFO put there meanwhile cannot hang the run) closes the race.
  dosfs::FileStatus st;
  int err = fs_.PathStatus(path_, &st);
  if (err == ENOENT) return true;
  if (err == 0 && st.kind != dosfs::FileStatus::Kind::kRegular) {
    *problem = Problem(path_, "not a plain file:", 0);
    return false;
  }
  int fd = -1;
  if ((err = fs_.Open(path_, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0, &fd))) {
    if (err == ENOENT) return true;
    *problem = Problem(path_, "cannot read", err);
    return false;
  }
  std::string text;
  err = fs_.Status(fd, &st);
  if (err == 0 && st.kind != dosfs::FileStatus::Kind::kRegular) {
    fs_.Close(fd);
    *problem = Problem(path_, "not a plain file:", 0);
    return false;
  }
  char buf[16384];
  for (std::size_t got = 1; err == 0 && got > 0 && text.size() <= kMaxFileSize;) {
    err = fs_.Read(fd, buf, sizeof buf, &got);
    if (err == 0) text.append(buf, got);
  }
  if (err != 0) {
    fs_.Close(fd);
    *problem = Problem(path_, "cannot read", err);
    return false;
  }
  std::string why;
  if (text.size() > kMaxFileSize) {
    why = "is too large to be a vorlindex history";
  } else if (ParseHistory(text, entries, &why)) {
    Hold(fd);  // what it holds is known now
    return true;
  }
  fs_.Close(fd);
  *problem = path_ + " " + why;
  return false;
}

bool HistoryFile::MakeDirs(std::string* problem) {
  dosfs::FileStatus st;
  int err = fs_.PathStatus(dir_, &st);
  if (err == 0 && st.kind == dosfs::FileStatus::Kind::kDirectory) return true;
  // Each missing directory from the top down; an existing one is used.
  for (std::size_t slash = 1; slash != std::string::npos;) {
    slash = dir_.find('/', slash + 1);
    const std::string part = dir_.substr(0, slash);
    if (part.empty() || part.back() == '/') continue;
    err = fs_.MakeDir(part, 0700);
    if (err == EEXIST) {
      err = fs_.PathStatus(part, &st);
      if (err == 0 && st.kind != dosfs::FileStatus::Kind::kDirectory) err = ENOTDIR;
    }
    if (err != 0) {
      *problem = Problem(part, "cannot make the directory", err);
      return false;
    }
  }
  return true;
}

int HistoryFile::WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t put = 0;
    if (int err = fs_.Write(fd, bytes.data() + done, bytes.size() - done, &put); err != 0)
      return err;
    if (put == 0) return ENOSPC;
    done += put;
  }
  return 0;
}

bool HistoryFile::Save(const std::vector<HistoryEntry>& entries, bool durable,
                       std::string* problem) {
  if (!SafePlace(problem) || !MakeDirs(problem)) return false;
  // Made anew, never opened as it is found: what is there (a killed run's
  // file of the same process number, or a link, a FIFO or a hard link put
  // there) is removed first, so that no other file is ever written into.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
  int fd = -1;
  int err = fs_.Open(temp_path_, kFlags, 0600, &fd);
  if (err == EEXIST && fs_.Remove(temp_path_) == 0) err = fs_.Open(temp_path_, kFlags, 0600, &fd);
  if (err != 0) {
    *problem = Problem(temp_path_, "cannot write", err);
    return false;
  }
  err = WriteAll(fd, FormatHistory(entries));
  if (err == 0 && durable) err = fs_.Sync(fd);
  int close_err = fs_.Close(fd);
  if (err == 0) err = close_err;
  bool renaming = err == 0;
  if (renaming) err = fs_.Rename(temp_path_, path_);
  if (err != 0) {
    fs_.Remove(temp_path_);
    *problem = Problem(renaming ? path_ : temp_path_, "cannot write", err);
    return false;
  }
  // The file now there is the one just written: held, so that the next
  // write under the lock need not read it again.
  LetGo();
  if (locked_ &&
      fs_.Open(path_, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0, &fd) == 0)
    Hold(fd);
  if (durable) fs_.SyncDir(dir_);  // the rename stands even if this fails
  return true;
}

}  // namespace vorlindex::history
