// Full names of disk files: drive, current directory, upper case, 8.3 form,
// "." and "..", forbidden bytes, the length limit.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "files/channel.hpp"
#include "files/temp_drive.hpp"
#include "host/host_names.hpp"
#include "host/host_state.hpp"

namespace splarn {
namespace {

using test::error_of;
using test::TempDrive;

struct NameCase {
  const char* typed;
  const char* full;    // expected full name, or null
  std::uint16_t error; // expected error when full is null
};

TEST(NormalizeFileName, FullNamesAndErrors) {
  TempDrive d;
  d.cd("\\SPLARN");
  const NameCase cases[] = {
      {"doc.txt", "C:\\SPLARN\\DOC.TXT", 0},
      {"c:doc.txt", "C:\\SPLARN\\DOC.TXT", 0},
      {"\\doc.txt", "C:\\DOC.TXT", 0},
      {"c:/a/b.txt", "C:/A/B.TXT", 0},
      {"sub\\x", "C:\\SPLARN\\SUB\\X", 0},
      {"c:", "C:\\SPLARN\\", 0},
      // 8.3: the ninth character starts the extension; extension characters
      // beyond three are dropped.
      {"abcdefghi", "C:\\SPLARN\\ABCDEFGH.I", 0},
      {"abcdefghijklmn", "C:\\SPLARN\\ABCDEFGH.IJK", 0},
      {"file.text", "C:\\SPLARN\\FILE.TEX", 0},
      {"abcdefghijkl.txt", nullptr, err::bad_file_name},
      {"abcdefghi\\x", "C:\\SPLARN\\ABCDEFGH.I\\X", 0},
      // "." and "..".
      {".\\x", "C:\\SPLARN\\X", 0},
      {"a\\.\\b", "C:\\SPLARN\\A\\B", 0},
      {"a\\..\\b", "C:\\SPLARN\\B", 0},
      {"..\\x", "C:\\X", 0},
      {"..", "C:\\", 0},
      {"x\\.", "C:\\SPLARN\\X\\", 0},
      {"..\\..", nullptr, err::bad_file_name},
      {"\\..\\x", nullptr, err::bad_file_name},
      {"...", nullptr, err::bad_file_name},
      {".x", nullptr, err::bad_file_name},
      {"..x", nullptr, err::bad_file_name},
      {"a.b.c", nullptr, err::bad_file_name},
      // Forbidden bytes and wildcards.
      {"a,b", nullptr, err::bad_file_name},
      {"c:a:b", nullptr, err::bad_file_name},
      {"a\tb", nullptr, err::bad_file_name},
      {"a*.txt", nullptr, err::bad_file_name},
      {"doc.tx?", nullptr, err::bad_file_name},
      {"di*\\x", "C:\\SPLARN\\DI*\\X", 0},
      // Bytes above 7Fh are kept, only a..z are upper-cased.
      {"\x84z\xe9", "C:\\SPLARN\\\x84Z\xe9", 0},
      // Drives: a relative name on a drive without a current directory.
      {"d:x", nullptr, err::device_unavailable},
      {"d:", nullptr, err::device_unavailable},
      {"d:\\x", "D:\\X", 0},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.typed);
    if (c.full) {
      EXPECT_EQ(normalize_file_name(c.typed), c.full);
    } else {
      EXPECT_EQ(error_of([&] { normalize_file_name(c.typed); }), c.error);
    }
  }
}

TEST(NormalizeFileName, EveryForbiddenCharacter) {
  TempDrive d;
  for (char c : std::string("\"+,:;<=>[]|")) {
    SCOPED_TRACE(c);
    EXPECT_EQ(error_of([&] { normalize_file_name(std::string("\\a") + c + "b"); }), err::bad_file_name);
  }
  for (int b = 1; b < 0x20; ++b)
    EXPECT_EQ(error_of([&] { normalize_file_name(std::string("a") + char(b)); }), err::bad_file_name) << b;
  // Blanks, '#', '!' and friends are ordinary.
  EXPECT_EQ(normalize_file_name("\\a b#!"), "C:\\A B#!");
}

// The name rules and the host's 8.3 check agree: a component is a valid
// 8.3 name exactly when the rules take it as it stands (upper-cased) and it
// does not end in a period, which DOS reads as no extension at all.
TEST(NormalizeFileName, AgreesWithTheShortNameCheck) {
  TempDrive d;
  for (const std::string name : {"README", "A.B", "ABCDEFGH.TXT", "MY NOTES.TXT", "ANNUAL~1.TXT", "\x80\xE1.TXT",
                                 "ABCDEFGHI", "A.TXTX", "FOO.", "A.B.C", ".PROFILE", "A+B", "A;B", "A\x01",
                                 "WHAT?.TXT", "A*"}) {
    SCOPED_TRACE(name);
    std::optional<ByteString> full;
    try {
      full = normalize_file_name("\\" + name);
    } catch (const RunTimeError&) {
    }
    const bool as_it_stands = full && *full == "C:\\" + name && name.back() != '.';
    EXPECT_EQ(host::is_valid_short_name(name), as_it_stands);
  }
}

TEST(NormalizeFileName, LengthLimitIs129Bytes) {
  TempDrive d;
  std::string dirs;
  for (int i = 0; i < 14; ++i) dirs += "\\XXXXXXXX";  // 2 + 126 = 128 bytes
  EXPECT_EQ(normalize_file_name(dirs + "\\"), "C:" + dirs + "\\");
  EXPECT_EQ(error_of([&] { normalize_file_name(dirs + "\\A"); }), err::bad_file_name);
  // Dropped extension characters are not appended, so they do not count.
  std::string near;
  for (int i = 0; i < 13; ++i) near += "\\XXXXXXXX";  // 2 + 117 = 119
  EXPECT_EQ(normalize_file_name(near + "\\ABCDE.GHIJKLMNOP").size(), 129u);
}

TEST(NormalizeFileName, RootCurrentDirectoryAndOtherDrive) {
  TempDrive d;
  EXPECT_EQ(normalize_file_name("doc"), "C:\\DOC");
  host::state.drives.roots['E'] = d.root;
  host::state.drives.current_dir['E'] = "\\A\\B";
  EXPECT_EQ(normalize_file_name("e:..\\x"), "E:\\A\\X");
  host::state.drives.current_drive = 'E';
  EXPECT_EQ(normalize_file_name("x"), "E:\\A\\B\\X");
}

TEST(NormalizeFileName, TypedSpellingKeepsLetterCase) {
  TempDrive d;
  d.cd("\\SPLARN");
  NormalizedName n = normalize_name("Sub/LongFileName");
  EXPECT_EQ(n.full, "C:\\SPLARN\\SUB/LONGFILE.NAM");
  EXPECT_EQ(n.typed, "C:\\SPLARN\\Sub/LongFile.Nam");
  // A period after the inserted one is a second period.
  EXPECT_EQ(error_of([] { normalize_name("LongFileName.Text"); }), err::bad_file_name);
}

}  // namespace
}  // namespace splarn
