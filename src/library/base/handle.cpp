// handle.cpp -- the last-error message and the database guard.
#include "base/handle.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Longest stored failure text, in characters.
constexpr int kMessageLimit = 1023;

}  // namespace

// Each stored text replaces the one before it, so a returned pointer holds only until the next
// failure is recorded on the same handle. requireDatabase reports through the same path.
const char *setErrorMessage(DraviHandle handle, const char *format, ...) {
  free(handle->errorMessage);
  handle->errorMessage = nullptr;
  char buffer[kMessageLimit + 1];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) n = 0;
  size_t length = strnlen(buffer, kMessageLimit);
  char *text = static_cast<char *>(malloc(length + 1));
  // The previous text is already freed, so the handle stays at null while the caller still gets a
  // printable string.
  if (text == nullptr) return "";
  memcpy(text, buffer, length);
  text[length] = '\0';
  handle->errorMessage = text;
  return text;
}

bool requireDatabase(DraviHandle handle) {
  if (handle->db != nullptr) return true;
  setErrorMessage(handle, "No open database");
  return false;
}
