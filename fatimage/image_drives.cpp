/*
 * Turns one mapping value into a mounted drive. AddDrive decides whether the value names an image,
 * opens it as an ImageFile, lets FindVolume locate the FAT volume, hands the image to
 * FatVolume::Mount and registers the root with both `drives` and `fs`. Any failure after the image
 * is recognised returns a message before fs.Mount is reached.
 */
#include "fatimage/image_drives.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "fatimage/image_file.h"
#include "fatimage/partition_table.h"

namespace vorlindex::fatimage {

namespace {

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string AddDrive(std::string_view mapping, dosfs::Drives& drives, ImageFileSystem& fs) {
  if (mapping.size() < 3 || mapping[1] != '=') return drives.Add(mapping);
  std::string path(mapping.substr(2));
  int partition = 0;
  // The whole name is tried first, so a file really called disk@2 is opened as itself, not as
  // partition 2 of disk.
  if (!IsFile(path)) {
    // IMAGE@N, where no file has the whole name.
    const std::size_t at = path.rfind('@');
    const std::string number = at == std::string::npos ? "" : path.substr(at + 1);
    // Three digits at most keep std::stoi below from overflowing.
    if (number.empty() || number.size() > 3 ||
        number.find_first_not_of("0123456789") != std::string::npos || !IsFile(path.substr(0, at)))
      return drives.Add(mapping);  // a directory, or what is wrong with it
    partition = std::stoi(number);
    path.resize(at);
    if (partition == 0) return "--drive " + std::string(mapping) + ": partitions count from 1";
  }
  const std::string shown = "--drive " + std::string(mapping) + ": ";
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  if (!ec) path = abs.lexically_normal().string();
  auto image = std::make_unique<ImageFile>();
  if (std::string problem = image->Open(path); !problem.empty()) return shown + problem;
  // Device and inode also catch the same file under another path or hard link.
  if (fs.HasImage(image->dev(), image->ino()))
    return shown + path + " is a drive already: one drive per image file";
  const ImageFile& file = *image;
  const SectorReader read = [&file](uint64_t lba, uint8_t* out) {
    return file.ReadAt(lba * kSectorBytes, out, kSectorBytes) == 0;
  };
  VolumePlace place;
  std::string problem =
      FindVolume(read, file.format().disk_bytes / kSectorBytes, partition, &place);
  if (!problem.empty()) return shown + path + ": " + problem;
  std::unique_ptr<FatVolume> volume = FatVolume::Mount(std::move(image), place, &problem);
  if (!volume) return shown + path + ": " + problem;
  // place.partition is the number FindVolume settled on; `partition` is still 0 when none was
  // asked for.
  const std::string root = ImageRoot(path, place.partition);
  // AddRoot comes before the mount: if it objects, the volume is destroyed without ever entering
  // `fs`.
  if (std::string taken = drives.AddRoot(mapping, root); !taken.empty()) return taken;
  fs.Mount(root, std::move(volume));
  return {};
}

}  // namespace vorlindex::fatimage
