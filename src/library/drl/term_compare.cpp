// term_compare.cpp -- feature equivalence of terms and of lists.
//
// Features are matched by name identity and values by word equality (both
// rest on interning).  Term types, strings, positions and flags are not
// compared.
#include "base/trace.h"
#include "drl/drl_writer.h"
#include "drl/term.h"

namespace {

// True when the word occurs among the values of feature.
bool hasValue(const Feature *feature, ValueWord word) {
  for (int i = 0; i < feature->count; i++) {
    if (feature->values[i] == word) return true;
  }
  return false;
}

}  // namespace

int Lst_compareFeatures(const Term *t1, const Term *t2) {
  if (t1 == nullptr || t2 == nullptr) return 0;
  int count2 = 0;
  for (const Feature *g = t2->features; g != nullptr; g = g->next) count2++;

  int count1 = 0;
  for (const Feature *f = t1->features; f != nullptr; f = f->next) {
    count1++;
    const Feature *g = t2->features;
    while (g != nullptr && g->name != f->name) g = g->next;
    if (g == nullptr || g->count != f->count) return 0;
    for (int i = 0; i < f->count; i++) {
      if (!hasValue(g, f->values[i])) return 0;
    }
  }
  if (count1 == count2) return 1;
  return count1 < count2 ? 2 : 0;
}

int Lst_sameLists(const Term *list1, const Term *list2) {
  traceWrite("*** Lst_sameLists\n");
  traceWrite("   list1:\n");
  Lst_dump(list1);
  traceWrite("   list2:\n");
  Lst_dump(list2);
  if (list1 == nullptr || list2 == nullptr) return 0;

  int position = 0;
  for (const Term *a = list1; a != nullptr; a = a->brother) {
    // The first top-level term of list2 that is equivalent to a.
    const Term *b = list2;
    while (Lst_compareFeatures(a, b) != 1) {
      b = b->brother;
      if (b == nullptr) return 0;
    }
    // Their first sons must be equivalent too; deeper levels and further
    // sons are not examined.
    if (a->son != nullptr && Lst_compareFeatures(a->son, b->son) != 1)
      return 0;
    if (a->brother != nullptr) {
      position++;
      traceWrite("push %d\n", position);
      traceWrite("pop\n");
    }
  }
  return 1;
}
