// live_handles.h -- the handles that Dravi_Init made and Dravi_Exit has
// not released yet, and the index buffer pool they share, process-wide.
//
// Contract: the first handle added starts the pool (5 buffers of 512
// bytes) and removing the last one stops it; the pool's buffer count
// changes under the same lock, so that no handle sees the pool go or
// change size under it.  Dravi_Exit releases only a handle it finds here,
// so that a second Dravi_Exit of the same handle is ignored instead of
// releasing freed memory again.  (Should a later Dravi_Init get the same
// address back from the allocator, the pointer names the new handle.)
// The lock is taken by nothing else and held only inside these functions.
#ifndef DRAVI_API_LIVE_HANDLES_H
#define DRAVI_API_LIVE_HANDLES_H

#include <cstdint>

#include "dravi/dravi.h"

// Adds a new handle, starting the pool for the first one; false when
// memory runs out (the handle is then not to be handed out).
bool addLiveHandle(DraviHandle handle);

// True when the handle was added and not removed yet.
bool isLiveHandle(DraviHandle handle);

// Removes the handle, stopping the pool after the last one.
void removeLiveHandle(DraviHandle handle);

// The number of live handles.
int32_t liveHandleCount();

// Sets the pool's buffer count (Dravi_SetIndexBufferCount) and returns the
// count it has then; 0 when there is no pool (no live handle).
int setPoolBufferCount(int count);

#endif  // DRAVI_API_LIVE_HANDLES_H
