// make_list.cpp -- Dravi_MakeList: DRL text to a list object.
#include "api/objects.h"
#include "base/debug.h"
#include "base/handle.h"
#include "drl/term.h"
#include "loader/drl_reader.h"

extern "C" {

DraviObject Dravi_MakeList(DraviHandle handle, const char *text) {
  if (handle == nullptr || !requireDatabase(handle)) return nullptr;
  if (text == nullptr) {
    setErrorMessage(handle, "No DRL text given");
    return nullptr;
  }
  // The reader reports its reasons on the debug channel as "Loader".
  Term *list = drlRead(handle, text, "", 0, kModLoader);
  if (list == nullptr) return nullptr;
  DraviObject object = passListObj(list);
  if (object == nullptr) {
    Lst_freeList(list);
    setErrorMessage(handle, "Out of memory for a list object");
  }
  return object;
}

}  // extern "C"
