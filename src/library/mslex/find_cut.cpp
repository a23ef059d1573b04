// find_cut.cpp -- the readings of one cut (see lookup.h).
#include <algorithm>

#include "base/trace.h"
#include "drl/term.h"
#include "mslex/lookup.h"

#include "mslex/info_cache.h"
#include "mslex/lookup_internal.h"

namespace {

// Sorts by end, ascending.  The sort is stable: readings with equal ends
// keep the order in which the scans appended them, so that a set comes
// out the same on every platform.  A set holds a handful of readings, most
// of them in order already: insertion sort needs no room of its own.
void sortByEnd(std::vector<LookupResult> *results) {
  std::vector<LookupResult> &r = *results;
  for (size_t i = 1; i < r.size(); i++) {
    if (r[i - 1].end <= r[i].end) continue;
    LookupResult item = r[i];
    size_t j = i;
    for (; j > 0 && r[j - 1].end > item.end; j--) r[j] = r[j - 1];
    r[j] = item;
  }
}

}  // namespace

LookupSet ms_findCut(DraviHandle handle, LookupSource *source) {
  LookupSet set;
  if (handle == nullptr || source == nullptr) return set;
  ms_trimInfoCache(handle);  // no block is in use between cuts
  std::vector<LookupResult> &results = set.results;
  results.reserve(16);

  // Forward: scan at the start, and again after every complete reading
  // that ends before the furthest end, until no reading is left behind.
  int32_t p = 0;
  for (;;) {
    ms_scanAt(handle, source, p, &results);
    if (results.empty()) break;
    sortByEnd(&results);
    int32_t furthest = results.back().end;
    bool changed = false;
    int32_t next = p;
    for (LookupResult &r : results) {
      if (r.valid == kValidComplete && r.end < furthest) {
        r.valid = kValidProvisional;
        next = r.end + 1;
        changed = true;
      }
    }
    if (!changed) break;
    if (next <= p) {
      // Readings never end before they start, so this cannot happen; it
      // guards the loop all the same.
      traceWrite("$$$ cut does not advance at %d\n", p);
      break;
    }
    p = next;
  }

  if (!results.empty()) {
    // Backward: readings that do not start at 0 stand only when a chain of
    // readings links them, end to start, to the furthest end.
    for (LookupResult &r : results)
      if (r.valid == kValidComplete && r.start > 0) r.valid = kValidProvisional;
    for (bool changed = true; changed;) {
      changed = false;
      int32_t b = results.back().end;
      for (size_t i = results.size(); i-- > 0;) {
        LookupResult &r = results[i];
        if (r.valid == kValidProvisional && r.end == b) {
          r.valid = kValidComplete;
          b = r.start - 1;
          changed = true;
        }
      }
    }
    int32_t cut = 0;
    for (LookupResult &r : results) {
      if (r.valid == kValidProvisional)
        r.valid = kValidRejected;
      else
        cut = std::max(cut, r.end);
    }
    source->cut = cut;
    // Drop the rejected readings; the others keep their order.
    size_t kept = 0;
    for (size_t i = 0; i < results.size(); i++) {
      if (results[i].valid == kValidRejected) {
        Lst_freeList(results[i].drl);
        results[i].drl = nullptr;
      } else {
        results[kept++] = results[i];
      }
    }
    results.resize(kept);
    if (!results.empty()) return set;
  }
  ms_unknownWord(handle, source, &set);
  return set;
}
