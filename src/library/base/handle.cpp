// handle.cpp -- the last-error message, the database guard and the
// process-wide count of live handles.
#include "base/handle.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int32_t> liveHandles{0};

// Longest stored failure text, in characters.
constexpr int kMessageLimit = 1023;

}  // namespace

int32_t liveHandleCount() { return liveHandles.load(); }

int32_t noteHandleStarted() { return ++liveHandles; }

int32_t noteHandleEnded() {
  int32_t now = liveHandles.load();
  while (now > 0 && !liveHandles.compare_exchange_weak(now, now - 1)) {
  }
  return now > 0 ? now - 1 : 0;
}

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
