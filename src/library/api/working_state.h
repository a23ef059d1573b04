// working_state.h -- releasing the state the modules keep in a handle.
//
// The one place that knows every module's state in the handle: the
// database's closing hook and Dravi_Exit call these.
#ifndef DRAVI_API_WORKING_STATE_H
#define DRAVI_API_WORKING_STATE_H

#include "base/handle.h"

// Drops everything that points into the handle's open database: the
// declaration shortcuts, the lexicon caches, and the parser's and the
// transducer's state.  The database's closing hook.
void releaseDatabaseState(DraviHandle handle);

// Releases every module's working state (releaseDatabaseState and the
// generation state).
void releaseWorkingState(DraviHandle handle);

#endif  // DRAVI_API_WORKING_STATE_H
