// Tests of result objects: lifetimes, accessors and their refusals.  Run
// under ASan, a wrong count shows as a leak or a double release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/objects.h"
#include "dravi/dravi.h"
#include "drl/feature_types.h"
#include "drl/ptr_list.h"
#include "drl/term.h"

namespace {

// (head [cat:x,y flags C|N] (son) (son2)) with names that need no database.
Term *sampleTree() {
  Term *head = Lst_newTerm(kTermOrdinary);
  Feature *cat = Lst_newFeature(1, "cat");
  Lst_addValue(cat, stringWord("x"));
  Lst_addValue(cat, stringWord("y"));
  // Flags are stored apart from the values, but Dravi_GetFeatureValues lists them behind the
  // values, so cat reads back as x, y, C, N.
  cat->flags = kFlagC | kFlagN;
  Lst_appendFeature(head, cat);
  Feature *pos = Lst_newFeature(19, "pos");
  // The number is packed into a value word here; the accessor turns it back into the text "-3".
  Lst_addValue(pos, integerWord(-3));
  Lst_appendFeature(head, pos);
  Feature *dir = Lst_newFeature(20, "dir");
  Lst_addValue(dir, 3);  // "left"
  Lst_appendFeature(head, dir);
  // The order of the sons matters to the tests: the ordinary term is the one Dravi_GetSonTerm
  // gives, and the kTermCon term is its brother.
  Lst_appendSon(head, Lst_newTerm(kTermOrdinary));
  Lst_appendSon(head, Lst_newTerm(kTermCon));
  return head;
}

// Takes null as an empty list and stops at the null entry. The strings are copied, so the result
// stays valid after the caller frees the block.
std::vector<std::string> names(char **list) {
  std::vector<std::string> out;
  for (char **p = list; p != nullptr && *p != nullptr; p++) out.push_back(*p);
  return out;
}

}  // namespace

TEST(Objects, ListSharedByAResultListAndACallerOutlivesTheFirstDelete) {
  DraviObject result = newResultList(2);
  ResultListObject *r = asResultList(result);
  r->entries[0] = passListObj(sampleTree());
  // The entries are filled by hand, so the count has to follow. There is room for 2 but the count
  // is 1, and index 1 is therefore refused although its slot exists.
  r->count = 1;

  // The caller gets a reference of its own, separate from the one in the result list, and has to
  // release it.
  DraviObject mine = Dravi_GetResult(result, 0);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(Dravi_GetResult(result, 1), nullptr);  // index == count
  EXPECT_EQ(Dravi_GetResult(result, -1), nullptr);
  Dravi_FreeObject(result);                        // the list stays mine
  char *text = Dravi_GetString(mine);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::string(text).find("cat"), std::string::npos);
  Dravi_Free(text);
  Dravi_FreeObject(mine);
}

TEST(Objects, TermObjectsKeepTheirListAliveInEveryReleaseOrder) {
  // Order 0 releases list, first, son, second; order 1 starts with second and ends with list;
  // order 2 releases first before list. A term points into the tree of its list, so the tree may
  // go only with the last of the four references.
  for (int order = 0; order < 3; order++) {
    DraviObject list = passListObj(sampleTree());
    DraviObject first = Dravi_GetFirstTerm(list);
    DraviObject son = Dravi_GetSonTerm(first);
    DraviObject second = Dravi_GetBrotherTerm(son);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Dravi_GetBrotherTerm(second), nullptr);
    EXPECT_EQ(Dravi_GetSonTerm(son), nullptr);
    std::vector<DraviObject> objects = {list, first, son, second};
    if (order == 1) std::swap(objects[0], objects[3]);
    if (order == 2) std::swap(objects[0], objects[1]);
    for (DraviObject o : objects) Dravi_FreeObject(o);
  }
}

TEST(Objects, TermTypeAndFeatureAccessors) {
  Term *tree = sampleTree();
  // A string literal, so the test relies on the release of the tree leaving this text alone.
  tree->string = "Houses";
  tree->offset = 5;
  tree->length = 6;
  DraviObject list = passListObj(tree);
  DraviObject head = Dravi_GetFirstTerm(list);
  EXPECT_EQ(Dravi_GetTermType(head), nullptr);  // ordinary term
  char *text = Dravi_GetTermString(head);
  EXPECT_STREQ(text, "Houses");
  Dravi_Free(text);
  EXPECT_EQ(Dravi_GetTermOffset(head), 5);
  EXPECT_EQ(Dravi_GetTermLength(head), 6);
  DraviObject son = Dravi_GetSonTerm(head);
  DraviObject con = Dravi_GetBrotherTerm(son);
  // A term without a string gives null, not an empty text, so there is nothing to free here.
  EXPECT_EQ(Dravi_GetTermString(son), nullptr);
  EXPECT_EQ(Dravi_GetTermOffset(list), 0);  // not a term object
  char *type = Dravi_GetTermType(con);
  EXPECT_STREQ(type, "CON");
  Dravi_Free(type);

  char **features = Dravi_GetTermFeatures(head);
  EXPECT_EQ(names(features), (std::vector<std::string>{"cat", "pos", "dir"}));
  Dravi_Free(features);

  struct {
    const char *feature;
    std::vector<std::string> values;
  } cases[] = {
      {"cat", {"x", "y", "C", "N"}},
      {"pos", {"-3"}},
      {"dir", {"left"}},
      {"missing", {}},
  };
  // A feature the term lacks gives a list holding just the null entry, not a null pointer:
  // "missing" yields no names, yet its block still has to be freed.
  for (auto &c : cases) {
    char **values = Dravi_GetFeatureValues(head, c.feature);
    ASSERT_NE(values, nullptr) << c.feature;
    EXPECT_EQ(names(values), c.values) << c.feature;
    Dravi_Free(values);
  }
  for (DraviObject o : {list, head, son, con}) Dravi_FreeObject(o);
}

