// The drive model: drives from the environment, current directories,
// case-insensitive resolution of DOS names onto host paths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/drives.hpp"
#include "host/host_state.hpp"
#include "support/no_free_descriptor.hpp"

namespace splarn::host {
namespace {

class DrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/splarn-drives-XXXXXX";
    root = ::mkdtemp(tmpl);
    saved = state.drives;
    state.drives = Drives{};
    state.drives.roots['C'] = root;
    state.drives.current_dir['C'] = "\\";
  }
  void TearDown() override {
    state.drives = saved;
    std::filesystem::remove_all(root);
  }
  void touch(const std::string& rel) {
    std::filesystem::path p(root + "/" + rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
  void mkdir(const std::string& rel) { std::filesystem::create_directories(root + "/" + rel); }
  std::string root;
  Drives saved;
};

TEST_F(DrivesTest, FromEnvironment) {
  init_drives_from_environment({{"HOME", "/home/u"}, {"SPLARN_DRIVE_D", "/data/"}});
  EXPECT_EQ(state.drives.roots.at('C'), "/home/u");
  EXPECT_EQ(state.drives.roots.at('D'), "/data");
  EXPECT_EQ(state.drives.roots.count('E'), 0u);
  EXPECT_EQ(state.drives.current_drive, 'C');
  EXPECT_EQ(current_directory('d'), std::string());
  EXPECT_EQ(current_directory('E'), std::nullopt);

  init_drives_from_environment({{"HOME", "/home/u"}, {"SPLARN_DRIVE_C", "/c"}, {"SPLARN_CURRENT_DRIVE", "d"}});
  EXPECT_EQ(state.drives.roots.at('C'), "/c");
  EXPECT_EQ(state.drives.current_drive, 'D');
}

TEST_F(DrivesTest, ChangeDirectory) {
  mkdir("Splarn/sub");
  touch("file");
  EXPECT_EQ(change_directory("c:\\splarn"), DosError::none);
  EXPECT_EQ(current_directory('C'), "SPLARN");
  EXPECT_EQ(change_directory("SUB"), DosError::none);
  EXPECT_EQ(current_directory('C'), "SPLARN\\SUB");
  EXPECT_EQ(change_directory("..\\..\\splarn/./sub\\.."), DosError::none);
  EXPECT_EQ(current_directory('C'), "SPLARN");

  const struct { const char* path; DosError e; } failing[] = {
      {"c:\\missing", DosError::path_not_found},
      {"c:\\file", DosError::path_not_found},    // not a directory
      {"c:\\..", DosError::path_not_found},      // never above the root
      {"d:splarn", DosError::invalid_drive},     // relative on an unmapped drive
      {"d:\\splarn", DosError::path_not_found},  // absolute on an unmapped drive
  };
  for (const auto& f : failing) {
    EXPECT_EQ(change_directory(f.path), f.e) << f.path;
    EXPECT_EQ(current_directory('C'), "SPLARN") << f.path;
  }
}

// Each component must be a valid 8.3 name, by the same check that decides
// which host entries answer to their own name: a host directory whose name
// the rules refuse is reached by its alias only.
TEST_F(DrivesTest, ChangeDirectoryTakesOnlyShortNames) {
  for (const char* d : {"foo", "a+b", "a;b", "a*", "abcdefghi", "x.long", "a.b.c", "a\x01" "b"}) mkdir(d);
  const struct { const char* path; DosError e; const char* dir; } cases[] = {
      {"\\foo.", DosError::none, "FOO"},  // "FOO." is DOS's "FOO"
      {"\\foo", DosError::none, "FOO"},
      {"\\a+b", DosError::path_not_found, ""},
      {"\\a;b", DosError::path_not_found, ""},
      {"\\a*", DosError::path_not_found, ""},
      {"\\abcdefghi", DosError::path_not_found, ""},
      {"\\x.long", DosError::path_not_found, ""},
      {"\\a.b.c", DosError::path_not_found, ""},
      {"\\a\x01" "b", DosError::path_not_found, ""},  // a control byte
  };
  for (const auto& c : cases) {
    state.drives.current_dir['C'] = "\\";
    EXPECT_EQ(change_directory(c.path), c.e) << c.path;
    EXPECT_EQ(current_directory('C'), c.dir) << c.path;
  }
}

TEST_F(DrivesTest, ChangeDirectoryOnAnotherDriveKeepsTheCurrentDrive) {
  mkdir("splarn");
  state.drives.roots['E'] = root;
  state.drives.current_dir['E'] = "\\";
  state.drives.current_drive = 'E';
  EXPECT_EQ(change_directory("c:\\splarn"), DosError::none);
  EXPECT_EQ(state.drives.current_drive, 'E');
  EXPECT_EQ(current_directory('C'), "SPLARN");
  EXPECT_EQ(current_directory('E'), "");
}

TEST_F(DrivesTest, ResolvePrefersExactThenUpperThenFirstInByteOrder) {
  touch("d/readme.txt");
  touch("d/README.TXT");
  touch("d/ReadMe.txt");
  EXPECT_EQ(resolve("C:\\D\\README.TXT", "C:\\d\\ReadMe.txt").host_path, root + "/d/ReadMe.txt");
  EXPECT_EQ(resolve("C:\\D\\README.TXT", "C:\\d\\reaDME.txt").host_path, root + "/d/README.TXT");
  touch("e/reAdme.txt");
  touch("e/Readme.txt");
  Resolved r = resolve("C:\\E\\README.TXT", "C:\\e\\readme.txt");
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(r.host_path, root + "/e/Readme.txt");
}

TEST_F(DrivesTest, ResolveMissingAndUnreachable) {
  touch("Dir/longfilename.txt");
  touch("Dir/a.b.c");
  // Entries no 8.3 name spells are not found; a new file takes the typed
  // spelling in the directory found case-insensitively.
  Resolved r = resolve("C:\\DIR\\LONGFILE.TXT", "C:\\dir\\LongFile.txt");
  EXPECT_EQ(r.error, DosError::none);
  EXPECT_FALSE(r.exists);
  EXPECT_EQ(r.host_path, root + "/Dir/LongFile.txt");
  EXPECT_EQ(resolve("C:\\NODIR\\X").error, DosError::path_not_found);
  EXPECT_EQ(resolve("C:\\DIR\\LONGFILE.TXT\\X").error, DosError::path_not_found);
  EXPECT_EQ(resolve("Q:\\X").error, DosError::path_not_found);
  EXPECT_EQ(resolve("C:\\DIR\\").error, DosError::file_not_found);
  // Only the last component given as typed.
  EXPECT_EQ(resolve("C:\\DIR\\NEW", "New").host_path, root + "/Dir/New");
}

// A directory that no free descriptor is left to list is no missing path:
// the lookup says so, both for a directory on the way and for the last name.
TEST_F(DrivesTest, NoFreeDescriptorToListADirectory) {
  touch("Sub/File.txt");
  mkdir("UP");
  int verdict = test::without_free_descriptor([] {
    if (resolve("C:\\SUB\\FILE.TXT").error != DosError::too_many_files) return 1;
    if (resolve("C:\\Sub\\FILE.TXT", "C:\\Sub\\FILE.TXT").error != DosError::too_many_files) return 2;
    if (change_directory("\\SUB") != DosError::too_many_files) return 3;
    // Names spelled as on the host need no listing and still resolve.
    Resolved r = resolve("C:\\SUB\\FILE.TXT", "C:\\Sub\\File.txt");
    if (r.error != DosError::none || !r.exists) return 4;
    if (change_directory("\\up") != DosError::none) return 5;
    return 0;
  });
  EXPECT_EQ(verdict, 0);
}

// Typed names and the host entry each reaches: long names by their aliases,
// names in UTF-8 with letter case folded, a long directory inside a path.
TEST_F(DrivesTest, ResolutionTable) {
  const std::string e = "\x82", E = "\x90";  // é and É in code page 437
  touch("d/annual-report-2026.txt");
  touch("d/annual-report-2025.txt");
  touch("d/my notes.txt");
  touch("d/meeting notes.txt");
  touch("d/a.b.c.txt");
  touch("d/résumé.txt");
  touch("d/caf\xE9.txt");  // not UTF-8
  touch("d/Long Directory Name/inner.txt");
  touch("real/ANNUAL~1.TXT");
  touch("real/annual-report-2026.txt");
  struct Case {
    std::string full, typed;
    std::string reached;  // relative host path, "" when nothing is found
    DosError error = DosError::none;
  };
  const Case cases[] = {
      {"C:\\D\\ANNUAL~1.TXT", "annual~1.txt", "d/annual-report-2025.txt"},  // the first in byte order
      {"C:\\D\\ANNUAL~2.TXT", "ANNUAL~2.TXT", "d/annual-report-2026.txt"},
      {"C:\\D\\ANNUAL~3.TXT", "ANNUAL~3.TXT", ""},
      {"C:\\D\\MY NOTES.TXT", "my notes.txt", "d/my notes.txt"},
      {"C:\\D\\MEETIN~1.TXT", "MEETIN~1.TXT", "d/meeting notes.txt"},
      {"C:\\D\\ABC~1.TXT", "abc~1.txt", "d/a.b.c.txt"},
      {"C:\\D\\R" + e + "SUM" + e + ".TXT", "r" + e + "sum" + e + ".txt", "d/résumé.txt"},
      {"C:\\D\\R" + E + "SUM" + E + ".TXT", "R" + E + "SUM" + E + ".TXT", "d/résumé.txt"},
      {"C:\\D\\CAF~1.TXT", "caf~1.txt", "d/caf\xE9.txt"},
      {"C:\\D\\LONGDI~1\\INNER.TXT", "C:\\d\\longdi~1\\inner.txt", "d/Long Directory Name/inner.txt"},
      {"C:\\D\\LONGDI~2\\INNER.TXT", "C:\\d\\longdi~2\\inner.txt", "", DosError::path_not_found},
      {"C:\\REAL\\ANNUAL~1.TXT", "annual~1.txt", "real/ANNUAL~1.TXT"},  // a real 8.3 name wins
      {"C:\\REAL\\ANNUAL~2.TXT", "annual~2.txt", "real/annual-report-2026.txt"},
  };
  for (const Case& c : cases) {
    Resolved r = resolve(c.full, c.typed);
    EXPECT_EQ(r.error, c.error) << c.typed;
    EXPECT_EQ(r.exists, !c.reached.empty()) << c.typed;
    if (!c.reached.empty()) {
      EXPECT_EQ(r.host_path, root + "/" + c.reached) << c.typed;
    }
  }
  // A new file takes the typed 8.3 name, in UTF-8.
  Resolved created = resolve("C:\\D\\N" + e + ".TXT", "n" + e + ".txt");
  EXPECT_FALSE(created.exists);
  EXPECT_EQ(created.host_path, root + "/d/né.txt");
  // Directories answer to their aliases for the current directory too.
  EXPECT_EQ(change_directory("\\d\\longdi~1"), DosError::none);
  EXPECT_EQ(current_directory('C'), "D\\LONGDI~1");
  EXPECT_EQ(resolve("C:\\D\\LONGDI~1\\INNER.TXT").host_path, root + "/d/Long Directory Name/inner.txt");
}

TEST_F(DrivesTest, SymbolicLinksAreFollowed) {
  touch("real/data.txt");
  std::filesystem::create_directory_symlink(root + "/real", root + "/link");
  Resolved r = resolve("C:\\LINK\\DATA.TXT");
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(r.host_path, root + "/link/data.txt");
  EXPECT_EQ(change_directory("\\link"), DosError::none);
}

// Files created in a directory while the run goes on: every name goes on
// reaching the file it reached first.  (Renumbered from each listing, the
// alias of the 2026 report would move onto the 2025 one, which a part file
// written to it would replace.)
TEST_F(DrivesTest, NamesKeepTheirFilesForTheRun) {
  touch("splarn/annual-report-2025.txt");
  touch("splarn/annual-report-2026.txt");
  touch("splarn/Notes.txt");
  // Entering the directory fixes its aliases, before any name is typed.
  ASSERT_EQ(change_directory("c:\\splarn"), DosError::none);
  touch("splarn/annual-report-2000.txt");
  auto reached = [&](const std::string& full, const std::string& typed) {
    Resolved r = resolve(full, typed);
    return r.exists ? r.host_path.substr(root.size() + 1) : std::string();
  };
  EXPECT_EQ(reached("C:\\SPLARN\\ANNUAL~2.TXT", "annual~2.txt"), "splarn/annual-report-2026.txt");
  EXPECT_EQ(reached("C:\\SPLARN\\NOTES.TXT", "notes.txt"), "splarn/Notes.txt");
  // Created between one open of these names and the next.
  touch("splarn/annual-report-1999.txt");
  touch("splarn/notes.txt");
  EXPECT_EQ(reached("C:\\SPLARN\\ANNUAL~2.TXT", "annual~2.txt"), "splarn/annual-report-2026.txt");
  EXPECT_EQ(reached("C:\\SPLARN\\NOTES.TXT", "notes.txt"), "splarn/Notes.txt");
  EXPECT_EQ(reached("C:\\SPLARN\\ANNUAL~1.TXT", "ANNUAL~1.TXT"), "splarn/annual-report-2025.txt");
  // The new ones take numbers of their own, in the order the listings
  // found them (2000 by the look for notes.txt, 1999 after it).
  EXPECT_EQ(reached("C:\\SPLARN\\ANNUAL~3.TXT", "ANNUAL~3.TXT"), "splarn/annual-report-2000.txt");
  EXPECT_EQ(reached("C:\\SPLARN\\ANNUAL~4.TXT", "ANNUAL~4.TXT"), "splarn/annual-report-1999.txt");
  // A vanished file's alias reaches nothing, and no newcomer takes it.
  std::filesystem::remove(root + "/splarn/annual-report-2025.txt");
  touch("splarn/annual-report-2027.txt");
  EXPECT_EQ(reached("C:\\SPLARN\\ANNUAL~1.TXT", "ANNUAL~1.TXT"), "");
  EXPECT_EQ(reached("C:\\SPLARN\\ANNUAL~5.TXT", "ANNUAL~5.TXT"), "splarn/annual-report-2027.txt");
  // The diagnostic's hint names the alias the run gives.
  const auto entry = long_entry(root + "/splarn", "annual-report-2027.txt");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->alias, "ANNUAL~5.TXT");
  // The next run numbers the directory as it is then.
  state.drives.directories.clear();
  EXPECT_EQ(reached("C:\\SPLARN\\ANNUAL~1.TXT", "ANNUAL~1.TXT"), "splarn/annual-report-1999.txt");
  EXPECT_EQ(reached("C:\\SPLARN\\NOTES.TXT", "notes.txt"), "splarn/notes.txt");
}

}  // namespace
}  // namespace splarn::host
