// The --drive values that name disk images: "X=IMAGE" (the first FAT
// partition, or the whole image when it has no partition table) and
// "X=IMAGE@N" (partition N: 1 to 4 primary, 5 on logical).
#pragma once

#include <string>
#include <string_view>

#include "dosfs/drives.h"
#include "fatimage/fat_file_system.h"

namespace vorlindex::fatimage {

// Takes one --drive value: a directory goes to Drives::Add(), an image file
// is opened, its FAT file system mounted in `fs` and the drive mapped to
// its root. A message for the user, or an empty string.
std::string AddDrive(std::string_view mapping, dosfs::Drives& drives, ImageFileSystem& fs);

}  // namespace vorlindex::fatimage
