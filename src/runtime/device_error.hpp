// Device errors that the host reports in the middle of a service (a read, a
// write, a close, a directory change), turned into the run-time error the
// program's rules name for them.  Such a failure is final for the service
// that made the host call: it does not complete and is not retried, no
// prompt asks the user what to do, and the error is reported like any
// other.
//
// The caller (the file and device code) first closes and releases the file
// or channel it was working on, then raises the code.
//
//   host error (errno)                 disk file         character device
//   EROFS (write-protected)            70 Permission denied
//   ENXIO, ENODEV (no such unit)       68 Device unavailable
//   ENOMEDIUM (drive not ready)        71 Disk not ready  24 Device timeout
//   EMEDIUMTYPE (unknown media)        72 Disk-media error 57 Device I/O error
//   EAGAIN, ETIMEDOUT, EBUSY           57 Device I/O error 24 Device timeout
//   ENOSPC                             61 Disk full       27 Out of paper
//   EDQUOT, EFBIG                      61 Disk full       61 Disk full
//   ECOMM (write fault)                25 Device fault
//   EIO and every other device error   57 Device I/O error
//   EACCES, EPERM, EBADF, EINVAL, ...  75 Path/File access error (not a
//                                      device error: a refused operation)
//
// A printer that is out of paper answers a write with ENOSPC (the Linux
// parallel-port driver does), which on a disk means the disk is full.
#pragma once

#include <cstdint>

namespace splarn {

// The run-time error code for host error `host_errno`, met during a
// service on a character device (`char_device`) or a disk file.
std::uint16_t device_error_code(int host_errno, bool char_device);

}  // namespace splarn
