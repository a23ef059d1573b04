// list_builder.h -- compact construction of DRL lists for the tests.
//
// Names and string values must be interned (compared by pointer).  A
// ListBuilder interns through a function: a local table for tests without a
// database, sdb_intern for tests with one.
#ifndef DRAVI_TESTS_DRL_LIST_BUILDER_H
#define DRAVI_TESTS_DRL_LIST_BUILDER_H

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "drl/term.h"

// Interns strings without a database: equal texts give one pointer.
class LocalNames {
 public:
  const char *operator()(const std::string &text) {
    return names_.insert(text).first->c_str();
  }

 private:
  std::set<std::string> names_;
};

class ListBuilder {
 public:
  using Intern = std::function<const char *(const std::string &)>;
  explicit ListBuilder(Intern intern) : intern_(std::move(intern)) {}

  const char *name(const std::string &text) { return intern_(text); }

  // A string-kind feature (type 1 "rd" unless given).
  Feature *str(const std::string &feature, std::vector<std::string> values,
               uint32_t flags = 0, uint32_t type = 1) {
    Feature *f = Lst_newFeature(type, name(feature));
    for (const std::string &v : values) Lst_addValue(f, stringWord(name(v)));
    f->flags = flags;
    return f;
  }
  // An integer feature (type 19 "sc" unless given).
  Feature *num(const std::string &feature, std::vector<int32_t> values,
               uint32_t flags = 0, uint32_t type = 19) {
    Feature *f = Lst_newFeature(type, name(feature));
    for (int32_t v : values) Lst_addValue(f, integerWord(v));
    f->flags = flags;
    return f;
  }
  // A symbol feature (type 20 "aj" unless given), values by index.
  Feature *sym(const std::string &feature, std::vector<int> values,
               uint32_t flags = 0, uint32_t type = 20) {
    Feature *f = Lst_newFeature(type, name(feature));
    for (int v : values) Lst_addValue(f, static_cast<ValueWord>(v));
    f->flags = flags;
    return f;
  }
  // A feature of kind none (type 24 "no" unless given).
  Feature *bare(const std::string &feature, uint32_t flags = 0,
                uint32_t type = 24) {
    Feature *f = Lst_newFeature(type, name(feature));
    f->flags = flags;
    return f;
  }

  // A term with the features (in order) and the sons (in order).
  Term *term(std::initializer_list<Feature *> features,
             std::initializer_list<Term *> sons = {}, int32_t type = 0) {
    Term *t = Lst_newTerm(type);
    for (Feature *f : features) Lst_appendFeature(t, f);
    for (Term *s : sons) Lst_appendSon(t, s);
    return t;
  }
  // The same with input text and position.
  Term *word(const std::string &text, int32_t offset,
             std::initializer_list<Feature *> features,
             std::initializer_list<Term *> sons = {}) {
    Term *t = term(features, sons);
    t->string = name(text);
    t->offset = offset;
    t->length = static_cast<int32_t>(text.size());
    return t;
  }

  // Links the terms as brothers and returns the first.
  static Term *chain(std::initializer_list<Term *> terms) {
    Term *first = nullptr;
    for (Term *t : terms) {
      if (first == nullptr)
        first = t;
      else
        Lst_appendBrother(first, t);
    }
    return first;
  }

 private:
  Intern intern_;
};

// Deep structural equality: types, strings, positions, features (order,
// types, names, counts, values, flags) and the son and brother structure.
inline bool sameStructure(const Term *a, const Term *b, std::string *why) {
  for (; a != nullptr || b != nullptr; a = a->brother, b = b->brother) {
    if (a == nullptr || b == nullptr) return *why = "chain length", false;
    if (a->type != b->type) return *why = "term type", false;
    if (a->string != b->string) return *why = "term string", false;
    if (a->offset != b->offset || a->length != b->length)
      return *why = "position", false;
    const Feature *f = a->features, *g = b->features;
    for (; f != nullptr || g != nullptr; f = f->next, g = g->next) {
      if (f == nullptr || g == nullptr) return *why = "feature count", false;
      if (f->type != g->type || f->name != g->name || f->count != g->count ||
          f->flags != g->flags)
        return *why = "feature", false;
      for (int i = 0; i < f->count; i++) {
        if (f->values[i] != g->values[i]) return *why = "value", false;
      }
    }
    if (!sameStructure(a->son, b->son, why)) return false;
  }
  return true;
}

#endif  // DRAVI_TESTS_DRL_LIST_BUILDER_H
