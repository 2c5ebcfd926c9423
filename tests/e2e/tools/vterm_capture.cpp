// Runs a command on a pseudo-terminal of 80x25 cells, feeds its output to
// libvterm (a terminal emulator independent of tmux), plays a small key
// script, and writes the screen libvterm rebuilt when the command ended, in
// the canonical cell form that screen_canon.py makes of a tmux capture.
//
//   vterm_capture [--charset SET] OUT SCRIPT -- COMMAND [ARGS...]
//
// With --charset, the terminal speaks the single-byte set SET (ISO-8859-1,
// ANSI_X3.4-1968, ...) instead of UTF-8: every byte the command writes is
// taken as a character of SET (a byte SET does not have shows as U+FFFD),
// as a terminal set up for it would.  Keys are sent as they are written.
//
// SCRIPT lines: "wait <text>" waits (up to 20 s) until the screen shows
// <text>; "quiet <ms>" waits (up to 20 s) until no output has come for <ms>
// milliseconds since the step began; "snap <file>" writes the screen as it is now to <file>;
// "send <bytes>" types bytes (\r \n \e \t \xHH escapes); "sleep <ms>".
// "-" for no script.  A wait that times out writes the screen to OUT and
// ends with status 3.  Every byte the command wrote is kept in OUT.raw, so
// that a test can see which sequences reached the emulator.
//
// Canonical form, one line per row: the 80 characters as UTF-8, a tab, then
// for each cell three characters: foreground (PC colour 0-f), background
// (0-f) and blink (0/1).  The 16 terminal colours map to the PC colours in
// the usual way and the other indexed ones to the nearest PC colour; a 24-bit
// colour must be exactly one of the PC palette, any other shows as "x".  The
// default colours count as 7 on 0.
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int rows = 25, cols = 80;
constexpr int not_pc = 16;  // a 24-bit colour outside the PC palette

const unsigned char pc_palette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
// ANSI colour order (black red green yellow blue magenta cyan white) to PC.
const int ansi_to_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int nearest_pc(int r, int g, int b) {
  int best = 0;
  long best_d = -1;
  for (int i = 0; i < 16; ++i) {
    long dr = r - pc_palette[i][0], dg = g - pc_palette[i][1], db = b - pc_palette[i][2];
    long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) { best_d = d; best = i; }
  }
  return best;
}

int pc_colour(VTermScreen* screen, VTermColor c, bool fg) {
  if (fg && VTERM_COLOR_IS_DEFAULT_FG(&c)) return 7;
  if (!fg && VTERM_COLOR_IS_DEFAULT_BG(&c)) return 0;
  if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) {
    int i = c.indexed.idx;
    return ansi_to_pc[i & 7] + (i >= 8 ? 8 : 0);
  }
  if (VTERM_COLOR_IS_RGB(&c)) {
    for (int i = 0; i < 16; ++i)
      if (c.rgb.red == pc_palette[i][0] && c.rgb.green == pc_palette[i][1] && c.rgb.blue == pc_palette[i][2])
        return i;
    return not_pc;
  }
  vterm_screen_convert_color_to_rgb(screen, &c);
  return nearest_pc(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// The length of `s` without a UTF-8 sequence that is cut off at its end.
std::size_t whole_utf8_prefix(const std::string& s) {
  for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    const auto b = static_cast<unsigned char>(s[s.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return need > back ? s.size() - back : s.size();
  }
  return s.size();
}

void put_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) out += char(cp);
  else if (cp < 0x800) { out += char(0xC0 | (cp >> 6)); out += char(0x80 | (cp & 0x3F)); }
  else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18)); out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
  }
}

std::string row_text(VTermScreen* screen, int row) {
  std::string s;
  for (int c = 0; c < cols; ++c) {
    VTermScreenCell cell;
    VTermPos pos{row, c};
    vterm_screen_get_cell(screen, pos, &cell);
    uint32_t ch = cell.chars[0];
    put_utf8(s, ch == 0 ? ' ' : ch);
  }
  return s;
}

std::string canonical(VTermScreen* screen) {
  std::string out;
  const char* hex = "0123456789abcdefx";
  for (int r = 0; r < rows; ++r) {
    out += row_text(screen, r);
    out += '\t';
    for (int c = 0; c < cols; ++c) {
      VTermScreenCell cell;
      VTermPos pos{r, c};
      vterm_screen_get_cell(screen, pos, &cell);
      VTermColor fgc = cell.fg, bgc = cell.bg;
      if (cell.attrs.reverse) std::swap(fgc, bgc);
      int fg = pc_colour(screen, fgc, !cell.attrs.reverse);
      int bg = pc_colour(screen, bgc, cell.attrs.reverse);
      out += hex[fg];
      out += hex[bg];
      out += cell.attrs.blink ? '1' : '0';
    }
    out += '\n';
  }
  return out;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) { out += s[i]; continue; }
    char n = s[++i];
    switch (n) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'e': out += '\x1b'; break;
      case '\\': out += '\\'; break;
      case 'x':
        if (i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
          out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          out += n;
        }
        break;
      default: out += n;
    }
  }
  return out;
}

void output_cb(const char* s, size_t len, void* user) {
  int fd = *static_cast<int*>(user);
  while (len > 0) {
    ssize_t n = write(fd, s, len);
    if (n <= 0) return;
    s += n; len -= size_t(n);
  }
}

}  // namespace

