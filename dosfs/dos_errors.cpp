#include "dosfs/dos_errors.h"

#include <cerrno>

namespace vorlindex::dosfs {

int16_t DosErrorFromErrno(int err) {
  using namespace dos_error;
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:  // also an immutable file or directory
    case EISDIR:
    case ELOOP:  // a symbolic link where none may be followed
    case EEXIST:
    case ETXTBSY:
    case EBUSY:
    case EWOULDBLOCK:  // another run holds the file's lock
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case EXDEV:
      return kNotSameDevice;
    case ENOSPC:
    case EFBIG:  // file size limit reached
    case EDQUOT:
      return kDiskFull;
    case EROFS:
      return kWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kDriveNotReady;
    case EBADMSG:
      return kDataError;
    case ESPIPE:
      return kSeekError;
    case EIO:
    default:
      return kGeneralFailure;
  }
}

}  // namespace vorlindex::dosfs
