// drl_api.cpp -- DRL text and XML forms of a caller's list.
#include "base/trace.h"
#include "drl/drl_writer.h"

extern "C" {

char **Dravi_List2String(DraviHandle handle, struct Term *list, short width,
                         short indent, short filter, short mode) {
  traceWrite("*** draviApi/Dravi_List2String\n");
  char **lines = Lst_formatLines(handle, list, width, indent, filter, mode);
  if (lines == nullptr && handle != nullptr)
    setErrorMessage(handle, "Out of memory for the DRL text of a list");
  return lines;
}

char **Dravi_List2Xml(DraviHandle handle, struct Term *list, int valid) {
  char **lines = Lst_xmlLines(handle, list, valid);
  // An empty list has no XML form; that is no failure.
  if (lines == nullptr && list != nullptr && handle != nullptr)
    setErrorMessage(handle, "Out of memory for the XML form of a list");
  return lines;
}

}  // extern "C"
