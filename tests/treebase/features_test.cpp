// Tests of feature declarations and the handle shortcuts built from them.
#include <cstdlib>
#include <string>
#include <vector>

#include "dravidb/symbols.h"
#include "drl/term.h"
#include "support/database_fixture.h"
#include "treebase/features.h"

namespace {

// Copies the strings of an array that ends in a null pointer, so the result stays valid after the
// caller frees the array. A null array also gives an empty vector; a test that must tell the two
// apart checks the pointer itself.
std::vector<std::string> strings(const char **array) {
  std::vector<std::string> out;
  for (const char **p = array; p != nullptr && *p != nullptr; p++) out.push_back(*p);
  return out;
}

// The one value of the one feature of a one-term list, or "".
std::string caseValue(const Term *term) {
  // Any other shape gives "": no term, a second term, no feature, a second feature, or a number of
  // values other than one. A comparison with a real value therefore checks the shape of the term
  // as well.
  if (term == nullptr || term->brother != nullptr || term->features == nullptr ||
      term->features->next != nullptr || term->features->count != 1)
    return "";
  return wordString(term->features->values[0]);
}

}  // namespace

using Features = DatabaseTest;

TEST_F(Features, TypesAreDeclaredReplacedAndUndeclaredNamesGet43) {
  // The order matters: finding a symbol does not add it and gives -1, while asking for the type
  // does add the name. The second search can succeed only after the type was asked for.
  EXPECT_EQ(sdb_findSymbol(handle, "gender"), -1);
  EXPECT_EQ(dbfs_getFeatureType(handle, "gender"), kUndeclaredFeature);
  EXPECT_GT(sdb_findSymbol(handle, "gender"), 0);  // asking added the name

  EXPECT_EQ(dbfs_setFeatureType(handle, "gender", 5), 1);
  EXPECT_EQ(dbfs_getFeatureType(handle, "gender"), 5);
  // Setting the same type again succeeds like a change of type does.
  EXPECT_EQ(dbfs_setFeatureType(handle, "gender", 5), 1);
  EXPECT_EQ(dbfs_setFeatureType(handle, "gender", 20), 1);
  EXPECT_EQ(dbfs_getFeatureType(handle, "gender"), 20);
  reopen();
  EXPECT_EQ(dbfs_getFeatureType(handle, "gender"), 20);
  const char **list = dbfs_getFeatureList(handle);
  // One entry shows that going from type 5 to 20 replaced the declaration instead of adding a
  // second one.
  EXPECT_EQ(strings(list).size(), 1u);
  free(list);
}

// The result of dbfs_addValue has two meanings. A new value gives the number of values the feature
// had before, here 0, 1 and 2; a value already there gives its stored kind. So the second "pl"
// returns 3, its kind, and not its position 1.
TEST_F(Features, ValuesAreCountedAndKeepTheirFirstKind) {
  EXPECT_EQ(dbfs_checkValue(handle, "num", "anything"), 0);  // no values at all
  EXPECT_EQ(dbfs_addValue(handle, "num", "sg", 0), 0);
  EXPECT_EQ(dbfs_addValue(handle, "num", "pl", 3), 1);
  EXPECT_EQ(dbfs_addValue(handle, "num", "pl", 7), 3);  // kept, kind returned
  EXPECT_EQ(dbfs_addValue(handle, "num", "du", 0), 2);
  EXPECT_EQ(dbfs_checkValue(handle, "num", "sg"), 0);
  EXPECT_EQ(dbfs_checkValue(handle, "num", "pl"), 3);
  // Once a feature has values, one that is not among them gives -1. Before that, any value passes
  // with 0, the same result as for a known value of kind 0.
  EXPECT_EQ(dbfs_checkValue(handle, "num", "xx"), -1);
  const char **values = dbfs_getValues(handle, "num");
  EXPECT_EQ(strings(values), (std::vector<std::string>{"sg", "pl", "du"}));
  free(values);
  // A feature without values gives an array that must still be freed, unlike dbfs_getFeatureList,
  // which returns null when nothing is declared.
  values = dbfs_getValues(handle, "other");
  ASSERT_NE(values, nullptr);  // the terminator alone
  EXPECT_EQ(values[0], nullptr);
  free(values);
}

