// io_floor: the system calls of an AUTOEXEC.BAT update and nothing else,
// for the floor that the update's own I/O sets (the line filter, the scan of
// the lines and the checksums left out).
//
//   io_floor FILE KEPT_BYTES
//
// Reads FILE in blocks of 64 KB and writes KEPT_BYTES of what it read in
// blocks of 64 KB to vor-temp.tmp in the current directory and, behind a
// 91-byte block, to a new file beside FILE; then reads that file back whole
// through a fresh open, flushes it, renames it over FILE and deletes
// vor-temp.tmp: the update's reads, writes and read-back, made one after
// another on one thread (the update reads and writes on threads of their
// own beside its filter).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlock = 64 * 1024;

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t put = write(fd, p, n);
    if (put <= 0) Fail("io_floor: write");
    p += put;
    n -= static_cast<std::size_t>(put);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: io_floor FILE KEPT_BYTES\n");
    return 2;
  }
  const std::string file = argv[1];
  const std::string fresh = file + ".io-floor";
  const auto kept = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
  int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) Fail("io_floor: open");
  struct stat st {};
  if (fstat(in, &st) != 0) Fail("io_floor: fstat");
  const auto size = static_cast<std::size_t>(st.st_size);
  int temp = open("vor-temp.tmp", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (temp < 0) Fail("io_floor: vor-temp.tmp");
  int to = open(fresh.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (to < 0) Fail("io_floor: open the new file");
  const std::string block(91, 'b');
  WriteAll(to, block.data(), block.size());

  // The copy: each block read gives its share of the kept bytes, gathered
  // and written a block at a time.
  std::vector<char> buf(kBlock), out(kBlock);
  std::size_t read_total = 0, taken = 0, pending = 0;
  for (;;) {
    ssize_t got = read(in, buf.data(), kBlock);
    if (got < 0) Fail("io_floor: read");
    if (got == 0) break;
    read_total += static_cast<std::size_t>(got);
    std::size_t share =
        size ? static_cast<std::size_t>(static_cast<unsigned __int128>(read_total) * kept / size) -
                   taken
             : 0;
    taken += share;
    for (const char* from = buf.data(); share > 0;) {
      const std::size_t n = std::min(share, kBlock - pending);
      std::memcpy(out.data() + pending, from, n);
      from += n;
      pending += n;
      share -= n;
      if (pending == kBlock) {
        WriteAll(temp, out.data(), pending);
        WriteAll(to, out.data(), pending);
        pending = 0;
      }
    }
  }
  WriteAll(temp, out.data(), pending);
  WriteAll(to, out.data(), pending);
  close(in);

  // The new file read back.
  const std::string proc = "/proc/self/fd/" + std::to_string(to);
  int back = open(proc.c_str(), O_RDONLY | O_CLOEXEC);
  if (back < 0) Fail("io_floor: open again");
  std::size_t read_back = 0;
  for (;;) {
    ssize_t got = read(back, buf.data(), kBlock);
    if (got < 0) Fail("io_floor: read back");
    if (got == 0) break;
    read_back += static_cast<std::size_t>(got);
  }
  close(back);
  if (read_back != block.size() + taken) {
    std::fprintf(stderr, "io_floor: read back %zu bytes, not %zu\n", read_back,
                 block.size() + taken);
    return 1;
  }
  if (fsync(to) != 0) Fail("io_floor: fsync");
  if (rename(fresh.c_str(), file.c_str()) != 0) Fail("io_floor: rename");
  close(to);
  if (unlink("vor-temp.tmp") != 0) Fail("io_floor: unlink");
  close(temp);
  return 0;
}
