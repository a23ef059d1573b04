// database_api.cpp -- Dravi_Open, Dravi_Close and the index buffer count.
#include <string>

#include "api/live_handles.h"
#include "base/trace.h"
#include "dravidb/database.h"
#include "treebase/features.h"

extern "C" {

int Dravi_Open(DraviHandle handle, const char *name, const char *mode) {
  if (handle == nullptr) return 0;
  if (name == nullptr || *name == '\0') {
    setErrorMessage(handle, "Invalid file name '%s'", name != nullptr ? name : "");
    return 0;
  }
  if (mode == nullptr) mode = "";
  std::string stem = db_stemOf(name);
  // "r" reads, "r+" reads and writes, "w" and "w+" create; characters
  // after a '+' are not looked at.  "c" reads a database whose writer
  // stopped while writing, for checking it.
  bool plain = mode[0] != '\0' && (mode[1] == '+' || mode[1] == '\0');
  bool check = mode[0] == 'c' && mode[1] == '\0';
  if (check || (plain && (mode[0] == 'r' || mode[0] == 'w'))) {
    int result = 0;
    if (mode[0] == 'w')
      result = db_create(handle, stem);
    else
      result = db_open(handle, stem,
                       check ? DbAccess::kCheck
                             : mode[1] == '+' ? DbAccess::kUpdate : DbAccess::kRead);
    // A reopened database must look up as it did right after loading: fill
    // the declaration shortcuts from what it holds.
    if (result == 1) {
      dbfs_initFeatures(handle);
      dbfs_getFixedValues(handle);
    }
    return result;
  }
  traceWrite("Invalid file access mode %s", mode);
  setErrorMessage(handle, "Invalid mode %s", mode);
  return 0;
}

int Dravi_SetIndexBufferCount(int count) {
  traceWrite("*** draviApi/Dravi_SetIndexBufferCount\n");
  return setPoolBufferCount(count);
}

int Dravi_Close(DraviHandle handle) {
  traceWrite("*** draviApi/Dravi_Close\n");
  if (handle == nullptr) return 1;
  if (handle->db == nullptr) return 1;
  std::string stem = handle->db->stem;
  if (db_close(handle) == 1) return 1;
  setErrorMessage(handle, "Can't close database '%s'", stem.c_str());
  return 0;
}

}  // extern "C"
