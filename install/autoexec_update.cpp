#include "install/autoexec_update.h"

#include <algorithm>
#include <deque>

#include "base/ascii.h"
#include "base/dos_error.h"
#include "base/prompt_block_lines.h"
#include "base/short_string.h"
#include "base/termination.h"
#include "base/upper_case.h"
#include "base/version.h"
#include "console/keys.h"
#include "console/status_bar.h"
#include "install/dialog_layout.h"
#include "install/line_filter.h"
#include "install/prompt_block.h"
#include "install/prompt_setting.h"

namespace vorlindex::install {

std::string NewAutoexecLine() {
  std::string line = "rem New autoexec.bat file created by ";
  line += kNameAndVersion;
  line += "!";
  return line;
}

namespace {

// How many lines the copy handles between two looks for a break, besides
// those of its dots (the rewrite looks once a chunk).
constexpr int kLinesPerBreakLook = 64;
// The most dots owed to the screen at a time: one for every second line.
constexpr std::string_view kDots = "................................";
static_assert(kDots.size() >= kLinesPerBreakLook / 2);

using console::keys::kEsc;

// The AUTOEXEC.BAT variant of the prompt block as its file holds it.
std::string BlockText(const std::string& prompt_codes) {
  std::string text;
  for (const std::string& line : block::Lines(block::Variant::kAutoexec, prompt_codes))
    text.append(line).append(dosfs::kLineEnd);
  return text;
}

// The mapped drives' letters, runs of three or more as a range: "A-D, F".
std::string MappedDrives(const dosfs::Drives& drives) {
  std::string out;
  for (char c = 'A'; c <= 'Z';) {
    if (!drives.Root(c)) {
      ++c;
      continue;
    }
    char last = c;
    while (last < 'Z' && drives.Root(static_cast<char>(last + 1))) ++last;
    if (!out.empty()) out += ", ";
    out += c;
    if (last > c) {
      out += last - c >= 2 ? '-' : ',';
      if (last - c < 2) out += ' ';
      out += last;
    }
    c = static_cast<char>(last + 1);
  }
  return out;
}

}  // namespace

void DiscardScratchAfter(dosfs::DosFiles& files, dosfs::TextFile& temp, int16_t code) {
  const bool unlocked = temp.scratch() != nullptr && !temp.scratch()->lock().locked();
  if (code == dos_error::kBreak || !files.replaced().empty() || unlocked) files.Discard(temp);
}

void AutoexecUpdate::Run(const std::string& prompt_codes) {
  if (!DriveDialog()) return;
  try {
    MakeSureFileExists();
    if (options_.backup) Backup();
    FilteringCopy(prompt_codes);
    Rewrite(prompt_codes);
  } catch (const termination::Termination& t) {
    // vor-temp.tmp keeps what was written to it (its close waits for the
    // writer); no other file is written any more.
    DiscardScratchAfter(files_, temp_, t.code);
    temp_.WriteThrough(nullptr);
    writer_.reset();
    throw;
  }
  summary_.autoexec_updated = true;
  summary_.drive = autoexec_path_[0];
  summary_.autoexec_path = autoexec_path_;
  summary_.autoexec_created = created_;
  summary_.lines_kept = kept_;
  summary_.lines_dropped = dropped_;
}

bool AutoexecUpdate::DriveDialog() {
  con_.WriteLn("Yes!");
  layout::DialogWindow(con_);
  con_.ClearScreen();
  con_.GotoXY(1, 1);
  con_.TextColour(layout::kTextColour);
  con_.WriteLn("The drive you update your AUTOEXEC.BAT file on should be the");
  con_.WriteLn("drive you normally use to startup, ex: A would be a floppy drive");
  con_.WriteLn("or if you use a hard disk, it may be C.");
  const std::string mapped = MappedDrives(files_.drives());
  std::string keys = mapped.empty() ? "No drive is mapped with --drive" : "Drive letter: " + mapped;
  if (options_.edit) {
    keys += "; " VORLINDEX_KEY_ESC " skips the update";
    con_.Write(mapped.empty() ? "No drive is mapped (--drive X=DIR)." : "Mapped drives: " + mapped);
  }
  con_.WriteLn();
  console::status_bar::Show(con_, keys);
  con_.TextColour(layout::kQuestionColour);
  con_.Write("Please specify the drive letter to update AUTOEXEC.BAT on:");
  con_.TextColour(layout::kDriveKeyColour);
  const int key_col = con_.WhereX();
  char drive_key = con_.ReadKey();
  if (options_.edit) {
    // The row under the question: why a key was refused, or blank again (in
    // the key's colour, as the question leaves it).
    const auto show_refusal = [&](std::string_view why) {
      con_.GotoXY(1, layout::kDriveRefusedRow);
      con_.TextColour(why.empty() ? layout::kDriveKeyColour : layout::kDriveRefusedColour);
      con_.Write(std::string(79, ' '));
      con_.GotoXY(1, layout::kDriveRefusedRow);
      con_.Write(why.substr(0, 79));
      con_.GotoXY(key_col, layout::kDriveQuestionRow);
      con_.TextColour(layout::kDriveKeyColour);
    };
    bool refused = false;
    while (!files_.drives().Root(drive_key)) {
      if (drive_key == kEsc) return false;
      std::string why = "That key names no drive";
      if (drive_key == 0) {
        con_.ReadKey();  // an extended key's second code goes with it
      } else if (static_cast<unsigned char>(drive_key) > ' ') {
        why = "\"" + std::string(1, drive_key) + "\" is no mapped drive";
      }
      why += mapped.empty()
                 ? ": " VORLINDEX_KEY_ESC " skips the update."
                 : ": press " + mapped + ", or " VORLINDEX_KEY_ESC " to skip the update.";
      show_refusal(why);
      refused = true;
      drive_key = con_.ReadKey();
    }
    if (refused) show_refusal("");
  }
  con_.Write(drive_key);
  con_.WriteLn();
  con_.TextColour(layout::kTextColour);
  con_.WriteLn();
  con_.Write("Please wait...");
  // Used as typed: a key that is no mapped drive letter names no drive, and
  // the opening below fails.
  const int index = ascii::LetterIndex(drive_key);
  if (index >= 0 && !options_.startup_files[index].empty()) {
    autoexec_path_ = options_.startup_files[index];
  } else {
    autoexec_path_ = std::string(1, drive_key);
    AppendShort(autoexec_path_, ":\\AUTOEXEC.BAT");
  }
  return true;
}

void AutoexecUpdate::MakeSureFileExists() {
  files_.Assign(autoexec_, autoexec_path_);
  // Before anything is touched: no other run may be updating this file or
  // be using vor-temp.tmp here.
  checked_.Reserve(autoexec_);
  files_.Assign(temp_, kTempName, dosfs::Links::kRefuse);
  checked_.RefuseScratchInUse(temp_);
  // The one opening whose result is looked at here.
  files_.Reset(autoexec_);
  if (files_.TakeIoResult() != 0) {
    created_ = true;
    // Unchecked: a failure here stays pending until the check after the
    // close below. A file that exists but could not be opened is not
    // emptied: the creation fails, and so does the update.
    files_.CreateNew(autoexec_);
    files_.Write(autoexec_, NewAutoexecLine());
    files_.WriteLn(autoexec_);
    files_.Close(autoexec_);
    files_.Reset(autoexec_);
  }
  checked_.Close(autoexec_);
  checked_.Reset(autoexec_);
}

void AutoexecUpdate::Backup() {
  if (created_) {
    summary_.backup_skipped = true;  // nothing old to keep
    return;
  }
  // "X:\AUTOEXEC.BAT" becomes "X:\AUTOEXEC.BAK", "X:\FDAUTO.BAT" "X:\FDAUTO.BAK".
  const std::size_t dot = autoexec_path_.rfind('.');
  const bool extension = dot != std::string::npos && dot > autoexec_path_.rfind('\\');
  std::string backup_path = autoexec_path_.substr(0, extension ? dot : std::string::npos) + ".BAK";
  checked_.KeepCopy(autoexec_path_, backup_path);
  summary_.written.push_back({backup_path, files_.HostPath(backup_path)});
}

void AutoexecUpdate::FilteringCopy(const std::string& prompt_codes) {
  // This run's own, no more readable than AUTOEXEC.BAT.
  checked_.RewriteScratch(temp_, autoexec_);
  temp_.TallyOutput(&copied_);
  StartWriter(prompt_codes);
  // A dot after every second line read, each shown as it is written. They
  // go to the screen in runs, at each look for a break, before a failure
  // ends the copy and at its end: as many as one by one would have been.
  // Where vor-temp.tmp is written on the writer's thread, the dots of the
  // lines after a write wait until it is made: a failed write shows the
  // dots that its line showed when writes were made at once.
  long dots_due = 0, dots_shown = 0;
  struct Handed {
    std::size_t piece;
    long dots_due;  // when the line that made it had been read
  };
  std::deque<Handed> handed;
  std::size_t pieces_seen = 0;
  const auto show_dots = [&] {
    long upto = dots_due;
    if (writer_) {
      const std::size_t written = writer_->written();
      while (!handed.empty() && handed.front().piece < written) handed.pop_front();
      if (!handed.empty()) upto = handed.front().dots_due;
    }
    while (dots_shown < upto) {
      const auto n = static_cast<std::size_t>(
          std::min<long>(upto - dots_shown, static_cast<long>(kDots.size())));
      con_.WriteProgress(kDots.substr(0, n));
      dots_shown += static_cast<long>(n);
    }
  };
  // Any failure: a write on the writer's thread that failed before it came
  // first.
  checked_.BeforeFailing([&] {
    if (writer_) {
      writer_->Drain();
      files_.MeetWriteThrough(temp_);
    }
    show_dots();
  });
  // The scan looks for a break while it reads a batch file the line runs.
  LaterLinesScan scan(files_, autoexec_path_[0], prompt_codes + std::string(block::kEndCode),
                      summary_.later, [&] {
                        show_dots();
                        con_.PollBreak();
                      });
  scan.SetTarget(options_.target);
  const LineFilter filter;
  // A line longer than options_.line_held is held by its start: the rules
  // read its start (no DOS reads more of a batch line, and the scan quotes
  // less), whether it repeats the line before is told by reading both
  // again from the file as far as they agree, and it is written whole a
  // block at a time. The file comes out as it would with every line whole.
  autoexec_.BoundLines(options_.line_held);
  // Where the disk allows it, the file is read ahead on a thread of its
  // own while its lines are filtered.
  if (dosfs::FileSystem* fs = files_.file_system().OnAnotherThread(autoexec_.input_fd()))
    autoexec_.ReadAhead(*fs);
  std::string head;
  bool eof;
  int lines = 0;
  do {
    if (++lines % kLinesPerBreakLook == 0) {
      show_dots();
      con_.PollBreak();
    }
    std::string_view line = checked_.ReadLine(autoexec_);
    const std::size_t length = autoexec_.LineLength();
    FilterVerdict verdict;
    if (autoexec_.LinesWhole()) {
      verdict = filter(line, autoexec_.LineBefore());
    } else {
      checked_.LineHead(autoexec_, LineFilter::kHead, &head);
      verdict = filter.ByStart(head, checked_.SameAsLineBefore(autoexec_));
    }
    const bool repeat = verdict.repeat, prompt = verdict.prompt, banner = verdict.banner;
    const bool drop = verdict.drop();
    if (lines % 2 == 0) ++dots_due;
    ++(drop ? dropped_ : kept_);
    // The last line that sets a prompt is the old file's prompt; one too
    // long to be told of is not held.
    const std::optional<std::string_view> sets = PromptSetBy(line);
    if (sets) {
      const auto at = static_cast<std::size_t>(sets->data() - line.data());
      if (length - at > options_.prompt_told_limit)
        old_prompt_.clear();
      else if (length == line.size())
        old_prompt_.assign(*sets);
      else
        checked_.LineBytes(autoexec_, at, length - at, &old_prompt_);
    }
    if (drop) {
      scan.Dropped(lines, line, repeat && !prompt && !banner, prompt ? sets : std::nullopt, length);
    } else {
      // The line will stand after the block's four lines and the lines kept
      // so far; what it does there is scanned as it passes (a prompt set
      // below the block wins over the block's).
      scan.Kept(4 + kept_, line, length);
      if (length == line.size())
        checked_.Write(temp_, line);
      else
        checked_.WriteLine(autoexec_, temp_);
      checked_.WriteLn(temp_);
      if (writer_) {
        for (; pieces_seen < writer_->given(); ++pieces_seen)
          handed.push_back({pieces_seen, dots_due});
      }
    }
    eof = checked_.Eof(autoexec_);
  } while (!eof);
  scan.Finish();
  if (writer_) {
    // Every write handed on is made, or its failure met here.
    writer_->Drain();
    checked_.MeetWriteThrough(temp_);
  }
  checked_.BeforeFailing({});
  show_dots();
}

void AutoexecUpdate::StartWriter(const std::string& prompt_codes) {
  dosfs::FileSystem& disk = files_.file_system();
  dosfs::FileSystem* temp_fs = disk.OnAnotherThread(temp_.output_fd());
  if (temp_fs == nullptr) return;
  auto writer = std::make_unique<dosfs::BackgroundWriter>();
  const dosfs::Replacement* reserved = autoexec_.reservation();
  if (reserved != nullptr && reserved->active()) {
    if (dosfs::FileSystem* new_fs = disk.OnAnotherThread(reserved->fd())) {
      writer->AlsoTo(*new_fs, reserved->fd(), BlockText(prompt_codes));
    }
  }
  if (writer->Start(*temp_fs, temp_.output_fd()) != 0) return;
  temp_.WriteThrough(writer.get());
  writer_ = std::move(writer);
}

void AutoexecUpdate::Rewrite(const std::string& prompt_codes) {
  checked_.Close(autoexec_);
  checked_.Close(temp_);  // its writes all made
  checked_.Reset(temp_);
  // The new file written beside the copy, whole; else emptied again for
  // the copy below.
  const bool written_beside = writer_ && writer_->second_whole();
  if (writer_) {
    writer_->Stop();
    if (!written_beside) writer_->EmptySecond();
    writer_.reset();
  }
  if (options_.before_replace && !old_prompt_.empty())
    options_.before_replace(autoexec_path_, old_prompt_);
  // The new content replaces the old file only once it is complete and has
  // read back as it was written: the block as it went out, then the lines
  // as they went into the copy.
  checked_.Replace(autoexec_);
  dosfs::ByteTally written;
  autoexec_.TallyOutput(&written);
  if (written_beside) {
    // What it holds: the block, then what the copy holds.
    written.Add(BlockText(prompt_codes));
    written.Append(copied_);
  } else {
    WritePromptBlock(checked_, autoexec_, block::Variant::kAutoexec, prompt_codes);
    // The copy holds exactly the lines to write, each with its CR LF: it
    // goes across as it is, in the kernel where it can, with a look for a
    // break between chunks.
    checked_.Copy(
        temp_, autoexec_, [this] { con_.PollBreak(); }, &copied_);
  }
  // No line kept: the file still gets one, empty.
  if (copied_.count() == 0) checked_.WriteLn(autoexec_);
  checked_.CheckWritten(autoexec_, written);
  checked_.Close(autoexec_);  // the new file takes the old one's place
  files_.NoteReplaced(autoexec_path_);
  summary_.written.push_back({autoexec_path_, files_.HostPath(autoexec_path_)});
  checked_.Close(temp_);
  checked_.Erase(temp_);
}

}  // namespace vorlindex::install
