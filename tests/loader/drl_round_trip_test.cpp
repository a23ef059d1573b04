// Property: the compact text that the writer makes of a list reads back
// into the same list.  The lists are random, within what the notation can
// say: no group terms, declared features of the types they carry, string
// values without token characters, every non-none feature with values or
// flags, a "ch" feature with one value.  Term strings and positions are
// set on the random lists too: the compact text leaves them out, so the
// list read back has none.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "drl/drl_writer.h"
#include "drl/feature_types.h"
#include "reader_fixture.h"

namespace {

// Equal types, features (order, types, names, counts, values, flags) and
// son and brother structure; `read` carries no term strings or positions.
// (Lst_sameLists is too weak for this: it looks at first sons only and
// matches a feature with the first of the same name.)
bool sameLists(const Term *made, const Term *read, std::string *why) {
  for (; made != nullptr || read != nullptr;
       made = made->brother, read = read->brother) {
    if (made == nullptr || read == nullptr) return *why = "chain length", false;
    if (made->type != read->type) return *why = "term type", false;
    if (read->string != nullptr || read->offset != 0 || read->length != 0)
      return *why = "position", false;
    const Feature *f = made->features, *g = read->features;
    for (; f != nullptr || g != nullptr; f = f->next, g = g->next) {
      if (f == nullptr || g == nullptr) return *why = "feature count", false;
      if (f->type != g->type || f->name != g->name || f->count != g->count ||
          f->flags != g->flags)
        return *why = std::string("feature ") + f->name, false;
      for (int i = 0; i < f->count; i++)
        if (f->values[i] != g->values[i])
          return *why = std::string("value of ") + f->name, false;
    }
    if (!sameLists(made->son, read->son, why)) return false;
  }
  return true;
}

class RoundTrip : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    for (const auto &d : kDeclarations) declare(d.name, d.type);
    declareValue("fv", "v1", 0);
    declareValue("fv", "v2", 0);
    declareValue("aj", "ja", 1);
    declareValue("aj", "links", 3);
  }

  struct Declaration {
    const char *name;
    int type;
  };
  static constexpr Declaration kDeclarations[] = {
      {"lex", 0}, {"rd", 1},  {"quo", 11}, {"cp", 29}, {"fv", 1},
      {"sc", 19}, {"os", 22}, {"lt", 17},  {"rt", 18}, {"aj", 20},
      {"sl", 28}, {"neg", 24}, {"tc", 40}, {"fl", 26}, {"ch", 10}};

  int uniform(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  }
  bool chance(int percent) { return uniform(1, 100) <= percent; }

  // A string value: one to six symbol characters, not a flag letter, not
  // beginning with '*' unless asked.
  std::string word(bool variable = false) {
    static const std::vector<std::string> pieces = {
        "a", "b", "z", "Q", "7", "-", "_", ":", "\"", ".", "*", "\xC3\xA4", "C"};
    std::string w = variable ? "*" : "";
    for (int n = uniform(1, 6); n > 0; n--) {
      w += pieces[static_cast<size_t>(uniform(0, static_cast<int>(pieces.size()) - 1))];
    }
    if (w == "C" || w[0] == '*') w = (variable ? "*" : "w") + w;
    return w;
  }
  std::string rawText() {
    static const char pieces[] = "ab ,();[(*xC";
    std::string w;
    for (int n = uniform(0, 8); n > 0; n--) w += pieces[uniform(0, 11)];
    return w;
  }
  int32_t number() {
    switch (uniform(0, 4)) {
      case 0:
        return INT32_MIN;
      case 1:
        return INT32_MAX;
      case 2:
        return uniform(-9, 9);
      default:
        return std::uniform_int_distribution<int32_t>(INT32_MIN, INT32_MAX)(random);
    }
  }
  uint32_t flags() { return chance(30) ? static_cast<uint32_t>(uniform(1, 7)) : 0; }
  const char *pick(std::initializer_list<const char *> names) {
    return name(names.begin()[uniform(0, static_cast<int>(names.size()) - 1)]);
  }

  Feature *feature() {
    Feature *f = nullptr;
    int values = uniform(1, 3);
    switch (uniform(0, 9)) {
      case 0: {  // string
        const char *n = pick({"lex", "rd", "quo", "cp"});
        f = Lst_newFeature(static_cast<uint32_t>(dbfs_getFeatureType(handle, n)), n);
        for (; values > 0; values--) Lst_addValue(f, stringWord(name(word().c_str())));
        f->flags = flags();
        break;
      }
      case 1:  // value variable; later values may begin with '*' too
        f = Lst_newFeature(kTypeValueVariable, pick({"rd", "cp"}));
        Lst_addValue(f, stringWord(name(word(true).c_str())));
        for (; values > 1; values--)
          Lst_addValue(f, stringWord(name(word(chance(50)).c_str())));
        f->flags = flags();
        break;
      case 2:  // declared values
        f = Lst_newFeature(1, name("fv"));
        for (; values > 0; values--) Lst_addValue(f, stringWord(pick({"v1", "v2"})));
        break;
      case 3:  // integers
      case 4: {
        const char *n = pick({"sc", "os", "lt", "rt"});
        f = Lst_newFeature(static_cast<uint32_t>(dbfs_getFeatureType(handle, n)), n);
        for (; values > 0; values--) Lst_addValue(f, integerWord(number()));
        f->flags = flags();
        break;
      }
      case 5: {  // symbols, 0 "dummy" to 18
        const char *n = pick({"aj", "sl"});
        f = Lst_newFeature(static_cast<uint32_t>(dbfs_getFeatureType(handle, n)), n);
        for (; values > 0; values--)
          Lst_addValue(f, static_cast<ValueWord>(uniform(0, kMaxSymbolValue)));
        f->flags = flags();
        break;
      }
      case 6: {  // flags alone
        const char *n = pick({"rd", "sc", "aj", "quo"});
        f = Lst_newFeature(static_cast<uint32_t>(dbfs_getFeatureType(handle, n)), n);
        f->flags = static_cast<uint32_t>(uniform(1, 7));
        break;
      }
      case 7: {  // kind none
        const char *n = pick({"neg", "tc", "fl"});
        f = Lst_newFeature(static_cast<uint32_t>(dbfs_getFeatureType(handle, n)), n);
        break;
      }
      case 8:
        f = Lst_newFeature(kTypeCh, name("ch"));
        Lst_addValue(f, stringWord(name(rawText().c_str())));
        break;
      default:
        f = Lst_newFeature(kTypeFeatureVariable, pick({"*V", "*W", "*X1"}));
        break;
    }
    return f;
  }

  Term *term(int depth) {
    int type = chance(85) ? kTermOrdinary : uniform(kTermCon, kTermNil);
    Term *t = Lst_newTerm(type);
    if (chance(50)) {
      t->string = name(word().c_str());
      t->offset = uniform(0, 500);
      t->length = uniform(1, 20);
    }
    if (type == kTermOrdinary) {
      for (int n = uniform(0, 4); n > 0; n--) Lst_appendFeature(t, feature());
      // A feature variable that stands alone on a term (or beside one of
      // type 24) is a term variable.
      if (chance(15)) {
        Lst_freeFeatures(t->features);
        t->features = Lst_newFeature(kTypeTermVariable, pick({"*V", "*T"}));
        if (chance(50)) Lst_appendFeature(t, Lst_newFeature(24, name("neg")));
      }
    }
    if (depth < 7 && t->features != nullptr && t->features->type != kTypeTermVariable) {
      for (int n = uniform(0, depth < 3 ? 3 : 1); n > 0; n--)
        Lst_appendSon(t, term(depth + 1));
    }
    // The leaf rule: a lone feature variable on a leaf reads back as a term
    // variable.
    Feature *f = t->features;
    if (t->son == nullptr && f != nullptr && f->next == nullptr &&
        f->type == kTypeFeatureVariable)
      f->type = kTypeTermVariable;
    if (t->son == nullptr && f != nullptr && f->next != nullptr &&
        f->next->next == nullptr) {
      Feature *g = f->next;
      if (f->type == kTypeFeatureVariable && g->type == 24) f->type = kTypeTermVariable;
      if (g->type == kTypeFeatureVariable && f->type == 24) g->type = kTypeTermVariable;
    }
    return t;
  }

  Term *list() {
    Term *first = term(1);
    for (int n = uniform(0, 2); n > 0; n--) Lst_appendBrother(first, term(1));
    return first;
  }

  std::mt19937 random;
};

