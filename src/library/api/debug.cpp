// debug.cpp -- the debug channel and the exported debug-control functions.
#include "api/debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/name_list.h"
#include "api/trace.h"

namespace {

// Indexed by module code, so the order is fixed: findName turns "Loader" into 2, which is also its
// slot in the handle's debugLevel array.
const char *const kModuleNames[kDebugModuleCount] = {
    "Database", "Morphosyntax", "Loader", "Transducer"};

// Ordered from quiet to verbose, because debugMessage compares the positions as numbers.
const char *const kLevelNames[kDebugLevelCount] = {
    "None", "Error", "Warning", "Trace", "Debug"};

// What Dravi_SetDebugProc installs: the caller's data and function.
struct DebugAdapter {
  void *clientData;
  DraviDebugProc proc;
};

// Longest delivered message, in characters.
constexpr int kMessageLimit = 1023;

// Turns the internal callback into the caller's: module and level codes
// become their names.
int apiDebugCb(void *record, int modCode, int level, const char *text) {
  traceWrite("*** draviApi/apiDebugCb\n");
  const DebugAdapter *adapter = static_cast<const DebugAdapter *>(record);
  const char *module = debugModuleName(modCode);
  const char *levelName = debugLevelName(level);
  // Whatever the library or the caller printed so far comes first.
  fflush(stdout);
  return adapter->proc(adapter->clientData, module, levelName, text);
}

// Returns the position of name in table by exact, case-sensitive comparison, or -1 for NULL or an
// unknown name. The position serves directly as module code or level.
int findName(const char *const *table, int count, const char *name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < count; i++)
    if (strcmp(table[i], name) == 0) return i;
  return -1;
}

}  // namespace

const char *debugModuleName(int modCode) {
  // A printable placeholder rather than NULL, so the caller's function can format the name
  // whatever code arrives.
  if (modCode < 0 || modCode >= kDebugModuleCount) return "(?)";
  return kModuleNames[modCode];
}

const char *debugLevelName(int level) {
  if (level < 0 || level >= kDebugLevelCount) return "(?)";
  return kLevelNames[level];
}

// Formats and delivers one message if the channel is on and the module's level admits it; returns
// 1 when delivered, 0 when dropped.
int debugMessage(DraviHandle handle, int modCode, int level,
                 const char *format, ...) {
  if (handle == nullptr || handle->debugProc == nullptr) return 0;
  // Must come before the next test, which uses modCode as an array index.
  if (modCode < 0 || modCode >= kDebugModuleCount) return 0;
  // With a module at "Warning" (2), messages of level 1 and 2 pass and 3 ("Trace") is dropped;
  // "None" (0) drops everything from "Error" up.
  if (handle->debugLevel[modCode] < level) return 0;
  char text[kMessageLimit + 1];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 1023 characters plus the terminating zero.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  handle->debugProc(handle->debugData, modCode, level, text);
  return 1;
}

// Frees only the adapter record; the clientData it points to stays the caller's. Clearing both
// fields makes a second call harmless and lets debugMessage see the channel as off.
void releaseDebugChannel(DraviHandle handle) {
  free(handle->debugData);
  handle->debugData = nullptr;
  handle->debugProc = nullptr;
}

extern "C" {

int Dravi_SetDebugProc(DraviHandle handle, void *clientData,
                       DraviDebugProc proc) {
  traceWrite("*** draviApi/Dravi_SetDebugProc\n");
  if (handle == nullptr) return 0;
  if (proc == nullptr) {
    releaseDebugChannel(handle);
    return 1;
  }
  DebugAdapter *adapter =
      static_cast<DebugAdapter *>(malloc(sizeof(DebugAdapter)));
  if (adapter == nullptr) return 0;
  adapter->clientData = clientData;
  adapter->proc = proc;
  // The old adapter is freed only after the new one is in place, so a failed allocation above
  // leaves the previous channel working.
  void *previous = handle->debugData;
  handle->debugData = adapter;
  handle->debugProc = apiDebugCb;
  free(previous);
  return 1;
}

char **Dravi_GetDebugModuleNames(DraviHandle) {
  return makeNameList(kModuleNames, kDebugModuleCount);
}

char **Dravi_GetDebugLevelNames(DraviHandle) {
  return makeNameList(kLevelNames, kDebugLevelCount);
}

const char *Dravi_GetDebugLevel(DraviHandle handle, const char *moduleName) {
  traceWrite("*** draviApi/Dravi_GetDebugLevel\n");
  if (handle == nullptr) return nullptr;
  int module = findName(kModuleNames, kDebugModuleCount, moduleName);
  if (module < 0) return nullptr;
  int level = handle->debugLevel[module];
  if (level < 0 || level >= kDebugLevelCount) return nullptr;
  return kLevelNames[level];
}

int Dravi_SetDebugLevel(DraviHandle handle, const char *moduleName,
                        const char *levelName) {
  if (handle == nullptr) return 0;
  int module = findName(kModuleNames, kDebugModuleCount, moduleName);
  if (module < 0) {
    setErrorMessage(handle, "Invalid debug module name %s",
                    moduleName != nullptr ? moduleName : "(null)");
    return 0;
  }
  int level = findName(kLevelNames, kDebugLevelCount, levelName);
  if (level < 0) {
    setErrorMessage(handle, "Invalid debug level name %s",
                    levelName != nullptr ? levelName : "(null)");
    return 0;
  }
  // Reached only when both names are valid, so a refused call leaves the level as it was.
  handle->debugLevel[module] = level;
  return 1;
}

}  // extern "C"
