// The command tail's normalising, the mode words, and the directory change.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/drives.hpp"
#include "host/host_state.hpp"
#include "runtime/command_tail.hpp"
#include "support/unprivileged.hpp"

namespace splarn {
namespace {

struct TailCase {
  std::string raw;
  std::string expected;
};

TEST(CommandTail, Normalising) {
  const TailCase cases[] = {
      {"", ""},
      {"    ", ""},
      {"/r", "/R"},
      {" /r", "/R"},
      {"   /R", "/R"},
      {" /Cfg /r", "/CFG /R"},
      {"   /cfg /r", "/CFG /R"},
      {"/R ", "/R "},                    // trailing blank kept
      {"/CFG  /R", "/CFG  /R"},          // both blanks kept
      {"\t/R", "\t/R"},                  // only the blank is skipped
      {"/r\x84x\xe4", "/R\x84X\xe4"},    // only a..z are upper-cased
      {"`az{", "`AZ{"},                  // the bytes around a..z stay
      {std::string("/R\0/CFG", 7), "/R"},  // a zero byte ends the tail
      {"/R\r/CFG", "/R"},                // so does a carriage return
  };
  for (const TailCase& c : cases) {
    set_raw_command_tail(c.raw);
    EXPECT_EQ(command_tail(), c.expected) << "raw \"" << c.raw << "\"";
    // Built afresh from the unchanged raw tail at every call.
    EXPECT_EQ(command_tail(), c.expected);
  }
}

// Which mode word a tail equals, in the flow's order of comparison.
std::string mode_of(const std::string& raw) {
  set_raw_command_tail(raw);
  if (strings_equal(command_tail(), "/R")) return "/R";
  if (strings_equal(command_tail(), "/CFG")) return "/CFG";
  if (strings_equal(command_tail(), "/CFG /R")) return "/CFG /R";
  return "";
}

TEST(CommandTail, ModeWords) {
  const TailCase cases[] = {
      {"/R", "/R"},         {"/r", "/R"},          {"     /r", "/R"},
      {"/CFG", "/CFG"},     {"/cfg", "/CFG"},      {"  /cFg", "/CFG"},
      {"/CFG /R", "/CFG /R"}, {"/cfg /r", "/CFG /R"}, {" /Cfg /r", "/CFG /R"},
      {"", ""},             {"   ", ""},           {"/R ", ""},
      {"/CFG  /R", ""},     {"/R /CFG", ""},       {"/CFG/R", ""},
      {"/R/CFG", ""},       {"\t/R", ""},          {"\t/CFG", ""},
      {"\t/CFG /R", ""},    {"R", ""},             {"/RR", ""},
  };
  for (const TailCase& c : cases) EXPECT_EQ(mode_of(c.raw), c.expected) << "raw \"" << c.raw << "\"";
}

TEST(CommandTail, StringsEqualIsExact) {
  EXPECT_TRUE(strings_equal("", ""));
  EXPECT_TRUE(strings_equal("/R", "/R"));
  EXPECT_FALSE(strings_equal("/r", "/R"));
  EXPECT_FALSE(strings_equal("/R", "/R "));
  EXPECT_FALSE(strings_equal(std::string_view("/R\0", 3), "/R"));
}

TEST(CommandTail, ArgumentsJoinedBySingleBlanksAndCutAt127Bytes) {
  {
    char a0[] = "splarn", a1[] = "/cfg", a2[] = "/r";
    char* argv[] = {a0, a1, a2, nullptr};
    set_raw_command_tail(3, argv);
    EXPECT_EQ(command_tail(), "/CFG /R");
  }
  {
    char a0[] = "splarn";
    char* argv[] = {a0, nullptr};
    set_raw_command_tail(1, argv);
    EXPECT_EQ(command_tail(), "");
  }
  {
    // An argument that was quoted with blanks in it keeps them.
    char a0[] = "splarn", a1[] = " /r";
    char* argv[] = {a0, a1, nullptr};
    set_raw_command_tail(2, argv);
    EXPECT_EQ(command_tail(), "/R");
  }
  {
    std::string long_arg(100, 'a');
    std::string second(100, 'b');
    char a0[] = "splarn";
    char* argv[] = {a0, long_arg.data(), second.data(), nullptr};
    set_raw_command_tail(3, argv);
    EXPECT_EQ(command_tail(), std::string(100, 'A') + " " + std::string(26, 'B'));
  }
  set_raw_command_tail(std::string(127, 'x') + "yz");
  EXPECT_EQ(command_tail(), std::string(127, 'X'));
}

// A temporary host directory as drive C (current drive), drive D beside it.
class ChangeDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = host::state.drives;
    char tmpl[] = "/tmp/splarn-cd-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    std::filesystem::create_directories(root_ + "/c");
    std::filesystem::create_directories(root_ + "/d/work");
    host::state.drives = host::Drives{};
    host::state.drives.roots['C'] = root_ + "/c";
    host::state.drives.roots['D'] = root_ + "/d";
    host::state.drives.current_dir['C'] = "\\";
    host::state.drives.current_dir['D'] = "\\";
    host::state.drives.current_drive = 'C';
  }
  void TearDown() override {
    host::state.drives = saved_;
    std::filesystem::permissions(root_ + "/c", std::filesystem::perms::owner_all);
    std::filesystem::remove_all(root_);
  }
  static std::uint16_t error_of(const ByteString& path) {
    try {
      change_directory(path);
    } catch (const RunTimeError& e) {
      return e.code;
    }
    return 0;
  }
  std::string root_;
  host::Drives saved_;
};

