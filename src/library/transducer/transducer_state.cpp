// transducer_state.cpp -- making and releasing the transducer's state.
#include "transducer/transducer_state.h"

#include <new>

TransducerState *td_state(DraviHandle handle) {
  if (handle->transducer == nullptr)
    handle->transducer = new (std::nothrow) TransducerState;
  return handle->transducer;
}

// Deleting null does nothing, so no state need exist; the reset pointer makes a later td_state
// allocate a fresh one.
void td_releaseState(DraviHandle handle) {
  delete handle->transducer;
  handle->transducer = nullptr;
}
