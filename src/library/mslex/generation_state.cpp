// generation_state.cpp -- making and releasing the generation state.
#include "mslex/generation_state.h"

#include <new>

// A failed allocation leaves the pointer null, so the next call tries again.
GenerationState *ms_generationState(DraviHandle handle) {
  if (handle->generation == nullptr)
    handle->generation = new (std::nothrow) GenerationState;
  return handle->generation;
}

// Resetting the pointer lets ms_generationState start afresh later.
void ms_releaseGenerationState(DraviHandle handle) {
  delete handle->generation;
  handle->generation = nullptr;
}
