// handle_api.cpp -- Dravi_Init, Dravi_Exit, Dravi_ErrorMessage and
// Dravi_Free, and the hooks through which the lower layers reach the
// upper ones.
#include <cstdlib>
#include <mutex>

#include "api/live_handles.h"
#include "api/working_state.h"
#include "base/debug.h"
#include "base/trace.h"
#include "btree/btree.h"
#include "dravidb/database.h"
#include "loader/xml_init.h"
#include "mslex/info_cache.h"

namespace {

// The lower layers know nothing of the layers above them: the B-tree
// writes its anomaly lines and the database announces changed records and
// its closing through hooks, installed once here.  libxml2 is started here
// too, before a second thread can load a file.
void installHooks() {
  static std::once_flag once;
  std::call_once(once, [] {
    cbsettrace(traceWriteV);
    db_setHooks(DatabaseHooks{ms_forgetInfoBlock, releaseDatabaseState});
    ld_initXmlLibrary();
  });
}

}  // namespace

extern "C" {

DraviHandle Dravi_Init(void) {
  installHooks();
  traceReadEnvironment();
  DraviHandle handle =
      static_cast<DraviHandle>(calloc(1, sizeof(DraviHandleRec)));
  if (handle == nullptr) return nullptr;
  if (!addLiveHandle(handle)) {
    free(handle);
    return nullptr;
  }
  return handle;
}

void Dravi_Exit(DraviHandle handle) {
  traceWrite("*** draviApi/Dravi_Exit\n");
  // A handle released already (or never made) is left alone.
  if (handle == nullptr || !isLiveHandle(handle)) return;
  db_close(handle);  // the closing hook drops what points into the database
  releaseWorkingState(handle);
  removeLiveHandle(handle);  // the last one stops the index buffer pool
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
