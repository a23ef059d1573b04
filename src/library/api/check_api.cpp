// check_api.cpp -- Dravi_CheckDatabase.
#include "base/handle.h"
#include "base/name_list.h"
#include "base/trace.h"

extern "C" {

char **Dravi_CheckDatabase(DraviHandle handle, int limit) {
  traceWrite("*** draviApi/Dravi_CheckDatabase\n");
  (void)limit;
  if (handle == nullptr || !requireDatabase(handle)) return nullptr;
  return makeNameList(nullptr, 0);  // the checker comes with its own module
}

}  // extern "C"
