// loader_api.cpp -- Dravi_Load.
#include <cerrno>
#include <cstring>

#include "base/trace.h"
#include "dravidb/database.h"
#include "loader/xml_loader.h"

extern "C" {

int Dravi_Load(DraviHandle handle, const char *path) {
  traceWrite("*** draviApi/Dravi_Load\n");
  // The null test must come first, since requireDatabase reads the handle. Each later check runs
  // only if the one before it passed.
  if (handle == nullptr || !requireDatabase(handle) || !db_requireWritable(handle)) return 0;
  if (path == nullptr) {
    // A null path is reported like a missing file, with an empty name.
    setErrorMessage(handle, "Can't open xml file '%s': %s", "", strerror(ENOENT));
    return 0;
  }
  return ld_load(handle, path);
}

}  // extern "C"
