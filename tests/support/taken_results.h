// taken_results.h -- name lists and strings of the library as std::string,
// released with Dravi_Free once copied.
#ifndef DRAVI_TESTS_TAKEN_RESULTS_H
#define DRAVI_TESTS_TAKEN_RESULTS_H

#include <string>
#include <vector>

#include "dravi/dravi.h"

// A name list as strings, in its order (none for NULL); the list is freed.
inline std::vector<std::string> names(char **list) {
  std::vector<std::string> out;
  if (list == nullptr) return out;
  for (char **p = list; *p != nullptr; p++) out.push_back(*p);
  Dravi_Free(list);
  return out;
}

// A string of the library ("" for NULL); the string is freed.
inline std::string taken(char *text) {
  std::string out = text != nullptr ? text : "";
  Dravi_Free(text);
  return out;
}

#endif  // DRAVI_TESTS_TAKEN_RESULTS_H
