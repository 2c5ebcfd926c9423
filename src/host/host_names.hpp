// Host names seen from the program: the UTF-8 form of a code page 437 name,
// letter case folded in the Unicode form, and the short alias of a host
// entry whose name no 8.3 name can spell.
//
// The program's names are code page 437 bytes; host names are UTF-8.  A byte
// below 80h is itself, a byte 80h and above is its glyph's Unicode character
// (FFh is the no-break space), both ways.  Two names are the same name when
// their characters are equal after upper-casing in the Unicode form (é
// matches É, as e matches E).
//
// A host entry answers to its own name when that name is a valid 8.3 name
// under the program's name rules (valid UTF-8, every character in code page
// 437, no refused byte, no wildcard, a base of 1 to 8 characters not
// starting with a period, at most one period and then 1 to 3 characters).
// Every other entry answers to an alias instead: up to six of the valid
// characters of its base (the name before its last period) upper-cased,
// "~", a number, and a period with the first three valid characters of its
// last extension when it has one, e.g. "annual-report-2026.txt" ->
// "ANNUAL~1.TXT".  From ~10 on the base gives up a character for each
// further digit (five with 10..99, four with 100..999).  Valid characters are
// those the name rules accept, less the blank and the period.  The entries
// of one directory are numbered in the byte order of their host names, each
// taking the smallest number whose alias neither a real 8.3 entry of that
// directory nor an earlier alias has (compared with letter case folded).
//
// Within one run the aliases of a directory are fixed by the first listing
// of it (AliasTable): an entry seen then keeps its alias, an entry that
// appears later takes the smallest number that no alias and no real 8.3
// entry of that directory ever had in the run, and the number of an entry
// that vanishes stays unused, so a name never moves to another file while
// the run goes on.  The next run numbers the directory as it then is.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace splarn::host {

// The UTF-8 host spelling of a code page 437 name.
std::string utf8_from_name(std::string_view cp437);

// The code page 437 bytes of a host name, or nullopt when it is not valid
// UTF-8 or holds a character that code page 437 lacks.
std::optional<std::string> name_from_utf8(std::string_view utf8);

// Whether two code page 437 names are one name with letter case folded.
bool same_name_folded(std::string_view a, std::string_view b);

// Whether a host name (UTF-8) is the code page 437 name `cp437` with letter
// case folded.  An invalid UTF-8 host name matches nothing.
bool host_name_matches(std::string_view host_name, std::string_view cp437);

// The code page 437 name upper-cased in the Unicode form (where code page
// 437 has the capital letter: é -> É, but â stays â).
std::string upper_name(std::string_view cp437);

// Whether the name rules refuse a byte anywhere in a name: the bytes below
// 20h and " + , : ; < = > [ ] |.  (The wildcards * and ? are refused too,
// but only once a name is complete: see the files' normalize_name.)
bool is_refused_name_byte(std::uint8_t b);

// Whether a code page 437 component is a valid 8.3 name (see above): the one
// check of the 8.3 form, for a host entry (does it answer to its own name?)
// and for a component handed to change_directory.  A name that ends in a
// period is not one: DOS reads "FOO." as "FOO", so a host entry "FOO." needs
// its alias, and a typed "FOO." is checked as "FOO".
bool is_valid_short_name(std::string_view cp437);

// One long-named entry of a directory and the alias it answers to.
struct AliasEntry {
  std::string host_name;  // as the directory lists it
  std::string alias;      // code page 437, upper case
};

// The aliases one directory has had in the run so far.
struct AliasTable {
  std::map<std::string, std::string> alias_of;  // host name -> alias
  // Every name an alias may no longer take, letter case folded: the aliases
  // given and the real 8.3 entries seen.
  std::set<std::u32string> taken;
};

// Brings `table` up to a new listing of its directory (in any order; "."
// and ".." are passed over): the long-named entries not in it yet take
// their aliases, in the byte order of their host names; the others keep
// theirs, listed or not.
void fix_aliases(AliasTable& table, std::vector<std::string> host_names);

// The alias `table` has given to a name (code page 437, letter case
// folded), or nullptr.
const std::string* host_name_of_alias(const AliasTable& table, std::string_view alias);

// The aliases of the long-named entries among `host_names` (one directory's
// first listing), in the byte order of the host names.
std::vector<AliasEntry> aliases_of(std::vector<std::string> host_names);

}  // namespace splarn::host
