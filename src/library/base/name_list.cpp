// name_list.cpp -- building one-block name lists (see name_list.h).
#include "base/name_list.h"

#include <cstdlib>
#include <cstring>

// A first pass sizes the whole block and a second copies the strings in behind the pointer table.
// The vector form only gathers c_str pointers, valid while its argument lives, and delegates.
char **makeNameList(const char *const *names, size_t n) {
  // With 8-byte pointers, "ab" and a null entry need 3 * 8 + 3 + 1 = 28 bytes.
  size_t bytes = (n + 1) * sizeof(char *);
  for (size_t i = 0; i < n; i++)
    bytes += (names[i] != nullptr ? strlen(names[i]) : 0) + 1;
  char **list = static_cast<char **>(malloc(bytes));
  if (list == nullptr) return nullptr;
  char *text = reinterpret_cast<char *>(list + n + 1);
  for (size_t i = 0; i < n; i++) {
    const char *name = names[i] != nullptr ? names[i] : "";
    size_t length = strlen(name);
    memcpy(text, name, length + 1);
    list[i] = text;
    text += length + 1;
  }
  list[n] = nullptr;
  return list;
}

char **makeNameList(const std::vector<std::string> &names) {
  std::vector<const char *> pointers;
  pointers.reserve(names.size());
  for (const std::string &name : names) pointers.push_back(name.c_str());
  return makeNameList(pointers.data(), pointers.size());
}
