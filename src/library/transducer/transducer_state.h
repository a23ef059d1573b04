// transducer_state.h -- the transducer's working state in a handle.
//
// A handle points to at most one TransducerState
// (DraviHandleRec::transducer), made when a rule is first applied.  Its
// bindings name interned strings of the open database, so it goes when
// that database closes and when the handle ends.
#ifndef DRAVI_TRANSDUCER_TRANSDUCER_STATE_H
#define DRAVI_TRANSDUCER_TRANSDUCER_STATE_H

#include "base/handle.h"

struct TransducerState {
  int unused = 0;  // the variable register comes with the rule matcher
};

// The handle's transducer state, made on first use; null when memory runs
// out.
TransducerState *td_state(DraviHandle handle);

// Releases the handle's transducer state, if any.
void td_releaseState(DraviHandle handle);

#endif  // DRAVI_TRANSDUCER_TRANSDUCER_STATE_H
