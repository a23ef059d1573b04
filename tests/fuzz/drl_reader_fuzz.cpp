// drl_reader_fuzz.cpp -- feeds arbitrary bytes to the DRL text reader.
//
// One handle with a small database of declared features (string, integer,
// symbol with bound values, "ch", "lt", "rt", kind none) in a scratch
// directory is set up on the first call and kept for the process.  Each
// input is read as NUL-terminated text (bytes after a NUL are not seen);
// a list that reads is written back as compact text and released.  The
// debug channel and the trace log are on, so their formatting runs too
// (the trace goes to /dev/null).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/handle.h"
#include "base/trace.h"
#include "dravi/dravi.h"
#include "drl/drl_writer.h"
#include "drl/term.h"
#include "fuzz_scratch.h"
#include "loader/drl_reader.h"
#include "treebase/features.h"

namespace {


bool setUp() {
  if (!makeScratch("dravi-fuzz")) return false;
  std::string stem = scratchDir + "/gram";
  bool opened = Dravi_Open(fuzzHandle, stem.c_str(), "w") == 1;
  atexit(tearDown);  // after the open (fuzz_scratch.h)
  if (!opened) return false;
  Dravi_SetDebugProc(fuzzHandle, nullptr, ignoreMessage);
  Dravi_SetDebugLevel(fuzzHandle, "Loader", "Error");
  const struct {
    const char *name;
    int type;
  } features[] = {{"A", 1}, {"B", 1}, {"F", 1},   {"lex", 0}, {"K", 19},
                  {"S", 20}, {"sl", 28}, {"ch", 10}, {"lt", 17}, {"rt", 18},
                  {"neg", 24}, {"tc", 40}};
  for (const auto &f : features) dbfs_setFeatureType(fuzzHandle, f.name, f.type);
  dbfs_addValue(fuzzHandle, "F", "f1", 0);
  dbfs_addValue(fuzzHandle, "F", "f2", 0);
  dbfs_addValue(fuzzHandle, "S", "ja", 1);
  dbfs_addValue(fuzzHandle, "S", "links", 3);
  setenv("DRAVI_LOGFILE", "/dev/null", 1);
  traceEnable();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool ready = setUp();
  if (!ready) return 0;
  std::string text(reinterpret_cast<const char *>(data), size);
  Term *list = drlRead(fuzzHandle, text.c_str(), "fuzz.drl", 1, kModLoader);
  if (list != nullptr) {
    std::string written = drlCompactText(list);
    (void)written;
    Lst_freeList(list);
  }
  return 0;
}
