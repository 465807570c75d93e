// Whether a process other than this one has a disk image in use: a lock on
// it (QEMU takes OFD locks on the images it runs) or, as 86Box, PCem and
// DOSBox take none, the image open at all (looked for among the processes
// whose descriptors /proc lets us see: our own user's).
#pragma once

#include <sys/types.h>

#include <string>

namespace vorlindex::fatimage {

// "qemu-system-i386 (process 4242)", "another process (it holds a lock on
// the image)", or empty when nobody else has it. `fd` is our own open of
// the image, whose device and inode are `dev` and `ino`.
std::string OtherUserOf(int fd, dev_t dev, ino_t ino);

// Takes a write lock on the whole image for as long as `fd` stays open, so
// that QEMU cannot start on it meanwhile; errno (EAGAIN: someone holds a
// lock), or 0.
int LockImage(int fd);

}  // namespace vorlindex::fatimage
