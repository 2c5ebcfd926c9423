// The channel table: free numbers, opens that must fail with their exact
// error, the duplicate check for output, closing, selection, the operating
// system's device names.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "console/console.hpp"
#include "files/channel.hpp"
#include "files/temp_drive.hpp"
#include "host/dos_file.hpp"
#include "files/write.hpp"
#include "support/no_free_descriptor.hpp"
#include "support/unprivileged.hpp"

namespace splarn {
namespace {

using test::error_of;
using test::TempDrive;

TEST(FreeChannel, LowestUnusedNumber) {
  TempDrive d;
  d.write("a", "x");
  EXPECT_EQ(free_channel(), 1);
  open_channel("a", 1, OpenMode::input);
  open_channel("a", 3, OpenMode::input);
  EXPECT_EQ(free_channel(), 2);
  close_channels({1});
  EXPECT_EQ(free_channel(), 1);
  close_channels();
  EXPECT_TRUE(files.channel_table.empty());
}

struct OpenCase {
  const char* name;
  ChannelNumber number;
  OpenMode mode;
  std::uint16_t error;
};

TEST(OpenChannel, FailuresInStepOrder) {
  TempDrive d;
  d.write("SPLARN/DOC.TXT", "x");
  d.mkdir("SPLARN/DIR");
  d.cd("\\SPLARN");
  open_channel("doc.txt", 2, OpenMode::input);
  const OpenCase cases[] = {
      {"", 1, OpenMode::input, err::bad_file_name_or_number},
      {"doc.txt", 0, OpenMode::input, err::bad_file_name_or_number},
      {"doc.txt", 256, OpenMode::input, err::bad_file_name_or_number},
      {"doc.txt", -1, OpenMode::input, err::bad_file_name_or_number},
      // The name is checked before the number.
      {"a,b", 0, OpenMode::input, err::bad_file_name},
      {"d:x", 0, OpenMode::input, err::device_unavailable},
      // A number in use, whatever the file and the mode.
      {"missing", 2, OpenMode::input, err::file_already_open},
      {"missing", 2, OpenMode::output, err::file_already_open},
      {"missing", 1, OpenMode::input, err::file_not_found},
      {"nodir\\x", 1, OpenMode::input, err::path_not_found},
      {"nodir\\x", 1, OpenMode::output, err::path_not_found},
      {"doc.txt\\x", 1, OpenMode::input, err::path_not_found},
      {"d:\\x", 1, OpenMode::input, err::path_not_found},
      {"dir", 1, OpenMode::input, err::path_file_access_error},
      {"dir", 1, OpenMode::output, err::path_file_access_error},
      {"dir\\", 1, OpenMode::input, err::file_not_found},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(c.number));
    EXPECT_EQ(error_of([&] { open_channel(c.name, c.number, c.mode); }), c.error);
  }
  // Nothing was kept from the failures, and no file was made.
  EXPECT_EQ(files.channel_table.size(), 1u);
  EXPECT_FALSE(d.exists("SPLARN/missing"));
  EXPECT_FALSE(d.exists("SPLARN/MISSING"));
}

TEST(OpenChannel, OutputOfAFileAlreadyOpenIsRefusedWhateverTheName) {
  TempDrive d;
  d.write("SPLARN/Doc.txt", "keep me");
  d.cd("\\SPLARN");
  std::filesystem::create_hard_link(d.path("SPLARN/Doc.txt"), d.path("SPLARN/hard.txt"));
  std::filesystem::create_symlink(d.path("SPLARN/Doc.txt"), d.path("SPLARN/soft.txt"));
  open_channel("doc.txt", 2, OpenMode::input);
  for (const char* other : {"DOC.TXT", "C:\\SPLARN\\DOC.TXT", "c:/splarn/doc.txt", "\\splarn\\doc.txt",
                            ".\\doc.txt", "..\\splarn\\doc.txt", "x\\..\\doc.txt", "hard.txt", "soft.txt"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(error_of([&] { open_channel(other, 3, OpenMode::output); }), err::file_already_open);
  }
  close_channels();
  EXPECT_EQ(d.read("SPLARN/Doc.txt"), "keep me");
  // A file open for output is refused a second output too.
  open_channel("doc.txt", 3, OpenMode::output);
  EXPECT_EQ(error_of([] { open_channel("hard.txt", 4, OpenMode::output); }), err::file_already_open);
}

// A printer or port set to a regular host file is that file to the
// duplicate check: opened for output while a disk channel holds the file
// (by any of its device names), or the file opened for output by its name
// while the device is open, is "File already open", and the file is left
// as it was.  The same printer on several channels at once stays allowed.
TEST(OpenChannel, APrinterOrPortOnARegularFileIsThatFile) {
  TempDrive d;
  d.write("SPLARN/Doc.txt", "keep me");
  d.cd("\\SPLARN");
  const std::string doc = d.path("SPLARN/Doc.txt");
  ::setenv("SPLARN_LPT1", doc.c_str(), 1);
  ::setenv("SPLARN_LPT2", doc.c_str(), 1);
  ::setenv("SPLARN_COM1", doc.c_str(), 1);
  ::setenv("SPLARN_COM2", doc.c_str(), 1);
  for (OpenMode held : {OpenMode::input, OpenMode::output}) {
    open_channel("doc.txt", 2, held);
    EXPECT_TRUE(printer_file_of_job(1));
    for (const char* device : {"LPT1:", "LPT2:", "LPT1", "prn", "c:\\x\\Lpt2.txt", "COM1:", "COM2:", "AUX", "com1"}) {
      SCOPED_TRACE(device);
      EXPECT_EQ(error_of([&] { open_channel(device, 3, OpenMode::output); }), err::file_already_open);
      EXPECT_EQ(find_channel(3), nullptr);
    }
    close_channels();
    // Held for output, the file was emptied by its own channel only.
    EXPECT_EQ(d.read("SPLARN/Doc.txt"), held == OpenMode::input ? "keep me" : "");
    d.write("SPLARN/Doc.txt", "keep me");
  }
  // Closed, the file stays the job's: no echo into it afterwards.
  EXPECT_TRUE(printer_file_of_job(1));
  reset_files();
  // The device first: the file by its name for output is refused, for
  // input it is read.  (COM1: itself cannot be programmed on a file.)
  for (const char* device : {"LPT1:", "LPT1", "AUX"}) {
    SCOPED_TRACE(device);
    open_channel(device, 3, OpenMode::output);
    EXPECT_EQ(error_of([] { open_channel("doc.txt", 2, OpenMode::output); }), err::file_already_open);
    EXPECT_EQ(error_of([] { open_channel("doc.txt", 2, OpenMode::input); }), 0);
    close_channels();
  }
  // One printer on several channels.
  open_channel("LPT1:", 3, OpenMode::output);
  EXPECT_EQ(error_of([] { open_channel("LPT1:", 4, OpenMode::output); }), 0);
  EXPECT_EQ(error_of([] { open_channel("PRN", 5, OpenMode::output); }), 0);
  close_channels();
  EXPECT_EQ(d.read("SPLARN/Doc.txt"), "keep me");
  // A printer on another file is not held.
  ::setenv("SPLARN_LPT1", d.path("printed").c_str(), 1);
  open_channel("doc.txt", 2, OpenMode::input);
  EXPECT_FALSE(printer_file_of_job(1));
  EXPECT_EQ(error_of([] { open_channel("LPT1:", 3, OpenMode::output); }), 0);
  close_channels();
  for (const char* v : {"SPLARN_LPT1", "SPLARN_LPT2", "SPLARN_COM1", "SPLARN_COM2"}) ::unsetenv(v);
}

// While printer echo is on, LPT1's regular file is open to the echo: the
// job cannot open it by any name, in either mode.  The printer itself may
// still be opened (one printer on several channels).
TEST(OpenChannel, PrinterEchoHoldsThePrintersFile) {
  TempDrive d;
  d.write("SPLARN/Doc.txt", "keep me");
  d.write("SPLARN/Other.txt", "other");
  d.cd("\\SPLARN");
  ::setenv("SPLARN_LPT1", d.path("SPLARN/Doc.txt").c_str(), 1);
  set_printer_echo(true);
  for (const char* name : {"doc.txt", "C:\\SPLARN\\DOC.TXT", "..\\splarn\\Doc.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error_of([&] { open_channel(name, 2, OpenMode::input); }), err::file_already_open);
    EXPECT_EQ(error_of([&] { open_channel(name, 2, OpenMode::output); }), err::file_already_open);
    EXPECT_EQ(find_channel(2), nullptr);
  }
  EXPECT_EQ(error_of([] { open_channel("other.txt", 2, OpenMode::input); }), 0);
  EXPECT_EQ(error_of([] { open_channel("LPT1:", 3, OpenMode::output); }), 0);
  close_channels();
  EXPECT_FALSE(printer_file_of_job(1));
  set_printer_echo(false);
  EXPECT_EQ(error_of([] { open_channel("doc.txt", 2, OpenMode::input); }), 0);
  close_channels();
  EXPECT_TRUE(printer_file_of_job(1));
  EXPECT_EQ(d.read("SPLARN/Doc.txt"), "keep me");
  ::unsetenv("SPLARN_LPT1");
}

TEST(OpenChannel, OneFileReadOnSeveralChannelsAndWhileWritten) {
  TempDrive d;
  d.write("F", "abc");
  open_channel("f", 2, OpenMode::input);
  open_channel("f", 3, OpenMode::input);
  char b[4] = {};
  host::DosError e;
  EXPECT_EQ(channel_read(*find_channel(2), b, 3, e), 3);
  EXPECT_EQ(channel_read(*find_channel(3), b, 3, e), 3);
  EXPECT_STREQ(b, "abc");
  d.write("G", "x");
  open_channel("g", 4, OpenMode::output);
  EXPECT_EQ(error_of([] { open_channel("g", 5, OpenMode::input); }), 0);
}

// A lock that another open file holds (another run's, here an open of the
// test's own) refuses the open at once with "Permission denied": a shared
// one only writing, an exclusive one reading too.  The channel's own lock
// lasts as long as the channel: exclusive while it writes, shared while it
// reads.  A new file is locked as well, and left whole when the lock refuses
// it.  Named pipes and devices take no lock.
TEST(OpenChannel, AnotherHoldersLockIsASharingViolation) {
  TempDrive d;
  d.write("F", "abc");
  const int other = ::open(d.path("F").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  struct Case {
    int lock;
    OpenMode mode;
    std::uint16_t error;
  };
  const Case cases[] = {{LOCK_SH, OpenMode::input, 0},
                        {LOCK_SH, OpenMode::output, err::permission_denied},
                        {LOCK_EX, OpenMode::input, err::permission_denied},
                        {LOCK_EX, OpenMode::output, err::permission_denied}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lock) + (c.mode == OpenMode::output ? " output" : " input"));
    ASSERT_EQ(::flock(other, c.lock | LOCK_NB), 0);
    EXPECT_EQ(error_of([&] { open_channel("f", 2, c.mode); }), c.error);
    EXPECT_EQ(find_channel(2) != nullptr, c.error == 0);
    close_channels();
    ::flock(other, LOCK_UN);
  }
  EXPECT_EQ(d.read("F"), "abc");
  // The channel's own lock.
  open_channel("f", 2, OpenMode::output);
  EXPECT_NE(::flock(other, LOCK_SH | LOCK_NB), 0);
  close_channels();
  open_channel("f", 2, OpenMode::input);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
  close_channels();
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::flock(other, LOCK_UN);
  ::close(other);
  open_channel("new", 2, OpenMode::output);
  const int made = ::open(d.path("new").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_NE(::flock(made, LOCK_SH | LOCK_NB), 0);
  ::close(made);
  close_channels();
  // A named pipe is not locked.
  ASSERT_EQ(::mkfifo(d.path("pipe").c_str(), 0644), 0);
  const int reader = ::open(d.path("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::flock(reader, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(error_of([] { open_channel("pipe", 2, OpenMode::output); }), 0);
  close_channels();
  ::close(reader);
}

TEST(OpenChannel, CreatedFileTakesTypedSpellingExistingOneIsFoundByAnyCase) {
  TempDrive d;
  open_channel("NewFile.Text", 2, OpenMode::output);
  EXPECT_TRUE(d.exists("NewFile.Tex"));
  d.write("old.txt", "old");
  open_channel("OLD.TXT", 3, OpenMode::output);
  close_channels();
  EXPECT_FALSE(d.exists("OLD.TXT"));
  EXPECT_EQ(d.read("old.txt"), "");
}

// An alias reached for output replaces the long-named file in place: the
// host file keeps its long name and gets the new bytes, no file of the
// alias's name appears.  The duplicate check sees the long file by either
// name.  A name with an accented letter creates a host file named in UTF-8.
TEST(OpenChannel, AliasAndUtf8NamesOnTheHost) {
  TempDrive d;
  d.write("SPLARN/annual-report-2026.txt", std::string(3000, 'o'));
  d.write("SPLARN/Long Directory/inner.txt", "in");
  d.cd("\\SPLARN");
  open_channel("annual~1.txt", 3, OpenMode::output);
  write_line(3, "new");
  EXPECT_EQ(error_of([] { open_channel("ANNUAL~1.TXT", 4, OpenMode::output); }), err::file_already_open);
  close_channels();
  EXPECT_EQ(d.read("SPLARN/annual-report-2026.txt"), "new\r\n");
  EXPECT_FALSE(d.exists("SPLARN/annual~1.txt"));
  EXPECT_FALSE(d.exists("SPLARN/ANNUAL~1.TXT"));
  // A long directory in the path, read and written through its alias.
  open_channel("longdi~1\\inner.txt", 2, OpenMode::input);
  open_channel("LONGDI~1\\OUT.TXT", 3, OpenMode::output);
  EXPECT_EQ(error_of([] { open_channel("longdi~1\\INNER.TXT", 4, OpenMode::output); }), err::file_already_open);
  close_channels();
  EXPECT_TRUE(d.exists("SPLARN/Long Directory/OUT.TXT"));
  // é typed (82h) names the host file in UTF-8.
  open_channel("r\x82sum\x82.txt", 2, OpenMode::output);
  close_channels();
  EXPECT_TRUE(d.exists("SPLARN/résumé.txt"));
  open_channel("R\x90SUM\x90.TXT", 2, OpenMode::input);  // É finds it too
  EXPECT_FALSE(d.exists("SPLARN/RÉSUMÉ.TXT"));
}

// Run as an ordinary user: the superuser may write a read-only file.
TEST(OpenChannel, ReadOnlyFileForOutput) {
  TempDrive d;
  d.write("ro", "x");
  ::chmod(d.path("ro").c_str(), 0444);
  test::open_up(d.root);
  int verdict = test::as_ordinary_user([] {
    if (error_of([] { open_channel("ro", 1, OpenMode::output); }) != err::path_file_access_error) return 1;
    if (!files.channel_table.empty()) return 2;
    if (error_of([] { open_channel("ro", 1, OpenMode::input); }) != 0) return 3;
    // A file that cannot be created in a directory this user may not write.
    if (error_of([] { open_channel("new", 2, OpenMode::output); }) != err::path_file_access_error) return 4;
    return 0;
  });
  EXPECT_EQ(verdict, 0);
  EXPECT_EQ(d.read("ro"), "x");
  EXPECT_FALSE(d.exists("new"));
}

// A directory that may be written and searched but not listed (mode -wx):
// a new file and a name spelled as it is on the host need no listing and
// are tried directly; only a name that would have to be found by its
// letter case gives the access error.
TEST(OpenChannel, DirectoryThatCannotBeListed) {
  TempDrive d;
  d.write("WX/Keep.txt", "kept\r\n");
  ::chmod(d.path("WX").c_str(), 0333);
  test::open_up(d.root);
  int verdict = test::as_ordinary_user([] {
    if (error_of([] { open_channel("\\WX\\New.txt", 3, OpenMode::output); }) != 0) return 1;
    write_line(3, "made");
    close_channels();
    if (error_of([] { open_channel("\\WX\\Keep.txt", 2, OpenMode::input); }) != 0) return 2;
    close_channels();
    if (error_of([] { open_channel("\\WX\\KEEP.TXT", 2, OpenMode::input); }) != err::path_file_access_error)
      return 3;
    if (error_of([] { open_channel("\\WX\\keep.txt", 2, OpenMode::input); }) != err::path_file_access_error)
      return 4;
    return 0;
  });
  ::chmod(d.path("WX").c_str(), 0755);
  EXPECT_EQ(verdict, 0);
  EXPECT_EQ(d.read("WX/New.txt"), "made\r\n");
  EXPECT_EQ(d.read("WX/Keep.txt"), "kept\r\n");
}

// No free host handle: the input open reports "File not found", the output
// open "Too many files", whether the open itself or the case-insensitive
// lookup of a name (which lists a directory) runs out of descriptors; the
// cause kept for the diagnostic is EMFILE.  The missing path's report is
// never given for a path that is there.
TEST(OpenChannel, NoFreeHandle) {
  TempDrive d;
  d.write("f", "x");
  d.write("Mixed.Txt", "x");
  d.write("Sub/g", "x");
  struct Case {
    const char* name;
    OpenMode mode;
    std::uint16_t expected;
  };
  const Case cases[] = {
      {"f", OpenMode::input, err::file_not_found},          // the open
      {"f", OpenMode::output, err::too_many_files},
      {"mixed.txt", OpenMode::input, err::file_not_found},  // listing the file's directory
      {"mixed.txt", OpenMode::output, err::too_many_files},
      {"sub\\g", OpenMode::input, err::file_not_found},      // listing a directory on the way
      {"sub\\new", OpenMode::output, err::too_many_files},
      {"new", OpenMode::output, err::too_many_files},       // a file to create
      {"nul", OpenMode::input, err::file_not_found},        // a device name, opened like a file
      {"sub\\NUL.TXT", OpenMode::output, err::too_many_files},
  };
  for (const Case& c : cases) {
    int verdict = test::without_free_descriptor([&] {
      if (error_of([&] { open_channel(c.name, 1, c.mode); }) != c.expected) return 1;
      // The cause kept for the diagnostic is the host's own.
      return host::last_host_errno() == EMFILE ? 0 : 2;
    });
    EXPECT_EQ(verdict, 0) << c.name << (c.mode == OpenMode::input ? " for input" : " for output");
  }
  EXPECT_FALSE(d.exists("new"));
  EXPECT_FALSE(d.exists("Sub/new"));
}

TEST(CloseChannels, ListedNumbersOnly) {
  TempDrive d;
  d.write("f", "x");
  open_channel("f", 2, OpenMode::input);
  open_channel("f", 3, OpenMode::input);
  EXPECT_EQ(error_of([] { close_channels({7, 0, 300}); }), 0);
  EXPECT_EQ(files.channel_table.size(), 2u);
  close_channels({3, 3});
  EXPECT_EQ(find_channel(3), nullptr);
  EXPECT_NE(find_channel(2), nullptr);
}

TEST(Select, ErrorsAndCurrentChannel) {
  TempDrive d;
  d.write("f", "x");
  open_channel("f", 2, OpenMode::input);
  open_channel("g", 3, OpenMode::output);
  EXPECT_EQ(error_of([] { select_input(4); }), err::bad_file_name_or_number);
  EXPECT_EQ(error_of([] { select_input(0); }), err::bad_file_name_or_number);
  EXPECT_EQ(error_of([] { select_output(-5); }), err::bad_file_name_or_number);
  EXPECT_EQ(error_of([] { select_input(3); }), err::input_past_end);
  EXPECT_EQ(error_of([] { select_output(2); }), err::bad_file_mode);
  EXPECT_EQ(files.current_channel, nullptr);
  select_input(2);
  EXPECT_EQ(files.current_channel, find_channel(2));
  select_output(3);
  EXPECT_EQ(files.current_channel, find_channel(3));
  close_channels({3});
  EXPECT_EQ(files.current_channel, nullptr);
}

TEST(OperatingSystemDeviceNames, AreCharacterDevicesInAnyDirectory) {
  TempDrive d;
  for (const char* name : {"NUL", "nul.txt", "c:\\nodir\\Nul", "con", "CON.X"}) {
    SCOPED_TRACE(name);
    open_channel(name, 2, OpenMode::output);
    Channel& ch = *find_channel(2);
    EXPECT_TRUE(ch.char_device);
    EXPECT_FALSE(ch.truncate_pending);
    EXPECT_EQ(ch.buffer_size, 1u);
    EXPECT_EQ(ch.device, DeviceKind::disk);
    close_channels();
  }
  EXPECT_FALSE(d.exists("NUL"));
  EXPECT_FALSE(d.exists("nul.txt"));
  // NUL reads as empty.
  open_channel("nul", 2, OpenMode::input);
  char b;
  host::DosError e;
  EXPECT_EQ(channel_read(*find_channel(2), &b, 1, e), 0);
  // NULL and CONSOLE are ordinary names.
  EXPECT_EQ(error_of([] { open_channel("null", 3, OpenMode::input); }), err::file_not_found);
  // A printer name with no printer behind it.
  ::unsetenv("SPLARN_LPT1");
  EXPECT_EQ(error_of([] { open_channel("prn", 3, OpenMode::output); }), err::device_unavailable);
}

TEST(OperatingSystemDeviceNames, HostCharacterDeviceThroughAnOrdinaryName) {
  TempDrive d;
  std::filesystem::create_symlink("/dev/null", d.path("devnull"));
  open_channel("devnull", 2, OpenMode::output);
  EXPECT_TRUE(find_channel(2)->char_device);
  EXPECT_EQ(find_channel(2)->buffer_size, 1u);
  open_channel("devnull", 3, OpenMode::input);
  EXPECT_TRUE(find_channel(3)->char_device);
}

}  // namespace
}  // namespace splarn
