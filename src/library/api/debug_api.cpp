// debug_api.cpp -- the exported debug-control functions.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/debug.h"
#include "base/name_list.h"
#include "base/trace.h"

namespace {

// What Dravi_SetDebugProc installs: the caller's data and function.
struct DebugAdapter {
  void *clientData;
  DraviDebugProc proc;
};

// Turns the internal callback into the caller's: module and level codes
// become their names.
int apiDebugCb(void *record, int modCode, int level, const char *text) {
  traceWrite("*** draviApi/apiDebugCb\n");
  const DebugAdapter *adapter = static_cast<const DebugAdapter *>(record);
  // Whatever the caller printed so far comes before the callback's output.
  fflush(stdout);
  // The caller's function gets names instead of codes, and its return value goes back unchanged to
  // whoever raised the message.
  return adapter->proc(adapter->clientData, debugModuleName(modCode),
                       debugLevelName(level), text);
}

// The code whose name is name among count codes, or -1.
int findName(const char *(*nameOf)(int), int count, const char *name) {
  // A null name counts as not found, so the exported functions can pass on the caller's pointer
  // unchecked; strcmp must not see null.
  if (name == nullptr) return -1;
  // The position in the table is the code itself, so a hit lies in 0..count-1. The comparison is
  // exact, including upper and lower case.
  for (int i = 0; i < count; i++)
    if (strcmp(nameOf(i), name) == 0) return i;
  return -1;
}

char **nameList(const char *(*nameOf)(int), int count) {
  const char *names[8];  // more than either table has
  // Keeps the loop inside the local array: a table of 10 names would yield its first 8 instead of
  // writing past the end.
  if (count > 8) count = 8;
  for (int i = 0; i < count; i++) names[i] = nameOf(i);
  return makeNameList(names, static_cast<size_t>(count));
}

}  // namespace

extern "C" {

int Dravi_SetDebugProc(DraviHandle handle, void *clientData,
                       DraviDebugProc proc) {
  traceWrite("*** draviApi/Dravi_SetDebugProc\n");
  if (handle == nullptr) return 0;
  // A null function switches the callback off and counts as success.
  if (proc == nullptr) {
    releaseDebugChannel(handle);
    return 1;
  }
  DebugAdapter *adapter =
      static_cast<DebugAdapter *>(malloc(sizeof(DebugAdapter)));
  // The handle is untouched so far, so running out of memory leaves an earlier callback installed
  // and working.
  if (adapter == nullptr) {
    setErrorMessage(handle, "Out of memory for the debug channel");
    return 0;
  }
  adapter->clientData = clientData;
  adapter->proc = proc;
  // The old adapter is freed only after the handle points to the new one, so debugData does not
  // refer to freed memory in between. On the first call previous may be null, which free accepts.
  void *previous = handle->debugData;
  handle->debugData = adapter;
  handle->debugProc = apiDebugCb;
  free(previous);
  return 1;
}

char **Dravi_GetDebugModuleNames(DraviHandle) {
  return nameList(debugModuleName, kDebugModuleCount);
}

char **Dravi_GetDebugLevelNames(DraviHandle) {
  return nameList(debugLevelName, kDebugLevelCount);
}

const char *Dravi_GetDebugLevel(DraviHandle handle, const char *moduleName) {
  traceWrite("*** draviApi/Dravi_GetDebugLevel\n");
  if (handle == nullptr) return nullptr;
  int module = findName(debugModuleName, kDebugModuleCount, moduleName);
  if (module < 0) return nullptr;
  int level = handle->debugLevel[module];
  // A stored level outside the table gives null instead of being used as an index for a name.
  if (level < 0 || level >= kDebugLevelCount) return nullptr;
  return debugLevelName(level);
}

int Dravi_SetDebugLevel(DraviHandle handle, const char *moduleName,
                        const char *levelName) {
  if (handle == nullptr) return 0;
  int module = findName(debugModuleName, kDebugModuleCount, moduleName);
  if (module < 0) {
    setErrorMessage(handle, "Invalid debug module name %s",
                    moduleName != nullptr ? moduleName : "(null)");
    return 0;
  }
  int level = findName(debugLevelName, kDebugLevelCount, levelName);
  if (level < 0) {
    setErrorMessage(handle, "Invalid debug level name %s",
                    levelName != nullptr ? levelName : "(null)");
    return 0;
  }
  // Both names have been resolved by now, so a call with one bad name leaves the module's level as
  // it was.
  handle->debugLevel[module] = level;
  return 1;
}

}  // extern "C"
