// debug.cpp -- the debug channel: module and level names, delivery.
#include "base/debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/trace.h"

namespace {

// Indexed by module code, so the order must match the codes.
const char *const kModuleNames[kDebugModuleCount] = {
    "Database", "Morphosyntax", "Loader", "Transducer"};

// The position is the level's value and sets the filter: a module at 2, "Warning", passes errors
// (1) and warnings (2) but not trace messages (3).
const char *const kLevelNames[kDebugLevelCount] = {
    "None", "Error", "Warning", "Trace", "Debug"};

// Longest delivered message, in characters.
constexpr int kMessageLimit = 1023;

}  // namespace

const char *debugModuleName(int modCode) {
  if (modCode < 0 || modCode >= kDebugModuleCount) return "(?)";
  return kModuleNames[modCode];
}

const char *debugLevelName(int level) {
  if (level < 0 || level >= kDebugLevelCount) return "(?)";
  return kLevelNames[level];
}

int debugMessage(DraviHandle handle, int modCode, int level,
                 const char *format, ...) {
  if (handle == nullptr || handle->debugProc == nullptr) return 0;
  // Must come before the level test, which uses the code as an index.
  if (modCode < 0 || modCode >= kDebugModuleCount) return 0;
  if (handle->debugLevel[modCode] < level) return 0;
  char text[kMessageLimit + 1];
  va_list args;
  va_start(args, format);
  // Cuts longer text and always ends it with a null. The buffer is on the stack, so the receiver
  // must copy what it wants to keep.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  handle->debugProc(handle->debugData, modCode, level, text);
  return 1;
}

// Clearing both fields makes later messages return 0 and a repeated call harmless.
void releaseDebugChannel(DraviHandle handle) {
  free(handle->debugData);
  handle->debugData = nullptr;
  handle->debugProc = nullptr;
}
