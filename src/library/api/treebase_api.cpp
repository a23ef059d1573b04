// treebase_api.cpp -- feature declarations and partitions: listing,
// storing and finding lists.
#include <cstdlib>

#include "api/objects.h"
#include "base/trace.h"
#include "drl/ptr_list.h"
#include "drl/term.h"
#include "treebase/features.h"
#include "treebase/treebase.h"

extern "C" {

char **Dravi_GetFeatureList(DraviHandle handle) {
  traceWrite("*** draviApi/Dravi_GetFeatureList\n");
  if (handle == nullptr || !requireDatabase(handle)) return nullptr;
  return const_cast<char **>(dbfs_getFeatureList(handle));
}

char **Dravi_GetPartitionList(DraviHandle handle) {
  traceWrite("*** draviApi/Dravi_GetPartitionList\n");
  if (handle == nullptr || !requireDatabase(handle)) return nullptr;
  return const_cast<char **>(trb_getPartitionList(handle));
}

DraviObject Dravi_FindLists(DraviHandle handle, const char *partition, const char *featureName,
                            const char *value, int location) {
  traceWrite("*** draviApi/Dravi_FindLists\n");
  if (handle == nullptr) return nullptr;
  PtrList *lists = td_findLists(handle, partition, featureName, value, location);
  if (lists == nullptr) return nullptr;
  DraviObject vector = Dravi_GetVectorFromTermList(lists);
  PtrList_forEach(lists, [](void *item) { Lst_freeList(static_cast<Term *>(item)); });
  PtrList_free(lists);
  return vector;
}

int Dravi_StoreList(DraviHandle handle, DraviObject listObject, const char *partition) {
  traceWrite("*** draviApi/Dravi_StoreList\n");
  if (handle == nullptr || !requireDatabase(handle)) return 0;
  Term *list = Dravi_GetTermFromListObject(listObject);
  IndexDef *defs = getIndexDefs(handle, partition);
  int32_t offset = trb_storeList(handle, defs, list);
  free(defs);
  return offset != 0 ? 1 : 0;
}

}  // extern "C"
