// check_api.cpp -- Dravi_CheckDatabase.
#include <new>
#include <string>
#include <vector>

#include "base/handle.h"
#include "base/name_list.h"
#include "base/trace.h"
#include "check/db_check.h"

extern "C" {

char **Dravi_CheckDatabase(DraviHandle handle, int limit) {
  traceWrite("*** draviApi/Dravi_CheckDatabase\n");
  if (handle == nullptr || !requireDatabase(handle)) return nullptr;
  // The strings and vector built here can throw, and nothing may be thrown across the C interface,
  // so exhausted memory becomes a stored message and NULL.
  try {
    std::vector<std::string> problems = chk_checkDatabase(handle, limit);
    for (const std::string &p : problems) traceWrite("    %s\n", p.c_str());
    char **list = makeNameList(problems);
    // A sound database still gives a list, holding only its NULL entry, so NULL here means
    // failure.
    if (list == nullptr) setErrorMessage(handle, "Out of memory for the problems of the check");
    return list;
  } catch (const std::bad_alloc &) {
    setErrorMessage(handle, "Out of memory while checking the database");
    return nullptr;
  }
}

}  // extern "C"