// The UTF-8 form of each byte of a single-byte set.
std::vector<std::string> set_to_utf8(const char* set) {
  std::vector<std::string> table(256);
  iconv_t cd = iconv_open("UTF-8", set);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::perror("iconv_open");
    std::exit(2);
  }
  for (int b = 0; b < 256; ++b) {
    char in = char(b), out[8];
    char* ip = &in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || il != 0) table[b] = "\xEF\xBF\xBD";
    else table[b].assign(out, sizeof out - ol);
  }
  iconv_close(cd);
  return table;
}

int main(int argc, char** argv) {
  std::vector<std::string> from_set;
  if (argc > 2 && std::string(argv[1]) == "--charset") {
    from_set = set_to_utf8(argv[2]);
    argv += 2;
    argc -= 2;
  }
  if (argc < 5 || std::string(argv[3]) != "--") {
    std::fprintf(stderr, "usage: vterm_capture [--charset SET] OUT SCRIPT -- COMMAND [ARGS...]\n");
    return 2;
  }
  std::vector<std::string> script;
  if (std::string(argv[2]) != "-") {
    std::ifstream in(argv[2]);
    for (std::string line; std::getline(in, line);) if (!line.empty()) script.push_back(line);
  }

  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) || unlockpt(master)) { perror("pty"); return 2; }
  std::string slave_name = ptsname(master);
  struct winsize ws{};
  ws.ws_row = rows; ws.ws_col = cols;
  ioctl(master, TIOCSWINSZ, &ws);

  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int slave = open(slave_name.c_str(), O_RDWR);
    if (slave < 0) _exit(127);
    ioctl(slave, TIOCSCTTY, 0);
    ioctl(slave, TIOCSWINSZ, &ws);
    dup2(slave, 0); dup2(slave, 1); dup2(slave, 2);
    if (slave > 2) close(slave);
    close(master);
    execvp(argv[4], argv + 4);
    _exit(127);
  }

  VTerm* vt = vterm_new(rows, cols);
  vterm_set_utf8(vt, 1);
  vterm_output_set_callback(vt, output_cb, &master);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);

  auto contains = [&](const std::string& text) {
    for (int r = 0; r < rows; ++r)
      if (row_text(screen, r).find(text) != std::string::npos) return true;
    return false;
  };

  std::string raw;
  std::string held;  // bytes read but not yet given to the terminal
  auto write_screen = [&](const char* path) {
    vterm_screen_flush_damage(screen);
    std::ofstream(path) << canonical(screen);
    std::ofstream(std::string(argv[1]) + ".raw", std::ios::binary) << raw;
  };

  size_t step = 0;
  auto step_started = std::chrono::steady_clock::now();
  auto last_output = step_started;
  const auto limit = std::chrono::seconds(20);
  bool child_done = false;
  int status = 0;
  for (;;) {
    // Script steps that can run now.
    while (step < script.size()) {
      const std::string& line = script[step];
      auto elapsed = std::chrono::steady_clock::now() - step_started;
      if (line.rfind("wait ", 0) == 0) {
        if (!contains(line.substr(5))) {
          if (elapsed > limit) {
            std::fprintf(stderr, "vterm_capture: timed out waiting for '%s'\n", line.c_str() + 5);
            write_screen(argv[1]);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return 3;
          }
          break;
        }
      } else if (line.rfind("quiet ", 0) == 0) {
        // Quiet since this step began: output that a key sent just before
        // asks for may still be on its way.
        auto still = std::chrono::steady_clock::now() - std::max(last_output, step_started);
        if (still < std::chrono::milliseconds(std::stoi(line.substr(6)))) {
          if (elapsed > limit) {
            std::fprintf(stderr, "vterm_capture: the output did not stop\n");
            write_screen(argv[1]);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return 3;
          }
          break;
        }
      } else if (line.rfind("snap ", 0) == 0) {
        write_screen(line.c_str() + 5);
      } else if (line.rfind("send ", 0) == 0) {
        std::string bytes = unescape(line.substr(5));
        output_cb(bytes.data(), bytes.size(), &master);
      } else if (line.rfind("sleep ", 0) == 0) {
        if (elapsed < std::chrono::milliseconds(std::stoi(line.substr(6)))) break;
      }
      ++step;
      step_started = std::chrono::steady_clock::now();
    }
    struct pollfd p{master, POLLIN, 0};
    int r = poll(&p, 1, 20);
    if (r > 0) {
      char buf[65536];
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        // A read can end inside a character's UTF-8 bytes; this libvterm
        // decodes each write on its own, so the tail waits for the rest.
        if (from_set.empty()) {
          held.append(buf, size_t(n));
        } else {
          for (ssize_t i = 0; i < n; ++i) held += from_set[static_cast<unsigned char>(buf[i])];
        }
        const std::size_t whole = whole_utf8_prefix(held);
        vterm_input_write(vt, held.data(), whole);
        held.erase(0, whole);
        raw.append(buf, size_t(n));
        last_output = std::chrono::steady_clock::now();
        continue;
      }
      if (child_done || n < 0) break;
    }
    if (!child_done && waitpid(pid, &status, WNOHANG) == pid) child_done = true;
    if (child_done && r == 0) break;
  }
  if (!child_done) waitpid(pid, &status, 0);
  write_screen(argv[1]);
  vterm_free(vt);
  if (step < script.size()) {
    std::fprintf(stderr, "vterm_capture: the command ended before the script step '%s'\n",
                 script[step].c_str());
    return 4;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
