// intern_bench -- the cost of interning a name: a known one (found in
// memory) and a new one (four index changes), and of finding a name that
// is in the index but not yet in memory (after a reopen).
//
// usage: intern_bench [count]   (default 100000 names)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "base/handle.h"
#include "dravi/dravi.h"
#include "dravidb/symbols.h"

namespace {

void report(const char *what, size_t n, double seconds) {
  printf("%-34s %9zu calls %10.1f ns/call %12.0f calls/s\n", what, n, seconds * 1e9 / n,
         n / seconds);
}

}  // namespace

int main(int argc, char **argv) {
  size_t count = argc > 1 ? strtoul(argv[1], nullptr, 10) : 100000;
  if (count == 0) count = 1;
  std::string dir = (std::filesystem::temp_directory_path() / "dravi-intern-bench").string();
  std::filesystem::create_directories(dir);
  std::string stem = dir + "/bench";

  std::vector<std::string> names;
  names.reserve(count);
  for (size_t i = 0; i < count; i++) names.push_back("word" + std::to_string(i * 7919 % count));

  DraviHandle h = Dravi_Init();
  if (Dravi_Open(h, stem.c_str(), "w") != 1) {
    fprintf(stderr, "intern_bench: %s\n", Dravi_ErrorMessage(h));
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  for (const std::string &name : names) sdb_intern(h, name.c_str());
  report("sdb_intern, new name", count, secondsSince(start));

  const size_t rounds = 10;
  start = std::chrono::steady_clock::now();
  for (size_t r = 0; r < rounds; r++)
    for (const std::string &name : names) sdb_intern(h, name.c_str());
  report("sdb_intern, known name", count * rounds, secondsSince(start));

  Dravi_Close(h);
  Dravi_Open(h, stem.c_str(), "r");
  start = std::chrono::steady_clock::now();
  for (const std::string &name : names) sdb_intern(h, name.c_str());
  report("sdb_intern, in index after reopen", count, secondsSince(start));

  start = std::chrono::steady_clock::now();
  for (size_t i = 1; i <= count; i++) sdb_symbolName(h, static_cast<int32_t>(i));
  report("sdb_symbolName, cached", count, secondsSince(start));

  Dravi_Exit(h);
  std::filesystem::remove_all(dir);
  return 0;
}
