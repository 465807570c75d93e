// FAT disk images made and read with the tools Debian has, as a user would:
// truncate, sfdisk, mkfs.fat --offset and mformat make them; mcopy reads a
// file back and fsck.fat -n checks the file system.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace e2e::images {

// Runs a shell command; its exit status, with standard output and error in
// *out.
inline int Shell(const std::string& command, std::string* out = nullptr) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  const int status = pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the tools are here; if not, why.
inline bool HaveTools(std::string* why) {
  for (const char* tool : {"sfdisk", "mkfs.fat", "fsck.fat", "mformat", "mcopy", "mattrib"}) {
    if (Shell(std::string("command -v ") + tool + " >/dev/null") != 0) {
      *why = std::string(tool) + " is not installed (mtools, dosfstools, fdisk)";
      return false;
    }
  }
  return true;
}

struct Image {
  std::string path;
  uint64_t offset = 0;  // of the FAT volume, in bytes
  uint64_t bytes = 0;   // of the FAT volume
  std::string drive;    // the --drive value's image part: path or path@N

  // mtools' name for the volume.
  std::string Mtools() const { return "'" + path + "@@" + std::to_string(offset) + "'"; }
  int Put(const std::string& name, const std::string& bytes_) const {
    const std::string tmp = path + ".put";
    std::ofstream(tmp, std::ios::binary) << bytes_;
    const int st = Shell("mcopy -o -n -i " + Mtools() + " '" + tmp + "' ::" + name);
    unlink(tmp.c_str());
    return st;
  }
  // The file's bytes, or "(none)".
  std::string Get(const std::string& name) const {
    std::string out;
    return Shell("mcopy -n -i " + Mtools() + " ::" + name + " - 2>/dev/null", &out) == 0 ? out
                                                                                         : "(none)";
  }
  // The names in the root directory, sorted.
  std::string Listing() const {
    std::string out;
    Shell("mdir -b -i " + Mtools() + " :: | sort", &out);
    return out;
  }
  // fsck.fat -n on the volume (copied out of the image); its status and
  // report.
  int Check(std::string* report) const {
    const std::string vol = path + ".vol";
    Shell("dd if='" + path + "' of='" + vol + "' bs=512 skip=" + std::to_string(offset / 512) +
          " count=" + std::to_string(bytes / 512) + " conv=sparse status=none");
    const int st = Shell("fsck.fat -n '" + vol + "'", report);
    unlink(vol.c_str());
    return st;
  }
};

// The kinds of image the tests make.
enum class Kind { kFloppy12, kPartition16, kPartition32, kLogical16, kFixedVhd16 };

inline const char* KindName(Kind k) {
  switch (k) {
    case Kind::kFloppy12:
      return "FAT12 floppy";
    case Kind::kPartition16:
      return "FAT16 partition";
    case Kind::kPartition32:
      return "FAT32 partition";
    case Kind::kLogical16:
      return "FAT16 logical partition";
    case Kind::kFixedVhd16:
      return "FAT16 partition in a fixed VHD";
  }
  return "";
}

inline void Put32(std::string& s, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A fixed VHD footer for a disk of `disk_bytes`, appended to the file.
inline void AppendVhdFooter(const std::string& path, uint64_t disk_bytes) {
  std::string f(512, '\0');
  f.replace(0, 8, "conectix");
  Put32(f, 8, 2);                                  // features
  Put32(f, 12, 0x00010000);                        // version
  for (int i = 0; i < 8; ++i) f[16 + i] = '\xff';  // no data offset
  f.replace(28, 4, "vlx ");
  for (int i = 0; i < 8; ++i) f[40 + i] = f[48 + i] = static_cast<char>(disk_bytes >> (56 - 8 * i));
  Put32(f, 60, 2);  // fixed
  uint32_t sum = 0;
  for (unsigned char c : f) sum += c;
  Put32(f, 64, ~sum);
  std::ofstream(path, std::ios::binary | std::ios::app) << f;
}

// Makes an image of kind `k` at `path` with an empty FAT file system;
// the image's path is empty when a tool failed (*why says how).
inline Image Make(Kind k, const std::string& path, std::string* why) {
  Image img;
  img.path = path;
  img.drive = path;
  std::string out;
  auto run = [&](const std::string& cmd) {
    if (Shell(cmd, &out) == 0) return true;
    *why = cmd + ": " + out;
    img.path.clear();
    return false;
  };
  const std::string q = "'" + path + "'";
  switch (k) {
    case Kind::kFloppy12:
      img.bytes = 1474560;
      if (!run("truncate -s 1440K " + q) || !run("mformat -i " + q + " -f 1440 ::")) return img;
      return img;
    case Kind::kPartition16:
    case Kind::kFixedVhd16:
      img.offset = 2048 * 512;
      img.bytes = 40960ull * 512;
      if (!run("truncate -s 24M " + q) ||
          !run("printf 'start=2048, size=40960, type=6\\n' | sfdisk -q " + q) ||
          !run("mkfs.fat -F 16 --offset 2048 " + q + " 20480 >/dev/null"))
        return img;
      if (k == Kind::kFixedVhd16) AppendVhdFooter(path, 24ull << 20);
      return img;
    case Kind::kPartition32:
      img.offset = 2048 * 512;
      img.bytes = 80000ull * 512;
      if (!run("truncate -s 48M " + q) ||
          !run("printf 'start=2048, size=80000, type=c\\n' | sfdisk -q " + q) ||
          !run("mkfs.fat -F 32 -s 1 --offset 2048 " + q + " 40000 >/dev/null"))
        return img;
      return img;
    case Kind::kLogical16:
      // A Linux partition, then an extended one holding a Linux logical
      // partition (5) and the FAT16 one (6).
      img.offset = 16384 * 512ull;
      img.bytes = 40960ull * 512;
      img.drive = path + "@6";
      if (!run("truncate -s 40M " + q) ||
          !run("printf 'start=2048, size=2048, type=83\\nstart=4096, type=5\\n"
               "start=6144, size=8192, type=83\\nstart=16384, size=40960, type=6\\n' | "
               "sfdisk -q " +
               q) ||
          !run("mkfs.fat -F 16 --offset 16384 " + q + " 20480 >/dev/null"))
        return img;
      return img;
  }
  return img;
}

}  // namespace e2e::images
