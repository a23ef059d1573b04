// name_list.h -- the one-block string arrays handed to callers.
//
// Layout: n+1 pointers, the last one null, followed by the n NUL-terminated
// strings the pointers point into, all in one malloc'd block so that one
// Dravi_Free releases the whole list.
#ifndef DRAVI_BASE_NAME_LIST_H
#define DRAVI_BASE_NAME_LIST_H

#include <string>
#include <vector>

// Builds a name list from n strings (null entries are taken as "").
// Returns null only when memory is exhausted.
char **makeNameList(const char *const *names, size_t n);
char **makeNameList(const std::vector<std::string> &names);

#endif  // DRAVI_BASE_NAME_LIST_H
