// lookup_api.cpp -- Dravi_Lookup: the cuts of an input text delivered
// to the caller as result lists (see dravi.h).
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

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

// Whether some reading of a set has the features of an earlier one
// (Lst_compareFeatures gives 1), without comparing every pair: a set can
// hold millions of readings, but only as many different terms as the
// lexicon makes.  Readings whose features are the same word for word
// compare alike with every other, so each such kind is compared with the
// others once, when it first comes: in both directions, since the
// comparison need not be symmetric for terms that name a feature twice.
class DuplicateFinder {
 public:
  // True when term equals a term given before.
  bool repeats(const Term *term) {
    if (term == nullptr) return false;  // compares unequal to everything
    std::string key = keyOf(term);
    auto found = kinds_.find(key);
    if (found != kinds_.end())
      return found->second.equalsLater || Lst_compareFeatures(term, found->second.term) == 1;
    bool equal = false;
    for (auto &other : kinds_) {
      if (Lst_compareFeatures(term, other.second.term) == 1) equal = true;
      if (Lst_compareFeatures(other.second.term, term) == 1) other.second.equalsLater = true;
    }
    kinds_.emplace(std::move(key), Kind{term, false});
    return equal;
  }

 private:
  struct Kind {
    const Term *term;  // the first term of this kind
    bool equalsLater;  // a later kind's term equals it: its next one repeats
  };
  // The features of the term as the comparison sees them, word for word.
  static std::string keyOf(const Term *term) {
    std::string key;
    auto put = [&key](const void *data, size_t size) {
      key.append(static_cast<const char *>(data), size);
    };
    for (const Feature *f = term->features; f != nullptr; f = f->next) {
      put(&f->name, sizeof f->name);
      put(&f->count, sizeof f->count);
      if (f->count > 0) put(f->values, sizeof(ValueWord) * static_cast<size_t>(f->count));
    }
    return key;
  }
  std::unordered_map<std::string, Kind> kinds_;
};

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
  DuplicateFinder finder;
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
    if (marking && filled > 0) {
      // The mark compares a reading with the one delivered just before it.
      const Term *previous = Dravi_GetTermFromListObject(rl->entries[filled - 1]);
      asListObject(entry)->duplicate = Lst_compareFeatures(term, previous) == 1 ? 1 : 0;
    }
    if (mode == kDeliverDuplicates && !*duplicates) *duplicates = finder.repeats(term);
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
