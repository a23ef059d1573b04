// xml_loader_fuzz.cpp -- feeds arbitrary bytes to Dravi_Load as a resource
// file.
//
// A scratch directory and one handle are set up on the first call and kept
// for the process.  The database is created anew every kRunsPerDatabase
// inputs, so that it does not grow without bound, and each new one gets
// the declarations below first, so that the forms, templates and subset
// trees of an input have features to read with (the names are those of
// the sample grammar in grammars/, whose files are part of the seed
// corpus).  Each input is written to a file and loaded; afterwards the
// sections are listed and walked, so that whatever the load stored is read
// back too.  The debug channel is on at its most verbose level for every
// module and the trace log goes to /dev/null, so their formatting runs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/trace.h"
#include "dravi/dravi.h"
#include "fuzz_scratch.h"

namespace {

constexpr int kRunsPerDatabase = 500;

const char kDeclarations[] = R"(<?xml version="1.0"?>
<features>
  <catdef><lx><name>lemma</name></lx></catdef>
  <catdef><mc><name>class</name><val>noun</val><val>verb</val><val>adj</val>
    <val>det</val><val>pron</val><val>punct</val></mc></catdef>
  <catdef><cs><name>initial</name><val>upper</val><val>lower</val></cs></catdef>
  <catdef><yy><name>unknown</name></yy></catdef>
  <catdef><tp><name>tpl</name></tp></catdef>
  <catdef><ch><name>chars</name></ch></catdef>
  <catdef><rd><name>num</name><val>sg</val><val>pl</val></rd></catdef>
  <catdef><rd><name>stem</name><val>plain</val><val>sib</val></rd></catdef>
  <catdef><lt><name>toleft</name></lt></catdef>
  <catdef><sc><name>seq</name></sc></catdef>
  <catdef><sl><name>slot</name><val kind="left">left</val>
    <val kind="complement">compl</val></sl></catdef>
  <catdef><cp><name>compl</name></cp></catdef>
  <partition><name>rules</name><index location="TrbHead">lemma</index></partition>
</features>
)";

std::string inputPath;
int runs = 0;

// Creates (or truncates) the database and declares the features.  The
// old database is closed first: its last flush must not land in the new
// files.
bool freshDatabase() {
  std::string stem = scratchDir + "/gram";
  Dravi_Close(fuzzHandle);
  if (Dravi_Open(fuzzHandle, stem.c_str(), "w") != 1) return false;
  std::string declarations = scratchDir + "/declarations.xml";
  return writeFile(declarations, kDeclarations, sizeof kDeclarations - 1) &&
         Dravi_Load(fuzzHandle, declarations.c_str()) == 1;
}

bool setUp() {
  if (!makeScratch("dravi-xmlfuzz")) return false;
  inputPath = scratchDir + "/input.xml";
  bool opened = freshDatabase();
  atexit(tearDown);  // after the first open (fuzz_scratch.h)
  if (!opened) return false;
  Dravi_SetDebugProc(fuzzHandle, nullptr, ignoreMessage);
  for (const char *module : {"Database", "Morphosyntax", "Loader", "Transducer"})
    Dravi_SetDebugLevel(fuzzHandle, module, "Debug");
  setenv("DRAVI_LOGFILE", "/dev/null", 1);
  traceEnable();
  return true;
}

int dropSegment(void *, DraviObject segment) {
  Dravi_FreeObject(segment);
  return 1;
}

// Lists and walks every section, and lists the features.
void readBack() {
  char **sections = Dravi_GetSectionNames(fuzzHandle);
  for (char **s = sections; s != nullptr && *s != nullptr; s++) {
    Dravi_Free(Dravi_GetSectionStrings(fuzzHandle, *s));
    Dravi_GetSegments(fuzzHandle, *s, nullptr, dropSegment);
  }
  Dravi_Free(sections);
  Dravi_Free(Dravi_GetStartSections(fuzzHandle));
  Dravi_Free(Dravi_GetFeatureList(fuzzHandle));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool ready = setUp();
  if (!ready) return 0;
  if (++runs % kRunsPerDatabase == 0 && !freshDatabase()) abort();
  if (!writeFile(inputPath, data, size)) return 0;
  Dravi_Load(fuzzHandle, inputPath.c_str());
  readBack();
  return 0;
}
