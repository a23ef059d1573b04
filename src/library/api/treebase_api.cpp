// treebase_api.cpp -- feature declarations and partitions: listing,
// storing and finding lists.
#include <cstdlib>

#include "api/objects.h"
#include "base/trace.h"
#include "dravidb/database.h"
#include "drl/ptr_list.h"
#include "drl/term.h"
#include "treebase/features.h"
#include "treebase/treebase.h"

extern "C" {

// Two different nulls come back from dbfs_getFeatureList: with failed set it is an error, without
// it nothing is declared. The second is replaced by an array holding only the null terminator.
char **Dravi_GetFeatureList(DraviHandle handle) {
  traceWrite("*** draviApi/Dravi_GetFeatureList\n");
  if (handle == nullptr || !requireDatabase(handle)) return nullptr;
  bool failed = false;
  const char **names = dbfs_getFeatureList(handle, &failed);
  if (failed) {
    setErrorMessage(handle, "Can't list the declared features");
    return nullptr;
  }
  // Nothing declared: the terminator alone, so that NULL means a failure.
  if (names == nullptr) names = static_cast<const char **>(calloc(1, sizeof(char *)));
  if (names == nullptr) setErrorMessage(handle, "Can't list the declared features");
  return const_cast<char **>(names);
}

char **Dravi_GetPartitionList(DraviHandle handle) {
  traceWrite("*** draviApi/Dravi_GetPartitionList\n");
  if (handle == nullptr || !requireDatabase(handle)) return nullptr;
  const char **names = trb_getPartitionList(handle);
  // Here null can only be reported as a failure, as there is no separate flag like the one used
  // for the feature list.
  if (names == nullptr) setErrorMessage(handle, "Can't list the partitions");
  return const_cast<char **>(names);
}

DraviObject Dravi_FindLists(DraviHandle handle, const char *partition, const char *featureName,
                            const char *value, int location) {
  traceWrite("*** draviApi/Dravi_FindLists\n");
  if (handle == nullptr || !requireDatabase(handle)) return nullptr;
  // Arguments are tested in order and the message names the first one missing: with both partition
  // and value null, it says "partition".
  if (partition == nullptr || featureName == nullptr || value == nullptr) {
    setErrorMessage(handle, "No %s given",
                    partition == nullptr     ? "partition"
                    : featureName == nullptr ? "feature name"
                                             : "value");
    return nullptr;
  }
  // The flag is needed because a null list alone does not tell a search without matches from one
  // that failed.
  bool failed = false;
  PtrList *lists = td_findLists(handle, partition, featureName, value, location, &failed);
  if (failed) {
    setErrorMessage(handle, "Can't search partition '%s'", partition);
    return nullptr;
  }
  // A miss gives an empty vector: NULL is kept for failures.
  DraviObject vector = Dravi_GetVectorFromTermList(lists);
  // The vector holds copies, so the found lists are freed here whether or not it could be made.
  // They must go before PtrList_free, since they are reached through its nodes.
  PtrList_forEach(lists, [](void *item) { Lst_freeList(static_cast<Term *>(item)); });
  PtrList_free(lists);
  // A search without matches still yields a vector with room 0, so null at this point means that
  // the vector could not be allocated.
  if (vector == nullptr)
    setErrorMessage(handle, "Out of memory for the lists of partition '%s'", partition);
  return vector;
}

// Returns 1 when stored and 0 on every failure. The list object stays the caller's, as only a
// borrowed pointer to its list is taken.
int Dravi_StoreList(DraviHandle handle, DraviObject listObject, const char *partition) {
  traceWrite("*** draviApi/Dravi_StoreList\n");
  if (handle == nullptr || !requireDatabase(handle) || !db_requireWritable(handle)) return 0;
  Term *list = Dravi_GetTermFromListObject(listObject);
  // Covers a null object, an object of another kind and a list object whose list is null.
  if (list == nullptr) {
    setErrorMessage(handle, "No list to store");
    return 0;
  }
  if (partition == nullptr) {
    setErrorMessage(handle, "No partition given");
    return 0;
  }
  IndexDef *defs = getIndexDefs(handle, partition);
  if (defs == nullptr) {
    setErrorMessage(handle, "Can't read the index definitions of partition '%s'", partition);
    return 0;
  }
  int32_t offset = trb_storeList(handle, defs, list);
  // The definitions are needed only for the store call, so they are freed before the result is
  // tested and both exits are covered.
  free(defs);
  // Offset 0 is the failure value and is never reported as a stored list.
  if (offset == 0) {
    setErrorMessage(handle, "Can't store the list in partition '%s'", partition);
    return 0;
  }
  return 1;
}

}  // extern "C"
