// Tests of the XML form of a list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "db_fixture.h"
#include "drl/drl_writer.h"
#include "drl/term.h"
#include "list_builder.h"

namespace {

// The three texts of an XML form joined by "|", after checking the array's
// shape; releases the array.
std::string joined(char **r) {
  EXPECT_NE(r, nullptr);
  // EXPECT_NE does not end the function, so this return keeps a null array from being read below.
  if (r == nullptr) return "";
  EXPECT_EQ(r[3], nullptr);
  std::string s = std::string(r[0]) + "|" + r[1] + "|" + r[2];
  // Each text is an allocation of its own and is released before the array that holds the
  // pointers.
  for (int i = 0; i < 3; i++) Dravi_Free(r[i]);
  Dravi_Free(r);
  return s;
}

class DrlXml : public ::testing::Test {
 protected:
  void SetUp() override { h = Dravi_Init(); }
  void TearDown() override { Dravi_Exit(h); }

  DraviHandle h = nullptr;
  LocalNames names;
  // Lists built by b point into names, so they are usable only while the fixture lives.
  ListBuilder b{[this](const std::string &s) { return names(s); }};
};

TEST_F(DrlXml, HeaderCarriesThePositionOnlyWhenTheOffsetIsNotZero) {
  Term *at3 = b.word("house", 3, {b.str("lx", {"house"}, 0, kTypeLx)});
  EXPECT_EQ(joined(Dravi_List2Xml(h, at3, 1)),
            "<char offset=\"3\" length=\"5\">house</char>\n<drl valid=\"1\">"
            "|(lx[house]);|</drl>\n");
  // Only the offset changes and the length is still 5, yet both attributes disappear. The second
  // argument shows up as the valid number, here -2.
  at3->offset = 0;
  EXPECT_EQ(joined(Dravi_List2Xml(h, at3, -2)),
            "<char>house</char>\n<drl valid=\"-2\">|(lx[house]);|</drl>\n");
  Term *noWord = b.term({b.bare("D")});
  EXPECT_EQ(joined(Dravi_List2Xml(h, noWord, 0)),
            "<char></char>\n<drl valid=\"0\">|(D);|</drl>\n");
  EXPECT_EQ(Dravi_List2Xml(h, nullptr, 1), nullptr);
  Lst_freeList(at3);
  Lst_freeList(noWord);
}

TEST_F(DrlXml, MarkupCharactersAreEscaped) {
  // The length counts the 8 characters of the raw text, not the longer escaped form.
  Term *t = b.word("a<b&\"c\">", 1, {b.str("lx", {"R&D"}, 0, kTypeLx),
                                    b.str("ch", {"<x>"}, 0, kTypeCh)});
  EXPECT_EQ(joined(Dravi_List2Xml(h, t, 1)),
            "<char offset=\"1\" length=\"8\">a&lt;b&amp;&quot;c&quot;&gt;"
            "</char>\n<drl valid=\"1\">|(lx[R&amp;D] ch[&lt;x&gt;]);|</drl>\n");
  Lst_freeList(t);
}

TEST_F(DrlXml, FilterWorksOnACopy) {
  Term *t = b.word("w", 2, {b.str("A", {"x"}), b.str("K", {"k"})});
  // calloc leaves the second entry null behind the one name. The name comes from the same table as
  // the feature's, so the pointers are equal.
  const char **filter = static_cast<const char **>(calloc(2, sizeof(char *)));
  filter[0] = names("K");
  h->featureFilter = filter;
  EXPECT_EQ(joined(Dravi_List2Xml(h, t, 1)),
            "<char offset=\"2\" length=\"1\">w</char>\n<drl valid=\"1\">"
            "|(K[k]);|</drl>\n");
  EXPECT_EQ(drlCompactText(t), "(A[x] K[k]);");
  Lst_freeList(t);
}

using DrlXmlSorted = DatabaseTest;

TEST_F(DrlXmlSorted, FeaturesAndValuesComeInSymbolOrder) {
  // Numbered in this order, so "zeta" sorts before "alpha".
  for (const char *s : {"zeta", "z2", "alpha", "a1"}) intern(s);
  // Both orders run against the numbering: alpha comes after zeta and a1 after z2, so the features
  // and alpha's values must each change places.
  Term *t = b.term({b.str("alpha", {"a1", "z2"}), b.str("zeta", {"x"})});
  EXPECT_EQ(joined(Dravi_List2Xml(handle, t, 1)),
            "<char></char>\n<drl valid=\"1\">|(zeta[x] alpha[z2,a1]);|"
            "</drl>\n");
  Lst_freeList(t);
}

}  // namespace
