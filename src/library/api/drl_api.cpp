// drl_api.cpp -- DRL text and XML forms of a caller's list.
#include "base/trace.h"
#include "drl/drl_writer.h"

extern "C" {

char **Dravi_List2String(DraviHandle handle, struct Term *list, short width,
                         short indent, short filter, short mode) {
  traceWrite("*** draviApi/Dravi_List2String\n");
  return Lst_formatLines(handle, list, width, indent, filter, mode);
}

char **Dravi_List2Xml(DraviHandle handle, struct Term *list, int valid) {
  return Lst_xmlLines(handle, list, valid);
}

}  // extern "C"
