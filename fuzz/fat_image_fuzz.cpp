// The disk image reader on any bytes: the container, the partition table,
// FatFs's mount and then what a run does on the drive (the root listed, each
// file read, AUTOEXEC.BAT replaced through a new file and a rename). A
// corrupt image must end in an error, never in a crash or a hang.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dosfs/drives.h"
#include "fatimage/fat_file_system.h"
#include "fatimage/image_drives.h"

using vorlindex::fatimage::AddDrive;
using vorlindex::fatimage::ImageFileSystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int mem = memfd_create("image", MFD_CLOEXEC);
  if (mem < 0) return 0;
  if (size > 0 && write(mem, data, size) != static_cast<ssize_t>(size)) {
    close(mem);
    return 0;
  }
  {
    vorlindex::dosfs::HostFileSystem host;
    ImageFileSystem fs(host);
    vorlindex::dosfs::Drives drives;
    if (AddDrive("C=/proc/self/fd/" + std::to_string(mem), drives, fs).empty()) {
      const std::string root = *drives.Root('C');
      std::vector<std::string> names;
      if (fs.ListDir(root, &names) == 0) {
        for (const std::string& name : names) {
          int fd;
          if (fs.Open(root + "/" + name, O_RDONLY, 0, &fd) != 0) continue;
          char buf[4096];
          std::size_t got = 0;
          for (int i = 0; i < 64 && fs.Read(fd, buf, sizeof buf, &got) == 0 && got > 0; ++i) {
          }
          fs.Close(fd);
        }
      }
      // The update's way: a new file, then renamed over the old one.
      int fd;
      const std::string lock = root + "/AUTOEXEC.BAT.vor-lock";
      if (fs.Open(lock, O_WRONLY | O_CREAT | O_EXCL, 0666, &fd) == 0) {
        std::size_t put = 0;
        const std::string text(3000, 'x');
        fs.Write(fd, text.data(), text.size(), &put);
        fs.Sync(fd);
        fs.Rename(lock, root + "/AUTOEXEC.BAT");
        fs.Close(fd);
      }
    }
  }
  close(mem);
  return 0;
}
