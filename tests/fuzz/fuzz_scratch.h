// fuzz_scratch.h -- what every fuzz target keeps for its process: one
// handle and a scratch directory, both gone when the process ends.
#ifndef DRAVI_TESTS_FUZZ_FUZZ_SCRATCH_H
#define DRAVI_TESTS_FUZZ_FUZZ_SCRATCH_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dravi/dravi.h"

inline DraviHandle fuzzHandle = nullptr;
inline std::string scratchDir;

// A debug function that drops every message: the channel's formatting
// still runs, the output does not.
inline int ignoreMessage(void *, const char *, const char *, const char *) { return 0; }

// Releases the handle and removes the scratch directory; for atexit.  A
// target that opens a database while it sets up registers it after that
// open: process-wide records of the storage layer may come into being
// there, and exit handlers run in reverse order, so the handle is closed
// while they still exist.
inline void tearDown() {
  Dravi_Exit(fuzzHandle);
  fuzzHandle = nullptr;
  std::error_code ignored;
  if (!scratchDir.empty()) std::filesystem::remove_all(scratchDir, ignored);
}

// Makes the scratch directory (named after prefix) and the handle.
inline bool makeScratch(const char *prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return false;
  scratchDir = pattern;
  fuzzHandle = Dravi_Init();
  return fuzzHandle != nullptr;
}

inline bool writeFile(const std::string &path, const void *data, size_t size) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

#endif  // DRAVI_TESTS_FUZZ_FUZZ_SCRATCH_H
