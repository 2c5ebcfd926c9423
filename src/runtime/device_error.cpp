/*
 * One switch turns a host errno into a run-time error code, keeping no state and raising nothing
 * itself. Where disk and device differ, char_device picks the code within the case.
 */
#include "runtime/device_error.hpp"

#include <cerrno>

#include "runtime/error.hpp"

namespace splarn {

std::uint16_t device_error_code(int e, bool char_device) {
  switch (e) {
    case EROFS:
      return err::permission_denied;
    case ENXIO:
    case ENODEV:
      return err::device_unavailable;
    case ENOMEDIUM:
      return char_device ? err::device_timeout : err::disk_not_ready;
    case EMEDIUMTYPE:
      return char_device ? err::device_io_error : err::disk_media_error;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two values differ: equal case labels in one switch are an error.
    case EWOULDBLOCK:
#endif
    case ETIMEDOUT:
    case EBUSY:
      return char_device ? err::device_timeout : err::device_io_error;
    case ENOSPC:
      return char_device ? err::out_of_paper : err::disk_full;
    case EDQUOT:
    case EFBIG:
      return err::disk_full;
    case ECOMM:
      return err::device_fault;
    case EIO:
    case ENOTTY:
    case EPIPE:
    case ENOLINK:
    case EREMOTEIO:
      return err::device_io_error;
    // Takes 0 and every errno not listed above.
    default:
      return err::path_file_access_error;
  }
}

}  // namespace splarn