// The expected order is that of declaration; the alphabet would give case, cat, lex.
TEST_F(Features, FeatureListFollowsIndexOrder) {
  const char *names[] = {"lex", "cat", "case"};
  for (const char *name : names) ASSERT_EQ(dbfs_setFeatureType(handle, name, 1), 1);
  const char **list = dbfs_getFeatureList(handle);
  EXPECT_EQ(strings(list), (std::vector<std::string>{"lex", "cat", "case"}));
  // The names are the interned copies.
  EXPECT_EQ(list[1], sdb_intern(handle, "cat"));
  free(list);

  char **exported = Dravi_GetFeatureList(handle);
  ASSERT_NE(exported, nullptr);
  EXPECT_STREQ(exported[2], "case");
  // One Dravi_Free releases the exported list; its strings are not freed one by one. The internal
  // list above goes to plain free instead.
  Dravi_Free(exported);

  Dravi_Close(handle);
  // The handle outlives the close, so the call can fail with null and leave its message on the
  // handle.
  EXPECT_EQ(Dravi_GetFeatureList(handle), nullptr);
  EXPECT_STREQ(Dravi_ErrorMessage(handle), "No open database");
}

TEST_F(Features, EmptyDeclarationsGiveNoList) {
  EXPECT_EQ(dbfs_getFeatureList(handle), nullptr);
  dbfs_initFeatures(handle);  // changes nothing
  EXPECT_EQ(handle->lxFeature, nullptr);
  EXPECT_EQ(handle->upperCaseTerm, nullptr);
}

// The type number decides which member of the handle is filled, not the name: type 5 fills
// mcFeature from "morph" here and from "cat" in a later test. Each row pairs a type with its
// member, so one loop can declare the features and another can check them.
TEST_F(Features, InitFillsSpecialNamesMcValuesAndCaseTerms) {
  struct {
    const char *name;
    int type;
    const char *DraviHandleRec::*member;
  } specials[] = {
      {"lemma", 0, &DraviHandleRec::lxFeature},  {"role", 4, &DraviHandleRec::rlFeature},
      {"morph", 5, &DraviHandleRec::mcFeature},  {"chars", 10, &DraviHandleRec::chFeature},
      {"left", 17, &DraviHandleRec::ltFeature},  {"right", 18, &DraviHandleRec::rtFeature},
      {"tpl", 27, &DraviHandleRec::tpFeature},   {"tcat", 40, &DraviHandleRec::tcFeature},
      {"unknown", 41, &DraviHandleRec::yyFeature},
  };
  for (auto &s : specials) ASSERT_EQ(dbfs_setFeatureType(handle, s.name, s.type), 1);
  ASSERT_EQ(dbfs_setFeatureType(handle, "case", 14), 1);
  ASSERT_EQ(dbfs_setFeatureType(handle, "plain", 1), 1);
  dbfs_addValue(handle, "case", "up", 0);
  dbfs_addValue(handle, "case", "low", 0);
  dbfs_addValue(handle, "morph", "N", 0);
  dbfs_addValue(handle, "morph", "V", 0);

  dbfs_initFeatures(handle);
  for (auto &s : specials) EXPECT_EQ(handle->*s.member, sdb_intern(handle, s.name)) << s.name;
  // The values come from "morph", the feature declared with type 5, in the order they were added.
  EXPECT_EQ(strings(handle->mcValues), (std::vector<std::string>{"N", "V"}));
  // The first value of the type 14 feature stands for upper case and the second for lower case.
  EXPECT_EQ(caseValue(handle->upperCaseTerm), "up");
  EXPECT_EQ(caseValue(handle->lowerCaseTerm), "low");
  EXPECT_EQ(handle->upperCaseTerm->features->type, 14u);
  EXPECT_EQ(handle->upperCaseTerm->features->name, sdb_intern(handle, "case"));

  // The shortcuts point into the database's strings: closing drops them.
  Dravi_Close(handle);
  EXPECT_EQ(handle->lxFeature, nullptr);
  EXPECT_EQ(handle->mcValues, nullptr);
  EXPECT_EQ(handle->upperCaseTerm, nullptr);
}

// With no values both terms stay null, and with one value only the upper case term is made. The
// second call shows that dbfs_initFeatures can run again on an open handle and picks up values
// added since.
TEST_F(Features, CaseTermsFollowTheNumberOfCaseValues) {
  ASSERT_EQ(dbfs_setFeatureType(handle, "cs", 14), 1);
  dbfs_initFeatures(handle);
  EXPECT_EQ(handle->upperCaseTerm, nullptr);
  EXPECT_EQ(handle->lowerCaseTerm, nullptr);

  dbfs_addValue(handle, "cs", "upper", 0);
  dbfs_initFeatures(handle);
  EXPECT_EQ(caseValue(handle->upperCaseTerm), "upper");
  EXPECT_EQ(handle->lowerCaseTerm, nullptr);
}

