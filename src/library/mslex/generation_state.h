// generation_state.h -- the working state of form and surface generation
// in a handle.
//
// A handle points to at most one GenerationState
// (DraviHandleRec::generation), made when a generation call first needs
// it; form generation reads it and surface generation, which sits above,
// resets it.  It goes when the database closes and when the handle ends.
#ifndef DRAVI_MSLEX_GENERATION_STATE_H
#define DRAVI_MSLEX_GENERATION_STATE_H

#include <cstdint>

#include "base/handle.h"

struct GenerationState {
  int32_t markupMode = 0;  // forms carry their pending continuations
};

// The handle's generation state, made on first use; null when memory runs
// out.
GenerationState *ms_generationState(DraviHandle handle);

// Releases the handle's generation state, if any.
void ms_releaseGenerationState(DraviHandle handle);

#endif  // DRAVI_MSLEX_GENERATION_STATE_H
