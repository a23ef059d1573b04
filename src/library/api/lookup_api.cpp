// dravi_lookup.cpp -- Dravi_Lookup: the cuts of an input text delivered
// to the caller as result lists (see dravi.h).
#include <algorithm>
#include <cstring>
#include <string>

#include "api/objects.h"
#include "base/trace.h"
#include "dravidb/symbols.h"
#include "drl/term.h"
#include "mslex/lookup.h"

namespace {

enum DeliveryMode { kDeliverAsFound = 0, kDeliverAll = 1, kDeliverDuplicates = 2, kDeliverUnknown = 3 };

// The covered input bytes start..end (up to the end of the input) as a
// string of the database's text pool, so that it lives as long as the
// database's other strings without being written to the index; null for
// an empty span.
const char *coveredText(DraviHandle handle, const LookupSource &source, int32_t start,
                        int32_t end) {
  int32_t last = std::min(end, source.inpEnd - 1);
  if (start < 0 || last < start || source.text()[start] == '\0') return nullptr;
  return sdb_internText(handle, std::string_view(source.text() + start,
                                                 static_cast<size_t>(last - start + 1)));
}

// The result list of one set: one list object per reading (its term
// taken over from the set), with string, offset and length; in modes 1
// and 2 filtered and marked as duplicates.  *furthest receives the largest
// end delivered (-1 for none), *duplicates whether two readings had equal
// features.  Null when memory runs out.
DraviObject deliverSet(DraviHandle handle, const LookupSource &source, LookupSet *set, int mode,
                       int32_t *furthest, bool *duplicates) {
  DraviObject list = newResultList(set->count());
  if (list == nullptr) return nullptr;
  ResultListObject *rl = asResultList(list);
  rl->unknownWord = set->unknown;
  *furthest = -1;
  *duplicates = false;
  if (mode == kDeliverUnknown && !set->unknown) return list;

  bool marking = mode == kDeliverAll || mode == kDeliverDuplicates;
  int32_t filled = 0;
  // Readings of one span (the parts of speech of one word) share its text.
  int32_t textStart = -1, textEnd = -1;
  const char *text = nullptr;
  for (LookupResult &r : set->results) {
    *furthest = std::max(*furthest, r.end);
    Term *term = r.drl;
    r.drl = nullptr;
    if (term != nullptr) {
      if (r.start != textStart || r.end != textEnd) {
        text = coveredText(handle, source, r.start, r.end);
        textStart = r.start;
        textEnd = r.end;
      }
      term->string = text;
      term->offset = r.start + handle->lookupStart;
      // An unknown word at the end of the input ends one past its last
      // byte; the span delivered covers the bytes that are there.
      int32_t last = std::min(r.end, source.inpEnd - 1);
      term->length = last < r.start ? 0 : last - r.start + 1;
    }
    if (marking) {
      Term *filtered = Lst_filterList(handle, term);
      if (filtered != term) {
        Lst_freeList(term);
        term = filtered;
      }
    }
    DraviObject entry = passListObj(term);
    if (entry == nullptr) {
      Lst_freeList(term);
      continue;
    }
    if (marking) {
      ListObject *lo = asListObject(entry);
      for (int32_t j = 0; j < filled; j++) {
        bool equal = Lst_compareFeatures(term, Dravi_GetTermFromListObject(rl->entries[j])) == 1;
        lo->duplicate = equal ? 1 : 0;
        if (equal) *duplicates = true;
      }
    }
    rl->entries[filled++] = entry;
  }
  rl->count = filled;
  rl->entries[filled] = nullptr;
  return list;
}

}  // namespace

extern "C" {

int Dravi_Lookup(DraviHandle handle, void *clientData, DraviReadProc readProc,
                 DraviResultProc resultProc, int mode) {
  traceWrite("*** draviApi/Dravi_Lookup\n");
  if (handle == nullptr || !requireDatabase(handle)) return 0;
  if (readProc == nullptr || resultProc == nullptr) {
    setErrorMessage(handle, "No %s procedure given", readProc == nullptr ? "read" : "result");
    return 0;
  }
  LookupSource source(readProc, clientData);
  source.offset = 1;
  handle->lookupMode = 1;
  handle->lookupStart = 1;

  while (!source.eof || source.inpEnd > 0) {
    LookupSet set = ms_findCut(handle, &source);
    // A damaged database gives no readings rather than wrong ones (the
    // message is stored).
    if (source.failed) return 0;
    int32_t furthest = -1;
    bool duplicates = false;
    DraviObject list = deliverSet(handle, source, &set, mode, &furthest, &duplicates);
    if (list == nullptr) {
      setErrorMessage(handle, "Out of memory in lookup");
      return 0;
    }
    if ((mode == kDeliverDuplicates && !duplicates) || (mode == kDeliverUnknown && !set.unknown)) {
      deleteObject(list);
      list = newResultList(0);
      if (list == nullptr) {
        setErrorMessage(handle, "Out of memory in lookup");
        return 0;
      }
    } else {
      // Features and values into symbol order; the order of the terms of
      // a reading (the parts of a portmanteau) stays as the lexicon has it.
      ResultListObject *rl = asResultList(list);
      for (int32_t i = 0; i < rl->count; i++)
        Lst_sortFeatures(handle, Dravi_GetTermFromListObject(rl->entries[i]));
    }
    set.clear();
    if (resultProc(clientData, list) == 0) break;

    // Move past the cut, and past a newline right after it.
    int32_t i = furthest >= 0 ? furthest + 1 : source.cut + 1;
    if (source.inpEnd >= i && source.input[i] == '\n') i++;
    traceWrite("4    input before move: '%s' (i=%d)\n", source.text(), i);
    if (i <= 0) {
      traceWrite("$$$ nothing moved (i=0)\n");
      setErrorMessage(handle, "Lookup made no progress at input offset %d", handle->lookupStart);
      return 0;
    }
    // At the end of input an unknown word ends one past its last byte:
    // never drop more than the input holds.
    int32_t moved = ms_shiftInput(&source, i);
    traceWrite("5    input after move: '%s'\n", source.text());
    handle->lookupStart += moved;
    if (moved == 0 && !source.eof) {
      traceWrite("$$$ nothing moved (i=0)\n");
      setErrorMessage(handle, "Lookup made no progress at input offset %d", handle->lookupStart);
      return 0;
    }
  }
  return 1;
}

}  // extern "C"
