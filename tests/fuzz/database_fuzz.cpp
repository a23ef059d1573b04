// database_fuzz.cpp -- opens arbitrary bytes as a database file pair and
// reads everything in it.
//
// An input is one byte string: a 32-bit little-endian length n, then n
// bytes of the index file, then the data file (n is cut to what follows).
// The seeds (corpus/database) are small databases of the grammar in
// database_seeds/tiny.xml, sound and damaged, packed this way by
// database_seeds/make_seeds.sh.
//
// A scratch directory and one handle are set up on the first call and
// kept for the process.  Each input is written as gram.idx and gram.dat,
// opened, listed (features, partitions, sections with their strings and
// segments, start sections, the stored lists of every partition), looked
// up, checked, and closed.  Every call must return, with a result or a
// clean failure.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dravi/dravi.h"
#include "fuzz_scratch.h"
#include "support/drop_results.h"

namespace {

std::string stem;

bool setUp() {
  if (!makeScratch("dravi-dbfuzz")) return false;
  stem = scratchDir + "/gram";
  atexit(tearDown);
  Dravi_SetDebugProc(fuzzHandle, nullptr, ignoreMessage);
  for (const char *module : {"Database", "Morphosyntax", "Loader", "Transducer"})
    Dravi_SetDebugLevel(fuzzHandle, module, "Debug");
  return true;
}

void readEverything() {
  Dravi_Free(Dravi_GetFeatureList(fuzzHandle));
  char **partitions = Dravi_GetPartitionList(fuzzHandle);
  for (char **p = partitions; p != nullptr && *p != nullptr; p++)
    dropVector(Dravi_FindLists(fuzzHandle, *p, "*", "*", 4));
  Dravi_Free(partitions);
  dropVector(Dravi_FindLists(fuzzHandle, "templates", "*", "*", 4));
  char **sections = Dravi_GetSectionNames(fuzzHandle);
  for (char **s = sections; s != nullptr && *s != nullptr; s++) {
    Dravi_Free(Dravi_GetSectionStrings(fuzzHandle, *s));
    Dravi_GetSegments(fuzzHandle, *s, nullptr, dropSegment);
  }
  Dravi_Free(sections);
  Dravi_Free(Dravi_GetStartSections(fuzzHandle));
  TextInput text{"Dogs sees cats. dog cat.  x", 0};
  Dravi_Lookup(fuzzHandle, &text, readTextInput, dropCut, 0);
  Dravi_Free(Dravi_CheckDatabase(fuzzHandle, 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool ready = setUp();
  if (!ready || size < 4) return 0;
  uint32_t indexLength = 0;
  for (int i = 0; i < 4; i++) indexLength |= static_cast<uint32_t>(data[i]) << (8 * i);
  size_t index = indexLength < size - 4 ? indexLength : size - 4;
  if (!writeFile(stem + ".idx", data + 4, index) ||
      !writeFile(stem + ".dat", data + 4 + index, size - 4 - index))
    return 0;
  if (Dravi_Open(fuzzHandle, stem.c_str(), "r") != 1) return 0;
  readEverything();
  Dravi_Close(fuzzHandle);
  return 0;
}
