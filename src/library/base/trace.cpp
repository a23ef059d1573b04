// trace.cpp -- the process-wide trace log (see trace.h).
#include "base/trace.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

std::atomic<bool> traceOn{false};

namespace {

// The log file is opened, written and closed under this lock; threads
// that trace at once write whole calls, one after the other.
std::mutex &traceMutex() {
  static std::mutex mutex;  // constant-initialised, trivially destroyed
  return mutex;
}

FILE *traceFile = nullptr;  // under traceMutex

// Set once DRAVI_TRACE has been read, after traceOn has its value.
std::atomic<bool> environmentRead{false};

// The file name pattern used when DRAVI_LOGFILE is not set.
constexpr const char kDefaultPattern[] = "dravi_%Y%m%d-%H%M%S.log";

// Expands a strftime pattern with the time tm.  Returns "" when the
// expansion is empty or does not fit a path.
std::string expandPattern(const std::string &pattern, const struct tm &tm) {
  char buffer[PATH_MAX];
  size_t n = strftime(buffer, sizeof buffer, pattern.c_str(), &tm);
  return std::string(buffer, n);
}

// Opens the log as described in trace.h and writes its header.  Leaves
// traceFile null on failure.
void openTraceFile() {
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  char date[16], clock[16];
  strftime(date, sizeof date, "%m/%d/%y", &tm);
  strftime(clock, sizeof clock, "%H:%M:%S", &tm);

  const char *env = getenv("DRAVI_LOGFILE");
  std::string name;
  const char *mode;
  if (env != nullptr) {
    name = expandPattern(env, tm);
    mode = "a";
  } else {
    // The directory is not part of the pattern: a '%' in $TMPDIR must not
    // be taken as a conversion.
    std::string file = expandPattern(kDefaultPattern, tm);
    if (!file.empty()) {
      const char *dir = getenv("TMPDIR");
      name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp");
      if (name.back() != '/') name += '/';
      name += file;
    }
    mode = "w";
  }
  if (name.empty()) return;
  traceFile = fopen(name.c_str(), mode);
  if (traceFile == nullptr) return;
  fprintf(traceFile, "\n****\n* Log started at %s %s\n****\n", date, clock);
  fflush(traceFile);
}

}  // namespace

void traceEnable() { traceOn = true; }

void traceReadEnvironment() {
  if (environmentRead) return;
  std::lock_guard<std::mutex> lock(traceMutex());
  if (environmentRead) return;
  const char *value = getenv("DRAVI_TRACE");
  if (value != nullptr && *value != '\0' && strcmp(value, "0") != 0)
    traceOn = true;
  environmentRead = true;
}

int traceWriteV(const char *format, va_list args) {
  if (!traceOn) {
    if (!environmentRead) traceReadEnvironment();
    if (!traceOn) return 0;
  }
  std::lock_guard<std::mutex> lock(traceMutex());
  if (traceFile == nullptr) {
    openTraceFile();
    if (traceFile == nullptr) return 0;
  }
  int n = vfprintf(traceFile, format, args);
  fflush(traceFile);
  return n < 0 ? 0 : n;
}

int traceWrite(const char *format, ...) {
  if (environmentRead && !traceOn) return 0;
  va_list args;
  va_start(args, format);
  int n = traceWriteV(format, args);
  va_end(args);
  return n;
}

void TEST_traceReset() {
  std::lock_guard<std::mutex> lock(traceMutex());
  if (traceFile != nullptr) fclose(traceFile);
  traceFile = nullptr;
  traceOn = false;
  environmentRead = false;
}
