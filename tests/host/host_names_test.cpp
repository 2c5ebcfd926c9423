// Host names: the UTF-8 spelling of code page 437 names, letter case folded
// in the Unicode form, which host names are valid 8.3 names, and the aliases
// of the others.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "host/host_names.hpp"

namespace splarn::host {
namespace {

// Code page 437 bytes of the accented letters used below.
const std::string e_acute = "\x82", E_acute = "\x90", i_diaeresis = "\x8B";

TEST(HostNames, Utf8BothWays) {
  EXPECT_EQ(utf8_from_name("r" + e_acute + "sum" + e_acute + ".txt"), "résumé.txt");
  EXPECT_EQ(utf8_from_name("R" + E_acute + "SUM" + E_acute + ".TXT"), "RÉSUMÉ.TXT");
  EXPECT_EQ(utf8_from_name("~\x7F\xE1\xFF"), "~\x7Fß\u00A0");  // FFh is the no-break space
  EXPECT_EQ(name_from_utf8("na" + std::string("ïve.txt")), "na" + i_diaeresis + "ve.txt");
  EXPECT_EQ(name_from_utf8("\u00A0"), "\xFF");
  const char* not_names[] = {
      "caf\xE9.txt",      // Latin-1, not UTF-8
      "\xC3",             // cut short
      "\xC0\xAE",         // overlong period
      "\xED\xA0\x80",     // a surrogate
      "Œuvre",            // not in code page 437
      "β",                // a look-alike of ß the keyboard accepts, but another name
  };
  for (const char* n : not_names) EXPECT_EQ(name_from_utf8(n), std::nullopt) << n;
  // Every byte from 20h up comes back as itself.
  std::string all;
  for (int b = 0x20; b < 0x100; ++b) all += char(b);
  EXPECT_EQ(name_from_utf8(utf8_from_name(all)), all);
}

TEST(HostNames, LetterCaseFoldedInUnicode) {
  struct Case {
    std::string host, name;
    bool same;
  };
  const Case cases[] = {
      {"résumé.txt", "R" + E_acute + "SUM" + E_acute + ".TXT", true},
      {"RÉSUMÉ.TXT", "r" + e_acute + "sum" + e_acute + ".txt", true},
      {"Résumé.txt", "R" + e_acute + "SUM" + E_acute + ".TXT", true},
      {"resume.txt", "R" + e_acute + "SUME.TXT", false},  // an accent is not a case
      {"ÅNGEST.TXT", "\x86ngest.txt", true},             // å 86h, Å 8Fh
      {"ΣΩ.TXT", "\xE5\xEA.TXT", true},                  // σ and Ω, Greek folds too
      {"caf\xE9.txt", "CAF\xE9.TXT", false},             // not UTF-8: matches nothing
      {"README", "readme", true},
  };
  for (const Case& c : cases) EXPECT_EQ(host_name_matches(c.host, c.name), c.same) << c.host;
  EXPECT_TRUE(same_name_folded("ANNUAL~1.TXT", "annual~1.txt"));
  EXPECT_EQ(upper_name("r" + e_acute + "sum" + e_acute + "\x83"), "R" + E_acute + "SUM" + E_acute + "\x83");  // â has no capital in 437
}

TEST(HostNames, ValidShortNames) {
  const std::map<std::string, bool> cases = {
      {"README", true},       {"README.TXT", true},     {"my notes.txt", true},  {"A.B", true},
      {"ANNUAL~1.TXT", true}, {"READMEFILE", false},    {"DATA.JSON", false},    {"A.B.C", false},
      {".PROFILE", false},    {"FOO.", false},          {"A+B.TXT", false},      {"WHAT?.TXT", false},
      {"", false},            {"TWELVECHARS.TXT", false}, {"ABCDEFGH.TXT", true}, {"ABCDEFGHI", false},
      {"A;B", false},         {"A\x01", false},         {"\x80\xE1.TXT", true}, {".", false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(is_valid_short_name(name), valid) << name;
}

// One directory's listing and the alias of each long name in it.
TEST(HostNames, AliasTable) {
  struct Case {
    const char* what;
    std::vector<std::string> listing;
    std::map<std::string, std::string> aliases;  // host name -> alias
  };
  std::vector<std::string> ten;
  std::map<std::string, std::string> ten_aliases;
  for (int i = 0; i < 11; ++i) {
    std::string n = "annual-report-20" + std::to_string(10 + i) + ".txt";
    ten.push_back(n);
    ten_aliases[n] = i < 9 ? "ANNUAL~" + std::to_string(i + 1) + ".TXT" : "ANNUA~" + std::to_string(i + 1) + ".TXT";
  }
  const std::vector<Case> cases = {
      {"a long name", {"annual-report-2026.txt", "SHORT.TXT"}, {{"annual-report-2026.txt", "ANNUAL~1.TXT"}}},
      {"two sharing six characters, numbered in byte order",
       {"annual-report-2026.txt", "annual-report-2025.txt"},
       {{"annual-report-2025.txt", "ANNUAL~1.TXT"}, {"annual-report-2026.txt", "ANNUAL~2.TXT"}}},
      {"a real ANNUAL~1.TXT keeps its name", {"annual-report-2026.txt", "annual~1.txt"},
       {{"annual-report-2026.txt", "ANNUAL~2.TXT"}}},
      {"another extension is another name", {"annual-report.doc", "annual-report.txt"},
       {{"annual-report.doc", "ANNUAL~1.DOC"}, {"annual-report.txt", "ANNUAL~1.TXT"}}},
      {"several periods: the last extension", {"my.backup.tar.gz"}, {{"my.backup.tar.gz", "MYBACK~1.GZ"}}},
      {"blanks left out; a short name with one needs no alias", {"meeting notes.txt", "my notes.txt"},
       {{"meeting notes.txt", "MEETIN~1.TXT"}}},
      {"a long extension", {"data.json"}, {{"data.json", "DATA~1.JSO"}}},
      {"no extension", {"longfilename"}, {{"longfilename", "LONGFI~1"}}},
      {"a leading period is no extension", {".profile"}, {{".profile", "PROFIL~1"}}},
      {"refused characters left out", {"a+b=c.txt"}, {{"a+b=c.txt", "ABC~1.TXT"}}},
      {"accented letters upper-cased in code page 437", {"résumé-final.txt"},
       {{"résumé-final.txt", "R" + E_acute + "SUM" + E_acute + "~1.TXT"}}},
      {"a character outside code page 437", {"Œuvre.txt"}, {{"Œuvre.txt", "UVRE~1.TXT"}}},
      {"not UTF-8", {"caf\xE9.txt"}, {{"caf\xE9.txt", "CAF~1.TXT"}}},
      {"nothing valid in the base", {"日本.txt"}, {{"日本.txt", "~1.TXT"}}},
      {"from ten on the base gives way to the digits", ten, ten_aliases},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> got;
    for (const AliasEntry& a : aliases_of(c.listing)) got[a.host_name] = a.alias;
    EXPECT_EQ(got, c.aliases) << c.what;
  }
}

// A directory listed again later in the run: the aliases given stay, and
// entries that appeared meanwhile take numbers no name of it had.
TEST(HostNames, AliasesFixedByTheFirstListing) {
  struct Case {
    const char* what;
    std::vector<std::string> first, later;
    std::map<std::string, std::string> aliases;  // host name -> alias after both
  };
  const std::vector<Case> cases = {
      {"an entry sorted before the others keeps them in place",
       {"annual-report-2025.txt", "annual-report-2026.txt"},
       {"annual-report-2000.txt", "annual-report-2025.txt", "annual-report-2026.txt"},
       {{"annual-report-2025.txt", "ANNUAL~1.TXT"},
        {"annual-report-2026.txt", "ANNUAL~2.TXT"},
        {"annual-report-2000.txt", "ANNUAL~3.TXT"}}},
      {"a vanished entry's number stays unused",
       {"annual-report-2025.txt", "annual-report-2026.txt"},
       {"annual-report-2026.txt", "annual-report-2027.txt"},
       {{"annual-report-2025.txt", "ANNUAL~1.TXT"},
        {"annual-report-2026.txt", "ANNUAL~2.TXT"},
        {"annual-report-2027.txt", "ANNUAL~3.TXT"}}},
      {"a real 8.3 entry seen once keeps its name from the new entries",
       {"ANNUAL~1.TXT"},
       {"annual-report-2026.txt", "annual-report-2027.txt"},
       {{"annual-report-2026.txt", "ANNUAL~2.TXT"}, {"annual-report-2027.txt", "ANNUAL~3.TXT"}}},
      {"new entries among themselves in byte order",
       {"meeting notes.txt"},
       {"meeting notes.txt", "annual-report-b.txt", "annual-report-a.txt"},
       {{"meeting notes.txt", "MEETIN~1.TXT"},
        {"annual-report-a.txt", "ANNUAL~1.TXT"},
        {"annual-report-b.txt", "ANNUAL~2.TXT"}}},
  };
  for (const Case& c : cases) {
    AliasTable table;
    fix_aliases(table, c.first);
    fix_aliases(table, c.later);
    EXPECT_EQ(table.alias_of, c.aliases) << c.what;
    for (const auto& [host_name, alias] : c.aliases) {
      std::string lower = alias;
      for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      const std::string* h = host_name_of_alias(table, lower);
      ASSERT_NE(h, nullptr) << c.what << ": " << alias;
      EXPECT_EQ(*h, host_name) << c.what;
    }
  }
  AliasTable table;
  fix_aliases(table, {"ANNUAL~1.TXT", "annual-report-2026.txt"});
  EXPECT_EQ(host_name_of_alias(table, "ANNUAL~1.TXT"), nullptr);  // a real name, no alias
}

}  // namespace
}  // namespace splarn::host
