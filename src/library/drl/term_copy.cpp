// term_copy.cpp -- deep copies of features and lists, the filtered copy
// and the copy with one term replaced.
//
// Every copy shares the strings of its original and gives each feature a
// value array of its own.  When memory runs out a copy releases what it
// made and returns null.
#include <cstdlib>
#include <cstring>

#include "drl/term.h"
#include "drl/term_pool.h"

namespace {

// True when name is one of the null-terminated filter's names (by
// identity: both are interned).
bool inFilter(const char *const *filter, const char *name) {
  for (; *filter != nullptr; filter++) {
    if (*filter == name) return true;
  }
  return false;
}

// Sets *out to a copy of a feature chain (with a filter, only the features
// it names).  Returns false, with *out null, when memory runs out.
bool copyFeatureChain(const Feature *feature, const char *const *filter,
                      Feature **out) {
  Feature *first = nullptr;
  Feature **link = &first;
  *out = nullptr;
  for (; feature != nullptr; feature = feature->next) {
    if (filter != nullptr && !inFilter(filter, feature->name)) continue;
    Feature *copy = Lst_copyFeature(feature);
    if (copy == nullptr) {
      Lst_freeFeatures(first);
      return false;
    }
    *link = copy;
    link = &copy->next;
  }
  *out = first;
  return true;
}

// A new term with the type, string, position and (filtered) features of
// term; no links.
Term *copyNode(const Term *term, const char *const *filter) {
  Term *copy = Lst_newTerm(term->type);
  if (copy == nullptr) return nullptr;
  copy->string = term->string;
  copy->offset = term->offset;
  copy->length = term->length;
  if (!copyFeatureChain(term->features, filter, &copy->features)) {
    pool_releaseBlock(copy);
    return nullptr;
  }
  return copy;
}

// Copies term (and, with brothers, its brother chain) with sonLevels
// levels of sons below it (-1: all of them).
Term *copyTree(const Term *term, int sonLevels, bool brothers,
               const char *const *filter) {
  Term *first = nullptr;
  Term **link = &first;
  for (; term != nullptr; term = brothers ? term->brother : nullptr) {
    Term *copy = copyNode(term, filter);
    if (copy == nullptr) {
      Lst_freeList(first);
      return nullptr;
    }
    *link = copy;
    link = &copy->brother;
    if (sonLevels != 0 && term->son != nullptr) {
      copy->son = copyTree(term->son, sonLevels < 0 ? -1 : sonLevels - 1,
                           true, filter);
      if (copy->son == nullptr) {
        Lst_freeList(first);
        return nullptr;
      }
    }
  }
  return first;
}

// The copy of a chain in which target is replaced (see Lst_replaceTerm).
// Sets *failed when memory runs out.
Term *replaceInChain(const Term *chain, const Term *target,
                     const Term *replacement, bool *failed) {
  Term *first = nullptr;
  Term **link = &first;
  for (; chain != nullptr; chain = chain->brother) {
    if (chain == target) {
      if (replacement == nullptr || replacement->type == kTermNil) continue;
      Term *copy = Lst_copyList(replacement);
      if (copy == nullptr) {
        *failed = true;
        break;
      }
      *link = copy;
      while (copy->brother != nullptr) copy = copy->brother;
      link = &copy->brother;
      continue;
    }
    Term *copy = copyNode(chain, nullptr);
    if (copy == nullptr) {
      *failed = true;
      break;
    }
    *link = copy;
    link = &copy->brother;
    if (chain->son != nullptr) {
      copy->son = replaceInChain(chain->son, target, replacement, failed);
      if (*failed) break;
    }
  }
  if (*failed) {
    Lst_freeList(first);
    return nullptr;
  }
  return first;
}

}  // namespace

Feature *Lst_copyFeature(const Feature *feature) {
  if (feature == nullptr) return nullptr;
  Feature *copy = Lst_newFeature(feature->type, feature->name);
  if (copy == nullptr) return nullptr;
  copy->flags = feature->flags;
  if (Lst_copyValues(feature, copy) == 0) {
    pool_releaseBlock(copy);
    return nullptr;
  }
  return copy;
}

Feature *Lst_copyFeatures(const Feature *feature) {
  Feature *copy;
  copyFeatureChain(feature, nullptr, &copy);
  return copy;
}

int Lst_copyValues(const Feature *from, Feature *to) {
  if (from == nullptr || to == nullptr) return 1;
  if (from->count <= 0 || from->values == nullptr) return 1;
  if (from == to) return 1;
  if (from->count == 1 && !to->ownsValues()) {
    // The usual single value goes into the feature itself.
    to->oneValue = from->values[0];
    to->values = &to->oneValue;
    to->count = 1;
    return 1;
  }
  ValueWord *values = Lst_valueStorage(to, from->count);
  if (values == nullptr) return 0;
  memcpy(values, from->values, static_cast<size_t>(from->count) * sizeof(ValueWord));
  return 1;
}

Term *Lst_copyList(const Term *term) {
  return copyTree(term, -1, true, nullptr);
}

Term *Lst_copyTerm(const Term *term) {
  return copyTree(term, 0, false, nullptr);
}

Term *Lst_copySubtree(const Term *term) {
  return copyTree(term, -1, false, nullptr);
}

Term *Lst_copyHead(const Term *term) {
  return copyTree(term, 1, false, nullptr);
}

Term *Lst_filterList(DraviHandle handle, Term *term) {
  if (handle == nullptr || handle->featureFilter == nullptr || term == nullptr)
    return term;
  return copyTree(term, -1, true, handle->featureFilter);
}

Term *Lst_replaceTerm(const Term *list, const Term *target,
                      const Term *replacement) {
  bool failed = false;
  return replaceInChain(list, target, replacement, &failed);
}
