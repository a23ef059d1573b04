// debug.h -- the per-handle debug channel.
//
// Selected components report errors, warnings and trace information to a
// function the caller installs with Dravi_SetDebugProc.  Each message has a
// module code and a level; it is delivered only when the handle's level for
// that module is at least the message's level, so a module at "None" gets
// nothing and one at "Debug" everything.
#ifndef DRAVI_BASE_DEBUG_H
#define DRAVI_BASE_DEBUG_H

#include "base/handle.h"

// Delivers one printf-style message (cut at 1023 characters) through the
// handle's channel.  Returns 1 when delivered, 0 when filtered out or when
// no function is installed.
int debugMessage(DraviHandle handle, int modCode, int level,
                 const char *format, ...) __attribute__((format(printf, 4, 5)));

// The static name of a module code or level, or "(?)" when unknown.
const char *debugModuleName(int modCode);
const char *debugLevelName(int level);

// Releases the adapter record of the handle's channel and switches the
// channel off.
void releaseDebugChannel(DraviHandle handle);

#endif  // DRAVI_BASE_DEBUG_H
