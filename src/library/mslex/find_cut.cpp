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
// out the same on every platform.  Most sets hold a handful of readings,
// nearly in order: insertion sort needs no room of its own for them; a
// long run of overlapping segments gives a set of millions, sorted by
// merging.
void sortByEnd(std::vector<LookupResult> *results) {
  std::vector<LookupResult> &r = *results;
  if (r.size() > 32) {
    std::stable_sort(r.begin(), r.end(),
                     [](const LookupResult &a, const LookupResult &b) { return a.end < b.end; });
    return;
  }
  for (size_t i = 1; i < r.size(); i++) {
    if (r[i - 1].end <= r[i].end) continue;
    LookupResult item = r[i];
    size_t j = i;
    for (; j > 0 && r[j - 1].end > item.end; j--) r[j] = r[j - 1];
    r[j] = item;
  }
}

// The backward passes over readings sorted by end.  A pass starts at the
// furthest end b, takes the last provisional reading that ends at b (it
// becomes complete again), goes on at the end just before that reading's
// start, and so on; passes repeat until one takes nothing.  Readings that
// end at the same place form one run of the sorted set: each run keeps a
// cursor below which its provisional readings lie, so that every step of
// a pass costs a search by halves instead of a walk over the whole set.
void linkBackwards(std::vector<LookupResult> &results) {
  const size_t n = results.size();
  // cursor[s] for the run that begins at s: the readings of the run from
  // s up to (not including) cursor[s] may still be provisional.
  std::vector<size_t> cursor(n);
  for (size_t s = 0; s < n;) {
    size_t e = s + 1;
    while (e < n && results[e].end == results[s].end) e++;
    cursor[s] = e;
    s = e;
  }
  const int32_t furthest = results.back().end;
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t b = furthest;;) {
      auto run = std::lower_bound(results.begin(), results.end(), b,
                                  [](const LookupResult &r, int32_t end) { return r.end < end; });
      if (run == results.end() || run->end != b) break;
      size_t s = static_cast<size_t>(run - results.begin());
      size_t &c = cursor[s];
      while (c > s && results[c - 1].valid != kValidProvisional) c--;
      if (c == s) break;
      LookupResult &r = results[--c];
      r.valid = kValidComplete;
      b = r.start - 1;
      changed = true;
    }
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
  // Complete readings that are not provisional all end at the furthest
  // end: they are kept aside, so that each scan looks only at its own
  // readings and at those, and each reading is made provisional once.
  int32_t p = 0;
  int32_t furthest = -1;
  std::vector<size_t> &atFurthest = source->atFurthest;
  atFurthest.clear();
  for (;;) {
    const size_t scanned = results.size();
    ms_scanAt(handle, source, p, &results);
    if (results.empty()) break;
    int32_t reach = furthest;
    for (size_t i = scanned; i < results.size(); i++) reach = std::max(reach, results[i].end);
    bool changed = false;
    int32_t next = p;
    auto makeProvisional = [&](LookupResult &r) {
      r.valid = kValidProvisional;
      next = std::max(next, r.end + 1);
      changed = true;
    };
    if (reach > furthest) {
      for (size_t i : atFurthest) makeProvisional(results[i]);
      atFurthest.clear();
    }
    furthest = reach;
    for (size_t i = scanned; i < results.size(); i++) {
      LookupResult &r = results[i];
      if (r.valid != kValidComplete) continue;
      if (r.end < furthest)
        makeProvisional(r);
      else
        atFurthest.push_back(i);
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
  sortByEnd(&results);

  if (!results.empty()) {
    // Backward: readings that do not start at 0 stand only when a chain of
    // readings links them, end to start, to the furthest end.
    for (LookupResult &r : results)
      if (r.valid == kValidComplete && r.start > 0) r.valid = kValidProvisional;
    linkBackwards(results);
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