// The kind of a value is its position in fixedValues, whatever feature it belongs to. "ja" and
// "oui" both have kind 1, so the later one takes the place of the earlier; "plain" has kind 0 and
// is not entered, which leaves position 0 null.
TEST_F(Features, FixedValuesTakeTheLastValueOfEachKind) {
  dbfs_getFixedValues(handle);
  EXPECT_EQ(handle->fixedValues, nullptr);  // no kinds declared

  dbfs_addValue(handle, "agree", "ja", 1);     // "yes"
  dbfs_addValue(handle, "agree", "nein", 2);   // "no"
  dbfs_addValue(handle, "dir", "links", 3);    // "left"
  dbfs_addValue(handle, "dir", "plain", 0);
  dbfs_addValue(handle, "other", "oui", 1);    // later in index order: wins
  dbfs_getFixedValues(handle);
  ASSERT_NE(handle->fixedValues, nullptr);
  EXPECT_STREQ(handle->fixedValues[1], "oui");
  EXPECT_STREQ(handle->fixedValues[2], "nein");
  EXPECT_STREQ(handle->fixedValues[3], "links");
  EXPECT_EQ(handle->fixedValues[0], nullptr);
  EXPECT_EQ(handle->fixedValues[4], nullptr);
  // Positions without a value must be readable and null, up to this one at least.
  EXPECT_EQ(handle->fixedValues[19], nullptr);
  EXPECT_EQ(handle->fixedValues[2], sdb_intern(handle, "nein"));
}

TEST_F(Features, CaseTermsFollowNumericSymbolOrderPast255) {
  ASSERT_EQ(dbfs_setFeatureType(handle, "case", 14), 1);
  // Fills up the symbol numbers so that the next new name gets 255 and the one after it 256. The
  // counter only keeps the names distinct; the loop ends on the highest number in use, however
  // many symbols were there before.
  for (int i = 0; handle->db->maxSymIdx < 254; i++)
    sdb_intern(handle, ("filler" + std::to_string(i)).c_str());
  // The two names must be asked for in this order, since each gets its number here. The values
  // added below then reuse these numbers.
  ASSERT_EQ(sdb_symbolNumber(handle, "up"), 255);   // bytes ff 00 00 00
  ASSERT_EQ(sdb_symbolNumber(handle, "low"), 256);  // bytes 00 01 00 00: first in the index
  dbfs_addValue(handle, "case", "up", 0);
  dbfs_addValue(handle, "case", "low", 0);
  dbfs_initFeatures(handle);
  // By number "up" comes first, 255 before 256, though the index meets "low" first. Taking the
  // values in index order would swap the two terms.
  EXPECT_EQ(caseValue(handle->upperCaseTerm), "up");
  EXPECT_EQ(caseValue(handle->lowerCaseTerm), "low");
}

TEST_F(Features, OpeningADatabaseFillsTheShortcuts) {
  ASSERT_EQ(dbfs_setFeatureType(handle, "lemma", 0), 1);
  ASSERT_EQ(dbfs_setFeatureType(handle, "cat", 5), 1);
  ASSERT_EQ(dbfs_setFeatureType(handle, "case", 14), 1);
  dbfs_addValue(handle, "cat", "noun", 0);
  dbfs_addValue(handle, "case", "up", 0);
  dbfs_addValue(handle, "case", "low", 0);
  dbfs_addValue(handle, "agree", "ja", 1);
  ASSERT_EQ(Dravi_Close(handle), 1);

  // Only Dravi_Open is called on this second handle, so every shortcut checked below was filled by
  // opening and read from the stored files. The first handle is closed before that.
  DraviHandle other = Dravi_Init();
  ASSERT_EQ(Dravi_Open(other, stem.c_str(), "r"), 1);
  EXPECT_STREQ(other->lxFeature, "lemma");
  EXPECT_STREQ(other->mcFeature, "cat");
  EXPECT_EQ(strings(other->mcValues), std::vector<std::string>{"noun"});
  EXPECT_EQ(caseValue(other->upperCaseTerm), "up");
  EXPECT_EQ(caseValue(other->lowerCaseTerm), "low");
  ASSERT_NE(other->fixedValues, nullptr);
  // "ja" was added with kind 1 to a feature that was never given a type, and still reaches its
  // position.
  EXPECT_STREQ(other->fixedValues[1], "ja");
  Dravi_Exit(other);
}
