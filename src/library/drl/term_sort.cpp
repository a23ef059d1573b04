// term_sort.cpp -- normalising a list: features and string values in
// symbol-number order, brother chains in offset order.
//
// The order comes from the symbol store, so two lists with the same
// features compare and print alike after sorting.  Sorting is stable:
// equal keys keep their order (the result is that of a neighbour-exchange
// sort that swaps only when the left key is strictly greater).
#include <algorithm>
#include <utility>
#include <vector>

#include "dravidb/symbols.h"
#include "drl/term.h"

namespace {

// Terms have few features: up to this many are sorted in place.
constexpr size_t kFewFeatures = 16;

// Sorts the features of one term and the values of its string features.
void sortTermFeatures(DraviHandle handle, Term *term) {
  std::pair<int32_t, Feature *> few[kFewFeatures];
  size_t n = 0;
  Feature *f = term->features;
  for (; f != nullptr && n < kFewFeatures; f = f->next)
    few[n++] = {sdb_symbolNumber(handle, f->name), f};
  Feature **link = &term->features;
  if (f == nullptr) {
    // Insertion sort: stable, and a chain already in order is only read.
    for (size_t i = 1; i < n; i++) {
      auto item = few[i];
      size_t j = i;
      for (; j > 0 && few[j - 1].first > item.first; j--) few[j] = few[j - 1];
      few[j] = item;
    }
    for (size_t i = 0; i < n; i++) {
      *link = few[i].second;
      link = &few[i].second->next;
    }
  } else {
    std::vector<std::pair<int32_t, Feature *>> keyed(few, few + n);
    for (; f != nullptr; f = f->next) keyed.emplace_back(sdb_symbolNumber(handle, f->name), f);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &l, const auto &r) { return l.first < r.first; });
    for (auto &entry : keyed) {
      *link = entry.second;
      link = &entry.second->next;
    }
  }
  *link = nullptr;

  for (Feature *f = term->features; f != nullptr; f = f->next) {
    if (f->count <= 1 || featureTypeKind(f->type) != kKindString) continue;
    std::vector<std::pair<int32_t, ValueWord>> values;
    for (int i = 0; i < f->count; i++)
      values.emplace_back(sdb_symbolNumber(handle, wordString(f->values[i])),
                          f->values[i]);
    std::stable_sort(values.begin(), values.end(),
                     [](const auto &l, const auto &r) { return l.first < r.first; });
    for (int i = 0; i < f->count; i++) f->values[i] = values[i].second;
  }
}

// Sorts a brother chain by offset, then the son chains of its terms.
Term *sortChain(Term *chain) {
  std::vector<Term *> terms;
  for (Term *t = chain; t != nullptr; t = t->brother) terms.push_back(t);
  std::stable_sort(terms.begin(), terms.end(), [](const Term *l, const Term *r) {
    return l->offset < r->offset;
  });
  for (size_t i = 0; i < terms.size(); i++) {
    terms[i]->brother = i + 1 < terms.size() ? terms[i + 1] : nullptr;
    terms[i]->son = sortChain(terms[i]->son);
  }
  return terms.empty() ? nullptr : terms.front();
}

}  // namespace

void Lst_sortFeatures(DraviHandle handle, Term *list) {
  if (handle == nullptr || handle->db == nullptr) return;
  // Depth first, a term before its sons and its sons before its brothers,
  // so that names new to the symbol store are numbered in text order.
  // Most lists are a single term: it is sorted without a stack.
  if (list != nullptr && list->son == nullptr && list->brother == nullptr) {
    sortTermFeatures(handle, list);
    return;
  }
  std::vector<Term *> pending;
  if (list != nullptr) pending.push_back(list);
  while (!pending.empty()) {
    Term *t = pending.back();
    pending.pop_back();
    sortTermFeatures(handle, t);
    if (t->brother != nullptr) pending.push_back(t->brother);
    if (t->son != nullptr) pending.push_back(t->son);
  }
}

Term *Lst_sortList(DraviHandle handle, Term *list) {
  if (handle == nullptr || handle->db == nullptr) return list;
  Lst_sortFeatures(handle, list);
  return sortChain(list);
}