TEST(Objects, SegmentsAndSegmentInformation) {
  DraviObject segment = newSegmentObj("walk", 2);
  SegmentObject *s = asSegment(segment);
  // passListObj takes the tree over without copying it, and the new information object takes over
  // the list reference in turn, so the test releases neither by itself.
  s->entries[0] = newSeginfoObj(passListObj(sampleTree()), "verb", nullptr);
  s->entries[1] = newSeginfoObj(nullptr, nullptr, "again");

  char *text = Dravi_GetString(segment);
  EXPECT_STREQ(text, "walk");
  Dravi_Free(text);
  DraviObject info = Dravi_GetSegmentInfo(segment, 0);
  // With two entries the valid indexes are 0 and 1, so 2 is the first one refused.
  EXPECT_EQ(Dravi_GetSegmentInfo(segment, 2), nullptr);
  char *contin = Dravi_GetSeginfoContin(info);
  EXPECT_STREQ(contin, "verb");
  Dravi_Free(contin);
  // Entry 0 was built without a reentry, and the absent part reads as null.
  EXPECT_EQ(Dravi_GetSeginfoReentry(info), nullptr);
  DraviObject list = Dravi_GetList(info);
  ASSERT_NE(list, nullptr);
  Dravi_FreeObject(segment);  // info and list are still held
  Dravi_FreeObject(info);
  EXPECT_EQ(Dravi_GetSegmentInfo(list, 0), nullptr);  // not a segment
  // The head holds on to the list, so the list reference can be released before it.
  DraviObject head = Dravi_GetFirstTerm(list);
  Dravi_FreeObject(list);
  Dravi_FreeObject(head);
}

TEST(Objects, VectorsCopyTheirListsAndRefuseEntriesBeyondTheirRoom) {
  Term *tree = sampleTree();
  DraviObject vector = newVectorObj(1);
  DraviObject a = newListObj(tree);  // a copy: tree stays ours
  DraviObject b = newListObj(nullptr);
  EXPECT_EQ(addVectorEntry(vector, a), 1);
  EXPECT_EQ(addVectorEntry(vector, b), 0);
  EXPECT_EQ(addVectorEntry(a, b), 0);  // not a vector
  // Adding an entry does not use up the caller's reference: a is released here, and entry 0 of the
  // vector can still be read below.
  Dravi_FreeObject(a);
  Dravi_FreeObject(b);

  DraviObject entry = Dravi_GetVectorEntry(vector, 0);
  EXPECT_EQ(Dravi_GetVectorEntry(vector, 1), nullptr);
  // The pointers differ because newListObj copied the tree, so equality has to be checked by
  // content with Lst_sameLists.
  EXPECT_NE(Dravi_GetTermFromListObject(entry), tree);
  EXPECT_EQ(Lst_sameLists(Dravi_GetTermFromListObject(entry), tree), 1);
  Dravi_FreeObject(entry);

  PtrList *lists = Dravi_GetTermListFromVector(vector);
  ASSERT_NE(lists, nullptr);
  ASSERT_EQ(lists->count, 1);
  // The new vector copies the terms too, which is why the lists can be freed below while it is
  // still in use.
  DraviObject again = Dravi_GetVectorFromTermList(lists);
  EXPECT_EQ(asVector(again)->count, 1);
  // The terms in the pointer list belong to the test. They go first, because PtrList_free releases
  // the list itself and not the terms it points to.
  PtrList_forEach(lists, [](void *item) { Lst_freeList(static_cast<Term *>(item)); });
  PtrList_free(lists);
  Dravi_FreeObject(again);
  Dravi_FreeObject(vector);
  // No object ever took this tree over, so it is freed directly.
  Lst_freeList(tree);
}

TEST(Objects, ForeignObjectsAreLeftAlone) {
  struct {
    const void *descriptor;
    int32_t refCount;
  } fake = {&fake, 1};
  // The first word points at the record itself, which is no descriptor of the library, so
  // objectKind answers -1. With a count of 1, a release that skipped this check would try to free
  // a variable on the stack.
  DraviObject object = reinterpret_cast<DraviObject>(&fake);
  EXPECT_EQ(objectKind(object), -1);
  Dravi_FreeObject(object);  // refused, nothing touched
  EXPECT_EQ(fake.refCount, 1);
  EXPECT_EQ(Dravi_GetString(object), nullptr);
  EXPECT_EQ(Dravi_GetResult(object, 0), nullptr);
  Dravi_FreeObject(nullptr);
  // Without a list and a term no object is made.
  EXPECT_EQ(newTermObj(nullptr, nullptr), nullptr);
}
