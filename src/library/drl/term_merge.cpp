// term_merge.cpp -- intersecting features and unifying terms.
//
// Both operations make new records and leave their inputs alone.  Values
// are compared word by word: string values are interned, so equal words
// mean equal strings.
#include "drl/term.h"

namespace {

const Feature *findByName(const Feature *chain, const char *name) {
  for (; chain != nullptr; chain = chain->next) {
    if (chain->name == name) return chain;
  }
  return nullptr;
}

// Copies chain (with its brothers) and links the copy of extra after it.
// Returns false when memory runs out; *out then holds nothing.
bool copyTwoChains(const Term *chain, const Term *extra, Term **out) {
  *out = nullptr;
  Term *first = Lst_copyList(chain);
  if (chain != nullptr && first == nullptr) return false;
  Term *second = Lst_copyList(extra);
  if (extra != nullptr && second == nullptr) {
    Lst_freeList(first);
    return false;
  }
  if (first == nullptr) {
    first = second;
  } else {
    Lst_appendBrother(first, second);
  }
  *out = first;
  return true;
}

}  // namespace

// x without values but with the C flag takes y over (with C set).
// Otherwise both must have values, and the result keeps x's type, name
// and C flag and the values of x that occur in y, in x's order, each as
// often as it matches a value of y; no common value gives null.
Feature *Lst_intersectFeature(const Feature *x, const Feature *y) {
  if (x == nullptr || y == nullptr) return nullptr;
  if (x->count <= 0 && (x->flags & kFlagC) != 0) {
    Feature *copy = Lst_copyFeature(y);
    if (copy != nullptr) copy->flags |= kFlagC;
    return copy;
  }
  if (x->count <= 0 || y->count <= 0) return nullptr;
  Feature *result = Lst_newFeature(x->type, x->name);
  if (result == nullptr) return nullptr;
  result->flags = x->flags & kFlagC;
  for (int i = 0; i < x->count; i++) {
    for (int j = 0; j < y->count; j++) {
      if (x->values[i] != y->values[j]) continue;
      if (Lst_addValue(result, x->values[i]) == 0) {
        // Out of memory, or the count is full: a value array as long as
        // a count can number is a result too.
        if (result->count < INT16_MAX) {
          Lst_freeFeatures(result);
          return nullptr;
        }
      }
    }
  }
  if (result->count == 0) {
    Lst_freeFeatures(result);
    return nullptr;
  }
  return result;
}

Term *Lst_mergeTerms(const Term *a, const Term *b) {
  if (a == nullptr) return Lst_copyList(b);
  if (b == nullptr) return Lst_copyList(a);
  Term *merged = Lst_newTerm(a->type);
  if (merged == nullptr) return nullptr;

  // Each feature goes to the front of the chain, so the finished chain is
  // in the reverse of this order.
  for (const Feature *f = a->features; f != nullptr; f = f->next) {
    const Feature *g = findByName(b->features, f->name);
    Feature *taken = g != nullptr ? Lst_intersectFeature(f, g)
                                  : Lst_copyFeature(f);
    if (taken == nullptr) {
      Lst_freeList(merged);
      return nullptr;
    }
    taken->next = merged->features;
    merged->features = taken;
  }
  for (const Feature *g = b->features; g != nullptr; g = g->next) {
    if (findByName(a->features, g->name) != nullptr) continue;
    Feature *taken = Lst_copyFeature(g);
    if (taken == nullptr) {
      Lst_freeList(merged);
      return nullptr;
    }
    taken->next = merged->features;
    merged->features = taken;
  }

  if (!copyTwoChains(a->son, b->son, &merged->son) ||
      !copyTwoChains(a->brother, b->brother, &merged->brother)) {
    Lst_freeList(merged);
    return nullptr;
  }
  return merged;
}

bool Lst_mergeInto(const Term *a, Term *b) {
  // a's features as Lst_mergeTerms takes them, each to the front.
  Feature *taken = nullptr;
  for (const Feature *f = a->features; f != nullptr; f = f->next) {
    const Feature *g = findByName(b->features, f->name);
    Feature *x = g != nullptr ? Lst_intersectFeature(f, g) : Lst_copyFeature(f);
    if (x == nullptr) {
      Lst_freeFeatures(taken);
      return false;
    }
    x->next = taken;
    taken = x;
  }
  // Then b's other features, moved rather than copied; those a also has
  // were merged above and go.
  Feature *chain = taken;
  for (Feature *g = b->features; g != nullptr;) {
    Feature *next = g->next;
    if (findByName(a->features, g->name) != nullptr) {
      g->next = nullptr;
      Lst_freeFeatures(g);
    } else {
      g->next = chain;
      chain = g;
    }
    g = next;
  }
  b->features = chain;
  b->type = a->type;
  b->string = nullptr;
  b->offset = 0;
  b->length = 0;
  return true;
}
