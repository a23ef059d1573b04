// term.h -- DRL lists in memory: terms, features and the Lst_ operations
// on them.
//
// Contract:
// - A DRL list is a pointer to the first Term of a brother chain; null is
//   the empty list.  Each term carries a chain of Features and a chain of
//   sons (its dependents, in order).
// - A term owns its features, its son chain and its brother chain; a
//   feature owns its value array.  Strings (term strings, feature names,
//   string values) are never owned: they are interned in the open database
//   (or belong to whoever produced them), so copies share them and names
//   and values are compared by pointer.
// - Records are malloc'd; every function that makes a record returns null
//   when memory runs out, after releasing what it made.  Copy and release
//   operations accept null and give null.
// - A value word is pointer-sized: a string value holds the interned
//   string's address, an integer value a signed 32-bit number, a symbol
//   value its index 1 to 18.  Use the helpers below to move between words
//   and their meanings.
#ifndef DRAVI_DRL_TERM_H
#define DRAVI_DRL_TERM_H

#include <cstdint>

#include "base/handle.h"
#include "drl/feature_types.h"

// One value of a feature; its meaning depends on the feature's value kind.
typedef intptr_t ValueWord;

inline ValueWord stringWord(const char *s) {
  return reinterpret_cast<ValueWord>(s);
}
inline const char *wordString(ValueWord w) {
  return reinterpret_cast<const char *>(w);
}
inline ValueWord integerWord(int32_t n) { return static_cast<ValueWord>(n); }
inline int32_t wordInteger(ValueWord w) { return static_cast<int32_t>(w); }

struct Feature {
  uint32_t type;       // feature type 0 to 42 (feature_types.h)
  uint32_t flags;      // kFlagC | kFlagA | kFlagN
  const char *name;    // the declared name, interned; not owned
  ValueWord *values;   // count words, null when count is 0: a single value
                       // lies in oneValue, more in an owned array
  Feature *next;       // next feature of the same term
  int16_t count;       // number of values
  ValueWord oneValue;  // the storage of a single value

  bool ownsValues() const { return values != nullptr && values != &oneValue; }
};

// Storage for count values of the feature, replacing (and releasing) what
// it had; its count is set to count.  Null, with the feature unchanged,
// when memory runs out; null and count 0 for a count of 0.
ValueWord *Lst_valueStorage(Feature *feature, int16_t count);

struct Term {
  int32_t type;        // TermType
  Term *son;           // first dependent
  Term *brother;       // next term of the same level
  Feature *features;   // first feature
  const char *string;  // the input text the term stands for, or null
  int32_t offset;      // character offset of that text in the input
  int32_t length;      // its length in characters
};

// Making records.  The new term has the given type and everything else
// empty; the new feature has no values, no flags and no next.
Term *Lst_newTerm(int32_t type);
Feature *Lst_newFeature(uint32_t type, const char *name);

// Appends one value word to a feature.  Returns 1, or 0 when memory runs
// out or the feature already holds the most values a count can number.
int Lst_addValue(Feature *feature, ValueWord value);

// Appends a feature at the end of a term's feature chain.
void Lst_appendFeature(Term *term, Feature *feature);

// Linking.
// Links newTerm after the last brother of term.
void Lst_appendBrother(Term *term, Term *newTerm);
// Makes newTerm the son of parent, or the last brother of its son.
void Lst_appendSon(Term *parent, Term *newTerm);

// Releasing: the term with its brothers, sons and features; a feature
// chain with its value arrays.  Null is accepted.
void Lst_freeList(Term *term);
void Lst_freeFeatures(Feature *feature);

// Copying.  All copies share strings; every copied feature gets a value
// array of its own.
Feature *Lst_copyFeatures(const Feature *feature);  // whole chain, in order
Feature *Lst_copyFeature(const Feature *feature);   // one, next null
// When from has values, replaces to's values by a copy of them; otherwise
// leaves to alone.  Returns 1, or 0 when memory runs out (to unchanged).
int Lst_copyValues(const Feature *from, Feature *to);
Term *Lst_copyList(const Term *term);     // features, sons and brothers
Term *Lst_copyTerm(const Term *term);     // features only
Term *Lst_copySubtree(const Term *term);  // features and sons, no brothers
Term *Lst_copyHead(const Term *term);     // features and direct sons only

// With the handle's featureFilter set: a copy of the whole list in which
// every term keeps only the features whose name is one of the filter's,
// in their order.  Without a filter (or for an empty list): term itself.
Term *Lst_filterList(DraviHandle handle, Term *term);

// A new list equal to list with the term target (found by identity)
// replaced: by nothing when replacement is a "NIL" term (or null), else by
// a copy of replacement with its own brothers.  The target's brothers
// follow the replacement; its sons go with it.
Term *Lst_replaceTerm(const Term *list, const Term *target,
                      const Term *replacement);

// The intersection of two same-named features, or null.  When x has no
// values but the C flag: a copy of y with C set.  Otherwise both need
// values; the result has x's type and name, x's C flag (not A or N) and
// the values of x that occur in y, in x's order, each as often as it
// matches; null when none is common.
Feature *Lst_intersectFeature(const Feature *x, const Feature *y);

// Unifies two terms into a new one; null when a same-named feature pair
// has no common value.  The new term's features are in the reverse of the
// order in which they are taken (a's features, then b's extra ones).
Term *Lst_mergeTerms(const Term *a, const Term *b);

// Turns b into what Lst_mergeTerms(a, b) gives, reusing b's records
// instead of copying them: the same features in the same order, the same
// values, a's term type, b's sons and brothers.  a must be one term
// without sons or brothers (a case representation term).  False on a
// clash or when memory runs out; b is then unchanged.
bool Lst_mergeInto(const Term *a, Term *b);

// Normalises a list in place and returns its (possibly new) first term:
// features by the symbol number of their names, string values by their
// symbol numbers, then every brother chain by offset.  Needs an open
// database (names not yet known are added to its symbol store); without
// one the list is returned unchanged.
Term *Lst_sortList(DraviHandle handle, Term *list);
// The first step alone: features and string values of every term.
void Lst_sortFeatures(DraviHandle handle, Term *list);

// 1 when t1 and t2 carry equivalent features, 2 when every feature of t1
// is matched in t2 and t2 has more, else 0.
int Lst_compareFeatures(const Term *t1, const Term *t2);

// 1 when every top-level term of list1 has a feature-equivalent term among
// the top-level terms of list2 and their first sons are equivalent too.
int Lst_sameLists(const Term *list1, const Term *list2);

// The value kind 1 to 4 of the feature; 0 (with a trace line and a line on
// the standard error stream) for a type above 42.
int Lst_valueKind(const Feature *feature);

#endif  // DRAVI_DRL_TERM_H
