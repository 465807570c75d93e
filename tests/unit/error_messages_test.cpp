// The line on standard error for every way a run can end in an error.
#include "program/error_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "base/dos_error.h"
#include "dosfs/dos_errors.h"
#include "session.h"

namespace vorlindex {
namespace {

RunEnd End(int code, std::string file = {}, std::optional<std::string> drive_dir = std::nullopt) {
  RunEnd end;
  end.code = code;
  if (!file.empty()) end.failure = {static_cast<int16_t>(code), std::move(file), {}, {}};
  end.drive_dir = std::move(drive_dir);
  return end;
}

struct LineCase {
  const char* name;
  RunEnd end;
  std::string line;
};

TEST(ErrorLine, EveryNumberAUserCanMeet) {
  RunEnd input_ended = End(255);
  input_ended.input_ended = true;
  const LineCase cases[] = {
      {"NormalEnd", End(0), ""},
      {"NotFound", End(2, "vor-temp.tmp"),
       "vorlindex: error 2: vor-temp.tmp was not found (was it removed while the program ran?)"},
      {"PathInCurrentDirectory", End(3, "PRMPT.BAT"),
       "vorlindex: error 3: the path of PRMPT.BAT was not found (does the current directory "
       "still exist?)"},
      {"PathOnADrive", End(3, "C:\\AUTOEXEC.BAT", "/srv/dos/c"),
       "vorlindex: error 3: the path of C:\\AUTOEXEC.BAT was not found (does /srv/dos/c still "
       "exist?)"},
      {"AccessDenied", End(5, "C:\\AUTOEXEC.BAT", "/srv/dos/c"),
       "vorlindex: error 5: access to C:\\AUTOEXEC.BAT was denied (check the permissions of the "
       "file and of /srv/dos/c)"},
      {"DiskFull", End(101, "vor-temp.tmp"),
       "vorlindex: error 101: the disk is full: vor-temp.tmp could not be written whole (free "
       "some space and run again)"},
      {"UnmappedLetter", End(103, "d:\\AUTOEXEC.BAT"),
       "vorlindex: error 103: no drive D: is mapped (use --drive D=DIR)"},
      {"DigitKey", End(103, "1:\\AUTOEXEC.BAT"),
       "vorlindex: error 103: '1' is not a drive letter (type a mapped drive letter)"},
      {"EnterKey", End(103, "\r:\\AUTOEXEC.BAT"),
       "vorlindex: error 103: the key typed is not a letter (type a mapped drive letter)"},
      {"MappedDriveUnusable", End(103, "C:\\AUTOEXEC.BAT", "/srv/dos/c"),
       "vorlindex: error 103: C:\\AUTOEXEC.BAT could be neither opened nor created in "
       "/srv/dos/c (check that the directory exists and is writable, and the file readable)"},
      {"WriteProtected", End(150, "PRMPT.BAT"),
       "vorlindex: error 150: PRMPT.BAT is on a write-protected (read-only) file system (map "
       "the drive to a writable directory, or run from one)"},
      {"NotReady", End(152, "C:\\AUTOEXEC.BAT", "/mnt/floppy"),
       "vorlindex: error 152: the device of C:\\AUTOEXEC.BAT is not ready (check that the disk "
       "or device is there)"},
      {"GeneralFailure", End(162, "C:\\AUTOEXEC.BAT", "/srv/dos/c"),
       "vorlindex: error 162: the device failed on C:\\AUTOEXEC.BAT (an I/O error) (check the "
       "disk; the system log may say more)"},
      {"OutOfMemory", End(203),
       "vorlindex: error 203: out of memory (free some memory or raise the memory limit)"},
      {"Break", End(255),
       "vorlindex: error 255: interrupted by Ctrl+C or a signal (files left as they are)"},
      {"InputEnded", input_ended,
       "vorlindex: error 255: standard input ended before the program did (give every key up "
       "to the quit, e.g. printf '3cqn' | vorlindex)"},
      {"OtherNumber", End(6, "vor-temp.tmp"),
       "vorlindex: error 6: a file operation on vor-temp.tmp failed"},
      {"NoFileKnown", End(5),
       "vorlindex: error 5: access to a file was denied (check the "
       "permissions of the file and of the current directory)"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorLine(c.end), c.line.empty() ? "" : c.line + "\n");
  }
}

// A reason from the file layer says what happened in place of the number's
// words; the number's advice stays unless the layer gives its own.
TEST(ErrorLine, ReasonFromTheFileLayer) {
  RunEnd end = End(5, "C:\\AUTOEXEC.BAT", "/srv/dos/c");
  end.failure.reason = "another run is updating C:\\AUTOEXEC.BAT";
  EXPECT_EQ(ErrorLine(end),
            "vorlindex: error 5: another run is updating C:\\AUTOEXEC.BAT (check the permissions "
            "of the file and of /srv/dos/c)\n");
  end.failure.advice = "wait for it to end";
  EXPECT_EQ(ErrorLine(end),
            "vorlindex: error 5: another run is updating C:\\AUTOEXEC.BAT (wait for it to end)\n");
}

// Every number the file layer can turn a host failure into has a name in
// the table, and the table names each number once.
TEST(ErrorLine, EveryNumberFromAHostFailureIsInTheTable) {
  std::set<int> numbers;
  for (const dos_error::Entry& e : dos_error::kTable) {
    EXPECT_TRUE(numbers.insert(e.number).second) << e.number;
    EXPECT_FALSE(e.name.empty()) << e.number;
  }
  for (int err = 0; err < 140; ++err) {
    const int16_t number = dosfs::DosErrorFromErrno(err);
    SCOPED_TRACE(std::string(strerrorname_np(err) ? strerrorname_np(err) : "?"));
    EXPECT_NE(dos_error::Find(number), nullptr) << number;
  }
}

// Whole runs: what the program keeps of a run is enough for the line.
TEST(ErrorLine, FromWholeRuns) {
  {
    testing::Session s;  // drive C mapped, D not
    EXPECT_EQ(s.Run("QyD"), 1);
    EXPECT_EQ(s.program.ErrorLine(),
              "vorlindex: error 103: no drive D: is mapped (use --drive D=DIR)\n");
  }
  {
    testing::Session s;
    s.keys.Type("8c");
    s.keys.Break();
    EXPECT_EQ(s.Run(), 1);
    EXPECT_NE(s.program.ErrorLine().find("error 255: interrupted"), std::string::npos);
  }
  {
    testing::Session s;
    EXPECT_EQ(s.Run("3c"), 1);  // the keys run out
    EXPECT_NE(s.program.ErrorLine().find("error 255: standard input ended"), std::string::npos);
  }
  {
    testing::Session s;
    EXPECT_EQ(s.Run("Qn"), 0);
    EXPECT_EQ(s.program.ErrorLine(), "");
  }
}

}  // namespace
}  // namespace vorlindex
