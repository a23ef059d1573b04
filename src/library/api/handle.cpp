// handle.cpp -- Dravi_Init, Dravi_Exit, the last-error message and the
// database guard.
#include "api/handle.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/debug.h"
#include "api/trace.h"
#include "btree/btree.h"
#include "dravidb/database.h"

namespace {

int32_t liveHandles = 0;

// Longest stored failure text, in characters.
constexpr int kMessageLimit = 1023;

}  // namespace

int32_t liveHandleCount() { return liveHandles; }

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

extern "C" {

DraviHandle Dravi_Init(void) {
  DraviHandle handle =
      static_cast<DraviHandle>(calloc(1, sizeof(DraviHandleRec)));
  if (handle == nullptr) return nullptr;
  // The first live handle starts the index buffer pool: 5 buffers of 512
  // bytes.  A failure shows later, when a database cannot be opened.
  if (liveHandles == 0) cbinit(0, 0);
  liveHandles++;
  return handle;
}

void Dravi_Exit(DraviHandle handle) {
  traceWrite("*** draviApi/Dravi_Exit\n");
  if (handle == nullptr) return;
  db_close(handle);  // also drops the shortcuts and the lookup caches
  if (liveHandles > 0) liveHandles--;
  if (liveHandles == 0) cbexit();
  releaseDebugChannel(handle);
  free(handle->featureFilter);
  free(handle->errorMessage);
  free(handle);
}

const char *Dravi_ErrorMessage(DraviHandle handle) {
  traceWrite("*** draviApi/Dravi_ErrorMessage\n");
  if (handle == nullptr || handle->errorMessage == nullptr) return "";
  return handle->errorMessage;
}

void Dravi_Free(void *pointer) { free(pointer); }

}  // extern "C"
