// The line editor's step without a screen: from an entry and keys to the
// entry after them and the draws that show the difference, relative to the
// cursor (cells back, glyphs written, the bell, the key line, Enter's
// finish, the break).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/line_editor.hpp"
#include "host/keys.hpp"

namespace splarn::editor {
namespace {

namespace k = host::keys;
using host::Key;
using K = Draw::Kind;

Key ch(char c) { return host::make_key(0, std::uint8_t(c)); }

std::vector<Key> typed(const std::string& s) {
  std::vector<Key> v;
  for (char c : s) v.push_back(ch(c));
  return v;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Draw back(std::size_t n) { return {K::back, n, {}}; }
Draw glyphs(const std::string& s) { return {K::glyphs, 0, s}; }
Draw bell() { return {K::bell, 0, {}}; }

Entry at(const std::string& text, std::size_t position, bool insert = false) {
  Entry e;
  e.text = text;
  e.position = position;
  e.insert = insert;
  return e;
}

struct Keyed {
  Entry entry;
  std::vector<Draw> draws;
  bool done = false;
};

// The keys one by one, each a step; then, as before a wait, the pending
// group put into the text.
Keyed run(Entry e, const std::vector<Key>& keys, bool whole_line = false) {
  Keyed r;
  for (Key key : keys) {
    Step s = step(std::move(e), classify_key(key), whole_line);
    e = std::move(s.entry);
    r.draws.insert(r.draws.end(), s.draws.begin(), s.draws.end());
    if (s.done) {
      r.done = true;
      break;
    }
  }
  if (!r.done) {
    Step s = apply_pending(std::move(e));
    e = std::move(s.entry);
    r.draws.insert(r.draws.end(), s.draws.begin(), s.draws.end());
  }
  r.entry = std::move(e);
  return r;
}

std::string shown(const std::vector<Draw>& draws) {
  std::string s;
  for (const Draw& d : draws) s += "[" + std::to_string(int(d.kind)) + " " + std::to_string(d.cells) + " " + d.bytes + "]";
  return s;
}

TEST(LineEditorStep, EditsAndTheirDraws) {
  struct Case {
    const char* name;
    Entry start;
    std::vector<Key> keys;
    std::string text;
    std::size_t position;
    bool insert;
    std::vector<Draw> draws;
  };
  const std::string ten = "0123456789";
  const Case cases[] = {
      {"typed bytes wait as one group", at("", 0), typed("abc"), "abc", 3, false, {glyphs("abc")}},
      {"overwrite inside the text", at("abcd", 1), typed("X"), "aXcd", 2, false, {glyphs("Xcd"), back(2)}},
      {"insert inside the text", at("abcd", 1, true), typed("X"), "aXbcd", 2, true, {glyphs("Xbcd"), back(3)}},
      {"overwrite past the end lengthens", at("ab", 1), typed("XYZ"), "aXYZ", 4, false, {glyphs("XYZ")}},
      {"backspace closes the gap", at("abcd", 2), {k::backspace}, "acd", 1, false, {back(1), glyphs("cd "), back(3)}},
      {"backspace at the start deletes under the cursor", at("ab", 0), {k::backspace}, "b", 0, false,
       {glyphs("b "), back(2)}},
      {"backspace on an empty text does nothing", at("", 0), {k::backspace}, "", 0, false, {}},
      {"del under the cursor", at("abcd", 1), {k::del}, "acd", 1, false, {glyphs("cd "), back(3)}},
      {"del at the end does nothing", at("ab", 2), {k::del}, "ab", 2, false, {}},
      {"Ctrl+End cuts the rest", at("abcd", 1), {k::ctrl_end}, "a", 1, false, {glyphs("   "), back(3)}},
      {"Esc erases the whole text", at("abc", 2), {k::esc}, "", 0, false, {back(2), glyphs("   "), back(3)}},
      {"left, home and end move only", at("abcd", 2), {k::left, k::home, k::end}, "abcd", 4, false,
       {back(1), back(1), glyphs("abcd")}},
      {"left at the start stays", at("ab", 0), {k::left}, "ab", 0, false, {}},
      {"right inside moves over a byte", at("ab", 0), {k::right}, "ab", 1, false, {glyphs("a")}},
      {"right at the end adds a blank", at("ab", 2), {k::right}, "ab ", 3, false, {glyphs(" ")}},
      {"tab to the next multiple of eight", at("abc", 3), {k::tab}, "abc     ", 8, false, {glyphs("     ")}},
      {"word left over blanks and a word", at("one two  ", 9), {k::ctrl_left}, "one two  ", 4, false, {back(5)}},
      {"word right over a word and blanks", at("one two", 0), {k::ctrl_right}, "one two", 4, false,
       {glyphs("one ")}},
      {"Ins switches insert mode", at("ab", 1), {k::ins}, "ab", 1, true, {}},
      {"a moving key ends insert mode", at("ab", 1, true), {k::home}, "ab", 0, false, {back(1)}},
      {"Del keeps insert mode", at("abc", 1, true), {k::del}, "ac", 1, true, {glyphs("c "), back(2)}},
      {"the bell codes ring", at("a", 1), {ch('\x07'), k::ctrl_home, k::ctrl_page_down}, "a", 1, false,
       {bell(), bell(), bell()}},
      {"function keys do nothing", at("a", 1), {k::f(1), k::f(12)}, "a", 1, false, {}},
      {"a seventeenth byte puts the first sixteen in", at("", 0), typed(ten + "abcdefg"), ten + "abcdefg", 17,
       false, {glyphs(ten + "abcdef"), glyphs("g")}},
      {"a group past 255 bytes is refused whole", at(std::string(250, 'x'), 250), typed("abcdef"),
       std::string(250, 'x'), 250, false, {bell()}},
      {"a group that reaches 255 bytes is taken", at(std::string(250, 'x'), 250), typed("abcde"),
       std::string(250, 'x') + "abcde", 255, false, {glyphs("abcde")}},
      {"overwrite within 255 bytes is taken", at(std::string(255, 'x'), 0), typed("ab"),
       "ab" + std::string(253, 'x'), 2, false, {glyphs("ab" + std::string(253, 'x')), back(253)}},
      {"right at 255 bytes rings", at(std::string(255, 'x'), 255), {k::right}, std::string(255, 'x'), 255, false,
       {bell()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Keyed r = run(c.start, c.keys);
    EXPECT_EQ(r.entry.text, c.text);
    EXPECT_EQ(r.entry.position, c.position);
    EXPECT_EQ(r.entry.insert, c.insert);
    EXPECT_EQ(r.entry.pending_count, 0u);
    EXPECT_EQ(r.draws, c.draws) << shown(r.draws);
    EXPECT_FALSE(r.done);
  }
}

// A beep key and an editing key put the pending group in before they act.
TEST(LineEditorStep, PendingBytesGoInBeforeTheNextKeyActs) {
  Keyed r = run(at("", 0), typed("ab") + std::vector<Key>{k::shift_tab});
  EXPECT_EQ(r.entry.text, "ab");
  EXPECT_EQ(r.draws, (std::vector<Draw>{glyphs("ab"), bell()})) << shown(r.draws);
  r = run(at("", 0), typed("ab") + std::vector<Key>{k::home});
  EXPECT_EQ(r.entry.position, 0u);
  EXPECT_EQ(r.draws, (std::vector<Draw>{glyphs("ab"), back(2)})) << shown(r.draws);
  // Refused, the group leaves the text as it was; the key still acts.
  r = run(at(std::string(254, 'x'), 254), typed("ab") + std::vector<Key>{k::home});
  EXPECT_EQ(r.entry.text, std::string(254, 'x'));
  EXPECT_EQ(r.draws, (std::vector<Draw>{bell(), back(254)})) << shown(r.draws);
}

TEST(LineEditorStep, EnterBreakAndTheKeyLine) {
  // Enter: the rest written again from the position, or the whole text when
  // it goes to the printer or a redirected output too; the step is the last.
  Keyed r = run(at("abcd", 1), {k::enter, ch('z')});
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.entry.text, "abcd");
  EXPECT_EQ(r.draws, (std::vector<Draw>{{K::finish, 0, "bcd"}})) << shown(r.draws);
  r = run(at("abcd", 1), {k::enter}, true);
  EXPECT_EQ(r.draws, (std::vector<Draw>{{K::finish, 1, "abcd"}})) << shown(r.draws);
  // Pending bytes are in the finished line.
  r = run(at("", 0), typed("ab") + std::vector<Key>{k::enter});
  EXPECT_EQ(r.entry.text, "ab");
  EXPECT_EQ(r.draws, (std::vector<Draw>{glyphs("ab"), {K::finish, 0, ""}})) << shown(r.draws);
  // Ctrl+C typed: the cursor to the end of the text, then the break.
  r = run(at("abcd", 1), {k::ctrl_c});
  EXPECT_EQ(r.draws, (std::vector<Draw>{glyphs("bcd"), {K::brk, 0, ""}})) << shown(r.draws);
  // Ctrl+T switches the key-label line, and nothing else.
  r = run(at("ab", 1), {k::ctrl_letter('T')});
  EXPECT_EQ(r.entry.text, "ab");
  EXPECT_EQ(r.draws, (std::vector<Draw>{{K::key_line, 0, ""}})) << shown(r.draws);
}

}  // namespace
}  // namespace splarn::editor