constexpr RoundTrip::Declaration RoundTrip::kDeclarations[];

TEST_F(RoundTrip, CompactTextReadsBackIntoTheSameList) {
  for (unsigned seed = 1; seed <= 400; seed++) {
    random.seed(seed);
    List made(list());
    std::string text = drlCompactText(made.get());
    List back = read(text);
    ASSERT_NE(back, nullptr) << "seed " << seed << ": " << text;
    std::string why;
    EXPECT_TRUE(sameLists(made.get(), back.get(), &why))
        << "seed " << seed << ": " << why << "\n" << text;
    EXPECT_EQ(drlCompactText(back.get()), text);
  }
  EXPECT_TRUE(messages.empty());
}

// The three texts of the writer that the reader once refused.
TEST_F(RoundTrip, WriterTextsOfLtNegativeNumbersAndSymbols) {
  Term *t = Lst_newTerm(kTermOrdinary);
  Feature *lt = Lst_newFeature(kTypeLt, name("lt"));
  Lst_addValue(lt, integerWord(3));
  Feature *sc = Lst_newFeature(19, name("sc"));
  Lst_addValue(sc, integerWord(-3));
  Feature *aj = Lst_newFeature(20, name("aj"));
  Lst_addValue(aj, 4);
  Lst_addValue(aj, 1);
  Lst_appendFeature(t, lt);
  Lst_appendFeature(t, sc);
  Lst_appendFeature(t, aj);
  List made(t);
  std::string text = drlCompactText(made.get());
  EXPECT_EQ(text, "(lt[3] sc[-3] aj[right,yes]);");
  List back = read(text);
  ASSERT_NE(back, nullptr);
  std::string why;
  EXPECT_TRUE(sameLists(made.get(), back.get(), &why)) << why;
}

}  // namespace
