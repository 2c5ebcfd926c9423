// Host errors met in the middle of a service, onto the program's codes.
#include <gtest/gtest.h>

#include <cerrno>

#include "runtime/device_error.hpp"
#include "runtime/error.hpp"

namespace splarn {
namespace {

// Runs each host errno through device_error_code twice, once per value of the flag, because the
// same errno can mean different codes for a disk and a character device.
TEST(DeviceError, HostErrorsOntoCodes) {
  struct Case {
    int host_errno;
    // Filled by position and of one type, so swapped codes in a row would still compile.
    std::uint16_t disk, char_device;
  };
  // ENOSPC gives disk_full for a disk but out_of_paper for a character device, while EDQUOT and
  // EFBIG stay disk_full for both.
  const Case cases[] = {
      {EROFS, err::permission_denied, err::permission_denied},
      {ENXIO, err::device_unavailable, err::device_unavailable},
      {ENODEV, err::device_unavailable, err::device_unavailable},
      {ENOMEDIUM, err::disk_not_ready, err::device_timeout},
      {EMEDIUMTYPE, err::disk_media_error, err::device_io_error},
      {EAGAIN, err::device_io_error, err::device_timeout},
      {ETIMEDOUT, err::device_io_error, err::device_timeout},
      {ENOSPC, err::disk_full, err::out_of_paper},
      {EDQUOT, err::disk_full, err::disk_full},
      {EFBIG, err::disk_full, err::disk_full},
      {ECOMM, err::device_fault, err::device_fault},
      {EIO, err::device_io_error, err::device_io_error},
      {EPIPE, err::device_io_error, err::device_io_error},
      {EACCES, err::path_file_access_error, err::path_file_access_error},
      {EBADF, err::path_file_access_error, err::path_file_access_error},
  };
  for (const Case& c : cases) {
    // False selects the disk column; a mismatch prints the errno and the loop goes on.
    EXPECT_EQ(device_error_code(c.host_errno, false), c.disk) << "errno " << c.host_errno;
    EXPECT_EQ(device_error_code(c.host_errno, true), c.char_device) << "errno " << c.host_errno;
  }
}

}  // namespace
}  // namespace splarn
