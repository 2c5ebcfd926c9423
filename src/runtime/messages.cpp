/*
 * Looks up message texts by binary search in a constant table whose order is checked at compile
 * time. An error code passes through message_number first: 5 becomes 0x1005, while 0x800D is
 * looked up unchanged.
 */
#include "runtime/messages.hpp"

#include <algorithm>
#include <array>

namespace splarn {

namespace {

struct Entry {
  std::uint16_t number;
  // Views a string literal, so the view message_text returns stays valid for the whole run.
  std::string_view text;
};

// Sorted by number.  Texts are stored without a line end.
constexpr std::array<Entry, 32> table{{
    {0x1005, "Illegal function call"},
    {0x1006, "Overflow"},
    {0x1007, "Out of memory"},
    {0x100E, "Out of string space"},
    {0x1018, "Device timeout"},
    {0x1019, "Device fault"},
    {0x101B, "Out of paper"},
    {0x1034, "Bad file name or number"},
    {0x1035, "File not found"},
    {0x1036, "Bad file mode"},
    {0x1037, "File already open"},
    {0x1039, "Device I/O error"},
    {0x103D, "Disk full"},
    {0x103E, "Input past end of file"},
    {0x1040, "Bad file name"},
    {0x1043, "Too many files"},
    {0x1044, "Device unavailable"},
    {0x1046, "Permission denied"},
    {0x1047, "Disk not ready"},
    {0x1048, "Disk-media error"},
    {0x104B, "Path/File access error"},
    {0x104C, "Path not found"},
    {0x10FF, "Unprintable error"},
    {0x8007, "Hit any key to return to system"},
    {0x8008, " in "},
    {0x8009, " of "},
    {0x800A, "line "},
    {0x800B, "module "},
    {0x800C, " at address "},
    {0x800D, "*Break*"},
    {0x9400, "No line number in "},
    {0x9800, "Requires DOS 2.10 or later"},
}};

// Demands strictly rising numbers, so a duplicate stops the build just as a misplaced entry does.
constexpr bool sorted() {
  for (std::size_t i = 1; i < table.size(); ++i)
    if (table[i - 1].number >= table[i].number) return false;
  return true;
}
static_assert(sorted());

}  // namespace

std::string_view message_text(std::uint16_t number) {
  auto it = std::lower_bound(table.begin(), table.end(), number,
                             [](const Entry& e, std::uint16_t n) { return e.number < n; });
  // The search stops at the first number not below the one sought: 0x1008 lands on 0x100E and
  // fails the comparison. The end test comes first because end() must not be dereferenced.
  if (it == table.end() || it->number != number) return "Unprintable error";
  return it->text;
}

}  // namespace splarn
