// term.cpp -- making, linking and releasing terms and features, and the
// value kind of a feature.
#include "drl/term.h"

#include <cstdlib>
#include <cstring>

#include "base/trace.h"
#include "drl/term_pool.h"

Term *Lst_newTerm(int32_t type) {
  Term *term = static_cast<Term *>(pool_allocBlock());
  if (term != nullptr) term->type = type;
  return term;
}

Feature *Lst_newFeature(uint32_t type, const char *name) {
  Feature *feature = static_cast<Feature *>(pool_allocBlock());
  if (feature == nullptr) return nullptr;
  feature->type = type;
  feature->name = name;
  return feature;
}

ValueWord *Lst_valueStorage(Feature *feature, int16_t count) {
  if (feature == nullptr || count < 0) return nullptr;
  ValueWord *storage = nullptr;
  if (count == 1) {
    storage = &feature->oneValue;
  } else if (count > 1) {
    storage = static_cast<ValueWord *>(malloc(static_cast<size_t>(count) * sizeof(ValueWord)));
    if (storage == nullptr) return nullptr;
  }
  if (feature->ownsValues()) free(feature->values);
  feature->values = storage;
  feature->count = count;
  return storage;
}

int Lst_addValue(Feature *feature, ValueWord value) {
  if (feature == nullptr || feature->count < 0 || feature->count == INT16_MAX)
    return 0;
  size_t count = static_cast<size_t>(feature->count);
  if (count == 0) {
    feature->oneValue = value;
    feature->values = &feature->oneValue;
    feature->count = 1;
    return 1;
  }
  ValueWord *grown;
  if (feature->ownsValues()) {
    grown = static_cast<ValueWord *>(realloc(feature->values, (count + 1) * sizeof(ValueWord)));
  } else {
    grown = static_cast<ValueWord *>(malloc((count + 1) * sizeof(ValueWord)));
    if (grown != nullptr) memcpy(grown, feature->values, count * sizeof(ValueWord));
  }
  if (grown == nullptr) return 0;
  grown[count] = value;
  feature->values = grown;
  feature->count++;
  return 1;
}

void Lst_appendFeature(Term *term, Feature *feature) {
  if (term == nullptr || feature == nullptr) return;
  Feature **link = &term->features;
  while (*link != nullptr) link = &(*link)->next;
  *link = feature;
}

void Lst_appendBrother(Term *term, Term *newTerm) {
  if (term == nullptr) return;
  while (term->brother != nullptr) term = term->brother;
  term->brother = newTerm;
}

void Lst_appendSon(Term *parent, Term *newTerm) {
  if (parent == nullptr) return;
  if (parent->son == nullptr) {
    parent->son = newTerm;
  } else {
    Lst_appendBrother(parent->son, newTerm);
  }
}

void Lst_freeFeatures(Feature *feature) {
  while (feature != nullptr) {
    Feature *next = feature->next;
    if (feature->ownsValues()) free(feature->values);
    pool_releaseBlock(feature);
    feature = next;
  }
}

void Lst_freeList(Term *term) {
  // Seen as a binary tree (son left, brother right), the tree is rotated
  // right until the current term has no son, which is then released.  This
  // needs neither recursion nor memory, so a tree of any depth or length
  // (one read from a damaged record can be both) is released safely.
  while (term != nullptr) {
    Term *son = term->son;
    if (son == nullptr) {
      Term *brother = term->brother;
      Lst_freeFeatures(term->features);
      pool_releaseBlock(term);
      term = brother;
    } else {
      term->son = son->brother;
      son->brother = term;
      term = son;
    }
  }
}

int Lst_valueKind(const Feature *feature) {
  if (feature == nullptr) return kKindUnknown;
  if (feature->type > kMaxFeatureType) {
    // Only a feature made in memory can get here: the stored-list decoder
    // refuses such a type.  The trace tells; the library prints nothing.
    traceWrite("$$$ undefined feature type '%d'\n",
               static_cast<int>(feature->type));
    traceWrite("\n\n*** Unknown feature type detected ***\n\n");
    return kKindUnknown;
  }
  if ((feature->type == kTypeLt || feature->type == kTypeRt) &&
      feature->count == 0)
    return kKindNone;
  return featureTypeKind(feature->type);
}
