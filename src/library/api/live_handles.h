// live_handles.h -- the handles that Dravi_Init made and Dravi_Exit has
// not released yet, process-wide.
//
// Contract: Dravi_Exit releases only a handle it finds here, so that a
// second Dravi_Exit of the same handle is ignored instead of releasing
// freed memory again.  (Should a later Dravi_Init get the same address
// back from the allocator, the pointer names the new handle.)  Guarded by
// a mutex of its own; no other lock is taken while it is held.
#ifndef DRAVI_API_LIVE_HANDLES_H
#define DRAVI_API_LIVE_HANDLES_H

#include "dravi/dravi.h"

// Adds a new handle; false when memory runs out (the handle is then not
// to be handed out).
bool addLiveHandle(DraviHandle handle);

// Removes the handle; false when it is not live (never made, or released
// already).
bool removeLiveHandle(DraviHandle handle);

#endif  // DRAVI_API_LIVE_HANDLES_H
