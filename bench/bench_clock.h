// bench_clock.h -- what every benchmark measures with: elapsed seconds and
// the process's peak resident memory.
#ifndef DRAVI_BENCH_BENCH_CLOCK_H
#define DRAVI_BENCH_BENCH_CLOCK_H

#include <sys/resource.h>

#include <chrono>

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Peak resident memory of this process so far, in kilobytes.
inline long peakKilobytes() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

#endif  // DRAVI_BENCH_BENCH_CLOCK_H
