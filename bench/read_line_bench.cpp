// Reading a large CRLF document line by line, as the cut's counting pass
// does (at_end, select_input, read_line per line), on 1 million and 10
// million lines of 58 characters (60 and 600 MB, generated in /tmp).  The
// peer, timed on the same file in the same run, is `wc -l`, which only
// counts LF bytes; the counter x_wc_l is the reader's time over its time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "files/channel.hpp"
#include "files/read.hpp"
#include "host/drives.hpp"
#include "host/host_state.hpp"

namespace {

std::string bench_dir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/splarn-read-bench-XXXXXX";
    std::string d = ::mkdtemp(tmpl);
    std::atexit([] { std::filesystem::remove_all(bench_dir()); });
    return d;
  }();
  return dir;
}

// L<n/1000>K.TXT on drive C: n lines of words, each ended by CR LF.
std::string document(long lines) {
  static std::map<long, std::string> made;
  auto it = made.find(lines);
  if (it != made.end()) return it->second;
  std::string name = "L" + std::to_string(lines / 1000) + "K.TXT";  // an 8.3 name
  std::ofstream f(bench_dir() + "/" + name, std::ios::binary);
  static const char* words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  std::mt19937 rng(7);
  std::string chunk;
  for (long i = 0; i < lines; ++i) {
    std::string line;
    while (line.size() < 58) {
      line += words[rng() % 12];
      line += ' ';
    }
    line.resize(58);
    chunk += line;
    chunk += "\r\n";
    if (chunk.size() > (1 << 20)) {
      f << chunk;
      chunk.clear();
    }
  }
  f << chunk;
  return made[lines] = name;
}

double wc_seconds(const std::string& name) {
  std::string cmd = "wc -l < '" + bench_dir() + "/" + name + "' > /dev/null";
  auto t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void use_bench_drive() {
  splarn::host::state.drives = {};
  splarn::host::state.drives.roots['C'] = bench_dir();
  splarn::host::state.drives.current_dir['C'].assign(1, '\\');  // assign: GCC 12 warns wrongly (-Wrestrict) on = "\\"
  splarn::host::state.drives.current_drive = 'C';
}

void read_lines(benchmark::State& state) {
  const long lines = state.range(0);
  const std::string name = document(lines);
  use_bench_drive();
  double ours = 0, wc = 0;
  long got = 0;
  std::uintmax_t bytes = std::filesystem::file_size(bench_dir() + "/" + name);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    splarn::open_channel(name, 2, splarn::OpenMode::input);
    splarn::ByteString line;
    got = 0;
    while (splarn::at_end(2) == 0) {
      splarn::select_input(2);
      splarn::read_line(line);
      ++got;
    }
    splarn::close_channels({2});
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(t);
    ours += t;
    wc += wc_seconds(name);
  }
  if (got != lines) state.SkipWithError("wrong line count");
  state.SetBytesProcessed(std::int64_t(bytes) * state.iterations());
  state.counters["ns_per_line"] = ours * 1e9 / double(lines) / double(state.iterations());
  state.counters["x_wc_l"] = ours / wc;
}
BENCHMARK(read_lines)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
