#include "runtime/location.hpp"

namespace splarn {

void set_line_labels(std::span<const LineLabel> l) { process.line_labels.assign(l.begin(), l.end()); }

std::optional<std::uint32_t> line_label_of(std::uint16_t offset) {
  // The last labelled group whose first statement lies strictly before the
  // location; of two labels at one position the larger wins.
  std::optional<std::uint32_t> found;
  std::uint16_t found_at = 0;
  for (const LineLabel& l : process.line_labels) {
    if (l.first_offset >= offset) continue;
    if (!found || l.first_offset > found_at || (l.first_offset == found_at && l.label > *found)) {
      found = l.label;
      found_at = l.first_offset;
    }
  }
  return found;
}

}  // namespace splarn
