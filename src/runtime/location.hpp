// Where the flow is: the call site of the service call under way.
//
// Every service call of the flow is preceded by record_call_site(offset),
// with an offset unique to that call and increasing through the flow in
// statement order.
// The line label of a failure is found from the offset by the table of
// labelled groups that the flow registers (set_line_labels): the last group
// whose first statement lies strictly before the location; none when no group
// does.  The code segment is one constant for the whole run, so reports are
// the same from run to run.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace splarn {

constexpr std::uint16_t code_segment = 0x1F4A;

struct LineLabel {
  std::uint16_t first_offset;  // offset of the group's first statement
  std::uint32_t label;         // 50, 75, ... 26624
};

struct Location {
  std::uint16_t offset = 0;
};

// The location of the call in progress is part of the process state
// (process.location): the flow writes it through record_call_site
// (process.hpp, included below), the error handler reads it.

void set_line_labels(std::span<const LineLabel> labels);
// The label of the group holding `offset`, if any.
std::optional<std::uint32_t> line_label_of(std::uint16_t offset);

}  // namespace splarn

// After the types above, which the process state holds.
#include "runtime/process.hpp"