TEST_F(ChangeDirectory, MissingDirectoryIsPathNotFound) {
  EXPECT_EQ(error_of("c:\\splarn"), err::path_not_found);
  EXPECT_EQ(host::current_directory('C'), "");
  // A plain file where the directory should be is no directory either.
  { std::FILE* f = std::fopen((root_ + "/c/splarn").c_str(), "w"); std::fclose(f); }
  EXPECT_EQ(error_of("c:\\splarn"), err::path_not_found);
  // A drive that is not mapped: the directory change knows only "Path not
  // found" and "Path/File access error", so a relative path there, which
  // would name no file ("Device unavailable" for a file name), is not found
  // either.
  EXPECT_EQ(error_of("q:\\splarn"), err::path_not_found);
  EXPECT_EQ(error_of("q:splarn"), err::path_not_found);
  EXPECT_EQ(error_of("q:"), err::path_not_found);
  EXPECT_EQ(host::state.drives.current_drive, 'C');
}

TEST_F(ChangeDirectory, ChangesThatDriveOnly) {
  std::filesystem::create_directories(root_ + "/c/splarn");
  host::state.drives.current_drive = 'D';
  host::state.drives.current_dir['D'] = "\\WORK";
  EXPECT_EQ(error_of("c:\\splarn"), 0);
  EXPECT_EQ(host::current_directory('C'), "SPLARN");
  EXPECT_EQ(host::state.drives.current_drive, 'D');
  EXPECT_EQ(host::current_directory('D'), "WORK");
}

// Run as an ordinary user: permissions do not bind the superuser.
TEST_F(ChangeDirectory, RefusedAccessIsPathFileAccessError) {
  std::filesystem::create_directories(root_ + "/c/splarn");
  std::filesystem::create_directories(root_ + "/d/work/locked");
  test::open_up(root_);
  test::open_up(root_ + "/d");
  test::open_up(root_ + "/d/work");
  std::filesystem::permissions(root_ + "/c", std::filesystem::perms::none);
  std::filesystem::permissions(root_ + "/d/work/locked", std::filesystem::perms::owner_all);
  int verdict = test::as_ordinary_user([] {
    // A directory on the way that cannot be listed.
    if (error_of("c:\\splarn") != err::path_file_access_error) return 1;
    // The directory itself found but not searchable.
    if (error_of("d:\\work\\locked") != err::path_file_access_error) return 2;
    if (host::current_directory('D') != "") return 3;
    // What the user may reach still works.
    if (error_of("d:\\work") != 0) return 4;
    return host::current_directory('D') == "WORK" ? 0 : 5;
  });
  EXPECT_EQ(verdict, 0);
}

}  // namespace
}  // namespace splarn
