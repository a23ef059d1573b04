// Tests of the compact and formatted DRL texts, the short form, the trace
// dump and Dravi_List2String.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/trace.h"
#include "drl/drl_writer.h"
#include "drl/term.h"
#include "list_builder.h"
#include "support/temp_dir.h"

namespace {

// Builds small terms by hand and compares the text each writer makes of them, character by
// character. The compact, formatted and dump texts share one feature writer that takes a style;
// the styles differ in how they name symbols, place flags and mark values they can't write. Terms
// and features belong to the tests and are freed there, as are the returned C strings. A handle is
// needed just where the grammar's own symbol names, the trace log or the feature filter come into
// play.
class DrlWriter : public ::testing::Test {
 protected:
  // Declared before the builder, whose lambda takes its names from here, so no database is needed.
  LocalNames names;
  ListBuilder b{[this](const std::string &s) { return names(s); }};

  // (A[x,y,C] (B[z]) (D)) with A and B string features, D of kind none.
  Term *example() {
    return b.term({b.str("A", {"x", "y"}, kFlagC)},
                  {b.term({b.str("B", {"z"})}), b.term({b.bare("D")})});
  }
  // Takes plain ints and narrows them here, so that the tables of cases need no casts. Without a
  // handle, symbol values have no names.
  static std::string format(const Term *list, int width, int indent,
                            int mode, DraviHandle h = nullptr) {
    return drlFormattedText(h, list, static_cast<int16_t>(width),
                            static_cast<int16_t>(indent),
                            static_cast<int16_t>(mode));
  }
};

TEST_F(DrlWriter, CompactFeatureText) {
  struct Case {
    Feature *feature;
    const char *expected;
  };
  Case cases[] = {
      {b.str("A", {"x", "y"}), "A[x,y]"},
      {b.str("A", {}), "A[]"},
      // Flags in the order C, A, N; a comma only after something.
      {b.str("A", {}, kFlagC), "A[C]"},
      {b.str("A", {}, kFlagA), "A[A]"},
      {b.str("A", {}, kFlagN), "A[N]"},
      {b.str("A", {}, kFlagA | kFlagN), "A[A,N]"},
      {b.str("A", {}, kFlagC | kFlagA | kFlagN), "A[C,A,N]"},
      {b.str("A", {"x"}, kFlagN | kFlagA | kFlagC), "A[x,C,A,N]"},
      {b.num("K", {12, -3, 0}), "K[12,-3,0]"},
      {b.num("lt", {3}, 0, kTypeLt), "lt[3]"},
      {b.num("rt", {-1}, kFlagC, kTypeRt), "rt[-1,C]"},
      // Kind none: the name alone, flags or not.
      {b.num("lt", {}, kFlagC, kTypeLt), "lt"},
      {b.bare("D", kFlagC | kFlagN), "D"},
      {b.bare("*X", 0, kTypeFeatureVariable), "*X"},
      {b.sym("S", {1, 3, 18}), "S[yes,left,special1]"},
      {b.sym("S", {1, 99}), "S[yes,]"},  // an index without a name
  };
  for (const Case &c : cases) {
    char *t = Lst_featureText(c.feature);
    EXPECT_STREQ(t, c.expected);
    // The text is the caller's to free, separately from the feature it was made from.
    free(t);
    Lst_freeFeatures(c.feature);
  }
  // A null string value is written as nothing.
  Feature *f = b.str("A", {"x"});
  // The null value still counts as a value, so its comma is written: "A[x,]".
  Lst_addValue(f, stringWord(nullptr));
  char *t = Lst_featureText(f);
  EXPECT_STREQ(t, "A[x,]");
  free(t);
  Lst_freeFeatures(f);
}

TEST_F(DrlWriter, CompactListText) {
  Term *ex = example();
  Term *group = b.term({b.str("A", {"x"})},
                       {b.term({b.str("B", {"y"})}, {b.term({b.str("C", {"z"})})},
                               kTermGroup)});
  Term *con = b.term({}, {b.term({b.str("A", {"x"})}), b.term({b.str("B", {"y"})})},
                     kTermCon);
  Term *two = ListBuilder::chain({b.term({b.str("A", {"x"})}),
                                  b.term({b.str("B", {"y"})}, {}, kTermNil)});
  Term *var = b.term({b.bare("*X", 0, kTypeTermVariable)});
  struct Case {
    const Term *list;
    const char *expected;
  };
  const Case cases[] = {
      {ex, "(A[x,y,C](B[z])(D));"},
      {nullptr, "(*NULL*);"},
      {group, "(A[x]B[y](C[z]));"},  // no parentheses of its own
      {con, "(CON (A[x])(B[y]));"},
      {two, "(A[x])(NIL B[y]);"},
      {var, "(*X);"},
  };
  for (const Case &c : cases) {
    char *t = Lst_toString(c.list);
    EXPECT_STREQ(t, c.expected);
    free(t);
  }
  char *t = Lst_featuresText(ex->features);
  EXPECT_STREQ(t, "A[x,y,C]");
  free(t);
  // Freed after the loop, because the features of ex are read once more above.
  for (Term *list : {ex, group, con, two, var}) Lst_freeList(list);
}

TEST_F(DrlWriter, LongTextsAreWrittenWhole) {
  std::string value(5000, 'v');
  Term *list = b.term({b.str("A", {value, value})});
  for (int i = 0; i < 50; i++) Lst_appendSon(list, b.term({b.str("A", {value})}));
  char *t = Lst_toString(list);
  ASSERT_NE(t, nullptr);
  // The head "(A[" has 3 characters, the two values 10000, the comma and bracket 2. Each of the 50
  // sons adds "(A[", its value and "])", which is 5005, and ");" ends the text: 260257 in all.
  EXPECT_EQ(strlen(t), 3 + 2 * 5000 + 2 + 50 * (5000 + 5) + 2u);
  EXPECT_EQ(std::string(t).substr(strlen(t) - 5), "v]));");
  free(t);
  t = Lst_format(nullptr, list, 80, 1, 0);
  ASSERT_NE(t, nullptr);
  // A lower bound is enough here, since the layout adds breaks and blanks. The values are far
  // longer than the width of 80 and must still come out whole.
  EXPECT_GT(strlen(t), 50u * 5000u);
  EXPECT_EQ(std::string(t).substr(strlen(t) - 6), "v]));\n");
  free(t);
  Lst_freeList(list);
}

TEST_F(DrlWriter, FormattedLayout) {
  Term *ex = example();
  // Two words in a chain, one with offset 5 and one with offset 0, to show that an offset of 0 is
  // not written.
  Term *words = ListBuilder::chain(
      {b.word("dog", 5, {b.str("lx", {"dog"}, 0, kTypeLx)}),
       b.word("the", 0, {b.str("lx", {"the"}, 0, kTypeLx)})});
  struct Case {
    const Term *list;
    int width, indent, mode;
    const char *expected;
  };
  // With width and indent both 0 the terms stay on one line. Otherwise each term starts a line,
  // and an indent n above 0 puts a term at depth d after n + 3d blanks: with indent 3 the top term
  // stands after 3 and its sons after 6.
  const Case cases[] = {
      {ex, 0, 0, 0, " (A[x,y,C] (B[z]) (D));\n"},
      {ex, 0, 1, 0, "\n (A[x,y,C]\n    (B[z])\n    (D));\n"},
      {ex, 0, 3, 0, "\n   (A[x,y,C]\n      (B[z])\n      (D));\n"},
      {ex, 80, 0, 0, "\n (A[x,y,C]\n (B[z])\n (D));\n"},
      {nullptr, 80, 1, 1, ""},
      // Mode 1: offset (when not 0) and string; mode 2: string only.
      {words, 0, 0, 1, "5   'dog'\n (lx[dog])'the'\n (lx[the]);\n"},
      {words, 0, 1, 2, "\n'dog'\n (lx[dog])\n'the'\n (lx[the]);\n"},
      {words, 0, 0, 0, " (lx[dog]) (lx[the]);\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(format(c.list, c.width, c.indent, c.mode), c.expected)
        << c.width << "/" << c.indent << "/" << c.mode;
  }
  Lst_freeList(ex);
  Lst_freeList(words);
}

TEST_F(DrlWriter, FormattedTextLeavesGroupTermsOut) {
  Term *list = ListBuilder::chain(
      {b.term({b.str("A", {"x"})},
              {b.term({b.str("B", {"y"})}, {b.term({b.str("C", {"z"})})},
                      kTermGroup),
               b.term({b.str("E", {"e"})})}),
       b.term({b.str("G", {"g"})}, {}, kTermGroup),
       b.term({b.str("H", {"h"})}, {}, kTermAut)});
  // A group term goes together with its sons, so C is missing as well as B. The term after it and
  // the AUT term are still written, each with its usual blank in front.
  EXPECT_EQ(format(list, 0, 0, 0), " (A[x] (E[e])) (AUT H[h]);\n");
  Lst_freeList(list);
}

TEST_F(DrlWriter, WidthWrapsBetweenFeatures) {
  // Feature texts of 12 + 12 + 12 + 6 + 8 = 50 characters at width 20.
  Term *t = b.term({b.str("lx", {"abcdefgh"}), b.str("rd", {"ijklmnop"}),
                    b.str("qu", {"qrstuvwx"}), b.str("hy", {"yz"}),
                    b.str("ut", {"0123"})});
  std::string text = format(t, 20, 0, 0);
  EXPECT_EQ(text,
            "\n (lx[abcdefgh]\n rd[ijklmnop]\n qu[qrstuvwx] hy[yz]\n "
            "ut[0123]);\n");

  // Indented continuation lines; a feature longer than the width stays
  // whole on a line of its own.
  Term *nested = b.term({b.str("A", {"x"})},
                        {b.term({b.str("B", {std::string(30, 'b')}),
                                 b.str("C", {"c"})})});
  // B with its 30 letters takes 33 characters, more than a whole line, so even the opening
  // parenthesis is left alone before it, and C has to start another line.
  EXPECT_EQ(format(nested, 20, 2, 0),
            "\n  (A[x]\n     (\n    B[" + std::string(30, 'b') +
                "]\n     C[c]));\n");
  Lst_freeList(t);
  Lst_freeList(nested);
}

TEST_F(DrlWriter, FormattedSymbolValuesUseTheGrammarsNames) {
  DraviHandle h = Dravi_Init();
  // Indexed by the number of the symbol value; a slot left null means that the grammar gives no
  // name.
  const char *fixed[kFixedValueSlots] = {};
  fixed[1] = "ja";
  fixed[3] = "links";
  Term *t = b.term({b.sym("S", {1, 3, 4, 0})});
  // Values without a name still keep their commas, so four values leave three.
  EXPECT_EQ(format(t, 0, 0, 0, h), " (S[,,,]);\n");  // no bindings loaded
  h->fixedValues = fixed;
  // Kind 4 has no binding, kind 0 is written as nothing.
  EXPECT_EQ(format(t, 0, 0, 0, h), " (S[ja,links,,]);\n");
  // The array lives on this test's stack, so the handle must let go of it before the handle is
  // given up.
  h->fixedValues = nullptr;
  Dravi_Exit(h);
  Lst_freeList(t);
}

TEST_F(DrlWriter, ShortForm) {
  Term *full = b.term(
      {b.str("rd", {"N"}, 0, kTypeRd), b.str("lx", {"dog", "cat"}, 0, kTypeLx),
       b.bare("tc", 0, kTypeTc), b.str("rl", {"subject"}, 0, kTypeRl),
       b.str("qu", {"q"}, 0, kTypeQu), b.str("rd2", {"sg"}, 0, kTypeRd),
       b.str("A", {"x"}, 0, 3)},
      {b.term({b.str("lx", {"big"}, 0, kTypeLx)})});
  Term *sparse = b.term({b.str("rl", {}, 0, kTypeRl), b.str("lx", {}, 0, kTypeLx),
                         b.str("A", {"x"}, 0, 3)});
  // The short form has an order of its own, whatever the order in the term: rl with a colon, lx,
  // rd, qu, tc, then the sons. The type decides, not the name, so rd2 stands beside rd. Of the two
  // lx values the first is written, tc gives its bare name right behind q, and A is left out.
  EXPECT_EQ(format(full, 0, 0, 3), " (subject:  dog N sg qtc ( big));\n");
  // Features of the right type but without values add nothing, not even the colon.
  EXPECT_EQ(format(sparse, 0, 0, 3), " ();\n");
  Lst_freeList(full);
  Lst_freeList(sparse);
}

TEST_F(DrlWriter, TraceDump) {
  Term *t = b.word("dog", 2,
                   {b.str("A", {"x"}, kFlagC), b.bare("D", kFlagC),
                    b.sym("S", {1, 40}), b.str("E", {}, kFlagC | kFlagN)},
                   {b.term({b.num("K", {-3})}, {}, kTermGroup)});
  // The number in parentheses counts the terms in the order they are written. The group term has
  // no parentheses of its own: the last one closes the outer term. Value 40 has no name and gets
  // the error mark.
  EXPECT_EQ(drlDumpText(t),
            "\n2  3  dog  (1) type 0\n(A[x,C] D S[yes, $$$error$$$ ] E[CN]"
            "\n0  0    (2) type 4K[-3])");
  Term *self = b.term({b.str("A", {"x"})});
  // A term that is its own brother would make a plain walk along the chain endless; the dump has
  // to notice it, name the term and stop.
  self->brother = self;
  EXPECT_EQ(drlDumpText(self),
            "\n0  0    (1) type 0\n(A[x])$$$ self reference of termPtr 1\n");
  // The loop is cut before freeing, since freeing follows the same chain.
  self->brother = nullptr;
  Lst_dump(t);  // with the trace off: nothing, and no crash
  Lst_freeList(self);
  Lst_freeList(t);
}

// The same features in each style of the feature writer, and each text
// form writing its features in its own style.
TEST_F(DrlWriter, FeatureStyles) {
  DraviHandle h = Dravi_Init();
  const char *fixed[kFixedValueSlots] = {};
  fixed[1] = "ja";
  fixed[3] = "links";
  h->fixedValues = fixed;
  // One feature with the text expected from each of the three styles.
  struct Case {
    Feature *feature;
    const char *compact, *formatted, *dump;
  };
  Case cases[] = {
      {b.str("A", {"x", "y"}, kFlagC), "A[x,y,C]", "A[x,y,C]", "A[x,y,C]"},
      {b.str("A", {"x"}, kFlagA | kFlagN), "A[x,A,N]", "A[x,A,N]", "A[x,A,N]"},
      // Without values the dump writes no commas between the flags.
      {b.str("A", {}, kFlagC | kFlagA | kFlagN), "A[C,A,N]", "A[C,A,N]", "A[CAN]"},
      {b.str("A", {}, kFlagA | kFlagN), "A[A,N]", "A[A,N]", "A[AN]"},
      {b.str("A", {}), "A[]", "A[]", "A[]"},
      {b.num("K", {12, -3, 0}, kFlagN), "K[12,-3,0,N]", "K[12,-3,0,N]", "K[12,-3,0,N]"},
      // Symbols: kind names, the grammar's names, or the error mark.
      {b.sym("S", {1, 3, 4, 99}), "S[yes,left,right,]", "S[ja,links,,]",
       "S[yes,left,right, $$$error$$$ ]"},
      {b.sym("S", {0}, kFlagC), "S[dummy,C]", "S[,C]", "S[dummy,C]"},
      // Kind none: the name alone, whatever the flags.
      {b.bare("D", kFlagC | kFlagN), "D", "D", "D"},
      {b.num("lt", {}, kFlagC, kTypeLt), "lt", "lt", "lt"},
      {b.bare("*X", 0, kTypeFeatureVariable), "*X", "*X", "*X"},
      // A type of no known kind: values left out, or the error mark.
      {b.num("U", {7, 8}, kFlagC, 50), "U[,,C]", "U[,,C]",
       "U[ $$$error$$$ , $$$error$$$ ,C]"},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.compact);
    std::string compact, formatted, dump;
    drlAppendFeature(compact, c.feature, kCompact, h);
    drlAppendFeature(formatted, c.feature, kFormatted, h);
    drlAppendFeature(dump, c.feature, kDump, h);
    EXPECT_EQ(compact, c.compact);
    EXPECT_EQ(formatted, c.formatted);
    EXPECT_EQ(dump, c.dump);

    // Each text form of a term holding this one feature.
    Term *t = b.term({c.feature});
    char *text = Lst_featureText(c.feature);
    EXPECT_STREQ(text, c.compact);
    free(text);
    EXPECT_EQ(drlCompactText(t), "(" + std::string(c.compact) + ");");
    EXPECT_EQ(format(t, 0, 0, 0, h), " (" + std::string(c.formatted) + ");\n");
    EXPECT_EQ(drlDumpText(t),
              "\n0  0    (1) type 0\n(" + std::string(c.dump) + ")");
    Lst_freeList(t);
  }
  // The formatted style without a handle has no names for symbols.
  Feature *s = b.sym("S", {1, 3});
  // Begins with a character already in place, to show that the writer appends to the string and
  // does not replace it. A null feature appends nothing.
  std::string out = "=";
  drlAppendFeature(out, s, kFormatted);
  drlAppendFeature(out, nullptr, kCompact);
  EXPECT_EQ(out, "=S[,]");
  Lst_freeFeatures(s);
  h->fixedValues = nullptr;
  Dravi_Exit(h);
}

// A value of no known kind is reported to the trace log by the compact
// and formatted styles, once per value; the dump marks it in its text.
TEST_F(DrlWriter, FeatureStylesReportUnknownValueKinds) {
  TempDir dir;
  std::string path = dir.file("writer.log");
  const char *old = getenv("DRAVI_LOGFILE");
  // Copied now, because setenv may make the pointer from getenv invalid; old is later tested for
  // null and no longer read.
  std::string oldValue = old != nullptr ? old : "";
  // Set before tracing is reset and turned on, so that the log goes to the scratch directory.
  setenv("DRAVI_LOGFILE", path.c_str(), 1);
  TEST_traceReset();
  traceEnable();

  Feature *f = b.num("U", {7, 8}, 0, 50);
  // Writes the feature once and counts the reports this call added. The log is read before and
  // after, and the part beyond the old length is what is new, so earlier calls do not count.
  auto reports = [&](FeatureStyle style) {
    std::ifstream before(path);
    std::stringstream was;
    was << before.rdbuf();
    std::string out;
    drlAppendFeature(out, f, style);
    std::ifstream after(path);
    std::stringstream now;
    now << after.rdbuf();
    std::string added = now.str().substr(was.str().size());
    // The first match must name type 50 in full; the later ones are found by the beginning of the
    // message. Starting at p + 1 keeps the same match from being counted twice.
    size_t n = 0;
    for (size_t p = added.find("$$$ unhandled attribute type: 50\n");
         p != std::string::npos; p = added.find("$$$ unhandled", p + 1))
      n++;
    return n;
  };
  // The feature has two values of the unknown type, hence two reports for one call.
  EXPECT_EQ(reports(kCompact), 2u);
  EXPECT_EQ(reports(kFormatted), 2u);
  EXPECT_EQ(reports(kDump), 0u);
  Lst_freeFeatures(f);

  // Tracing is reset while the scratch directory still exists, before the variable gets its old
  // value back.
  TEST_traceReset();
  // A variable that was unset is removed again, not left behind as an empty one.
  if (old != nullptr)
    setenv("DRAVI_LOGFILE", oldValue.c_str(), 1);
  else
    unsetenv("DRAVI_LOGFILE");
}

TEST_F(DrlWriter, List2StringAppliesTheFilterOnlyWhenAsked) {
  DraviHandle h = Dravi_Init();
  Term *t = b.term({b.str("A", {"x"}), b.str("K", {"k"})});
  // The arguments after the list are the width, the indent and the switch for the filter.
  // Switching it on has no effect while the handle has no filter.
  char **r = Dravi_List2String(h, t, 0, 0, 1, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r[0], " (A[x] K[k]);\n");  // no filter set
  EXPECT_EQ(r[1], nullptr);
  EXPECT_EQ(r[2], nullptr);
  // The text and the array that holds it are separate allocations: the text goes first, since it
  // is reached through the array.
  Dravi_Free(r[0]);
  Dravi_Free(r);

  // Two zeroed slots: one for the name, and a null that ends the filter.
  const char **filter = static_cast<const char **>(calloc(2, sizeof(char *)));
  filter[0] = names("K");
  h->featureFilter = filter;
  r = Dravi_List2String(h, t, 0, 0, 1, 0);
  EXPECT_STREQ(r[0], " (K[k]);\n");
  Dravi_Free(r[0]);
  Dravi_Free(r);
  // The filter is still set on the handle, but the switch is 0, so both features are written, now
  // with indent 1.
  r = Dravi_List2String(h, t, 0, 1, 0, 0);
  EXPECT_STREQ(r[0], "\n (A[x] K[k]);\n");
  Dravi_Free(r[0]);
  Dravi_Free(r);
  // The filter shapes the text alone; the caller's term keeps both features.
  EXPECT_EQ(drlCompactText(t), "(A[x] K[k]);");  // unchanged

  // No list still gives an array with an empty text in it, not null, and both have to be freed as
  // usual.
  r = Dravi_List2String(h, nullptr, 80, 1, 1, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r[0], "");
  Dravi_Free(r[0]);
  Dravi_Free(r);
  Lst_freeList(t);
  Dravi_Exit(h);
}

}  // namespace
