// working_state.cpp -- releasing the state the modules keep in a handle.
#include "api/working_state.h"

#include "mslex/generation_state.h"
#include "mslex/segment_cache.h"
#include "parser/parser_state.h"
#include "transducer/transducer_state.h"
#include "treebase/features.h"

void releaseDatabaseState(DraviHandle handle) {
  dbfs_clearShortcuts(handle);
  ms_discardCache(handle);
  ps_releaseState(handle);
  td_releaseState(handle);
}

void releaseWorkingState(DraviHandle handle) {
  releaseDatabaseState(handle);
  ms_releaseGenerationState(handle);
}
