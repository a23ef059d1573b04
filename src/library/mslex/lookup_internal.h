// lookup_internal.h -- what the parts of lookup share: the scan of all
// start sections at one position.
//
// Contract: ms_scanAt appends to results every reading that the start
// sections give at pos (each start section in order, its tree walked with
// continuation and reentry sections); readings keep the order in which the
// walk found them.  It reads input only as far as the walk needs.
#ifndef DRAVI_MSLEX_LOOKUP_INTERNAL_H
#define DRAVI_MSLEX_LOOKUP_INTERNAL_H

#include <cstdint>
#include <vector>

#include "mslex/lookup.h"

// Deepest nesting of tree walks in one scan (characters matched plus
// sections entered); a path that would go deeper is given up.
constexpr int kMaxWalkDepth = 2048;

void ms_scanAt(DraviHandle handle, LookupSource *source, int32_t pos,
               std::vector<LookupResult> *results);

#endif  // DRAVI_MSLEX_LOOKUP_INTERNAL_H
