// Tests of the DRL text reader: what it reads, and how it reports what it
// cannot read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drl/feature_types.h"
#include "reader_fixture.h"

namespace {

// A one-line picture of a list that shows what the compact text hides:
// term types other than 0 as "T<n> ", each feature as name/type, values by
// the kind of the type (symbols as "#k"), and flags after a '|'.
std::string describe(const Term *term) {
  // Brothers are walked in the loop and sons by recursion, so a null list gives the empty string
  // and a leaf adds nothing between its features and its ')'.
  std::string out;
  for (; term != nullptr; term = term->brother) {
    out += '(';
    // The blank after the type number stays even when no feature follows, which is why "(AUT)" is
    // expected as "(T2 )".
    if (term->type != 0) out += "T" + std::to_string(term->type) + " ";
    for (const Feature *f = term->features; f != nullptr; f = f->next) {
      if (f != term->features) out += ' ';
      out += std::string(f->name) + "/" + std::to_string(f->type);
      // A feature with neither values nor flags gets no brackets at all: "(lt rt)" becomes "(lt/17
      // rt/18)". With flags alone it goes on, so "K[C]" shows as "K/19[|C]".
      if (f->count == 0 && f->flags == 0) continue;
      out += '[';
      for (int i = 0; i < f->count; i++) {
        if (i > 0) out += ',';
        switch (featureTypeKind(f->type)) {
          case kKindString:
            // Adding a null char pointer to a std::string is undefined behaviour, so a null word
            // is spelled out instead.
            out += wordString(f->values[i]) != nullptr
                       ? wordString(f->values[i])
                       : "<null>";
            break;
          case kKindInteger:
            out += std::to_string(wordInteger(f->values[i]));
            break;
          case kKindSymbol:
            // The stored number is printed, not a name, so a test sees which kind a symbol was
            // resolved to: both "ja" and "yes" show as "#1".
            out += "#" + std::to_string(f->values[i]);
            break;
          default:
            out += "?";
        }
      }
      if (f->flags != 0) {
        // Flags come out in the fixed order C, A, N, after all the values, wherever they stood in
        // the text: "[x,N,y,A]" shows as "[x,y|AN]".
        out += '|';
        if (f->flags & kFlagC) out += 'C';
        if (f->flags & kFlagA) out += 'A';
        if (f->flags & kFlagN) out += 'N';
      }
      out += ']';
    }
    out += describe(term->son);
    out += ')';
  }
  return out;
}

// Wraps `inner` in `depth` pairs of parentheses: nested(2, "A[x]") is "((A[x]))", a term whose
// only content is a son holding A.
std::string nested(int depth, const std::string &inner) {
  return std::string(static_cast<size_t>(depth), '(') + inner +
         std::string(static_cast<size_t>(depth), ')');
}

class DrlRead : public ReaderTest {
 protected:
  void SetUp() override {
    // This override replaces the base SetUp, so the base one has to be called by hand. The
    // features the texts use must be declared before any read, since an undeclared name makes the
    // read fail.
    ReaderTest::SetUp();
    declareCommon();
  }
};

TEST_F(DrlRead, ReadsEveryConstruct) {
  struct Case {
    const char *text;
    const char *expected;
  };
  // In the variable cases the type tells how the leaf rule went. A variable alone on a leaf, or
  // beside a single "neg", reads as type 39. Another feature, a second "neg" or a son makes it 38,
  // so "(*X neg)" gives 39 and "(*X (A[x]))" gives 38. A variable as the first value turns the
  // feature itself into type 37, while one in a later place leaves it at its declared type.
  const Case cases[] = {
      {"(A[x])", "(A/1[x])"},
      {"(A[x,y,C] (B[z]) (D))", "(A/1[x,y|C](B/1[z])(D/1))"},
      // Top-level terms are brothers, with or without the ';'.
      {"(A[x]) (B[y]);", "(A/1[x])(B/1[y])"},
      {"(A[x])(B[y])(D)", "(A/1[x])(B/1[y])(D/1)"},
      {"(A[x] (B[y] (D)) (B[z])) (D)", "(A/1[x](B/1[y](D/1))(B/1[z]))(D/1)"},
      {"()", "()"},
      {"(A[x] A[y])", "(A/1[x] A/1[y])"},
      // Operator words, with sons only.
      {"(CON (A[x]) (B[y]))", "(T1 (A/1[x])(B/1[y]))"},
      {"(AUT)", "(T2 )"},
      {"(NIL(A[x]))", "(T3 (A/1[x]))"},
      // Flags anywhere among the values, and alone.
      {"(A[x,N,y,A])", "(A/1[x,y|AN])"},
      {"(A[C,A,N])", "(A/1[|CAN])"},
      {"(K[C] S[N])", "(K/19[|C] S/20[|N])"},
      // Integers: the leading number, signed; 0 without one; held at the
      // 32-bit limits.
      {"(K[12,7abc,abc,-3,-,-x5])", "(K/19[12,7,0,-3,0,0])"},
      {"(K[2147483647,-2147483648,99999999999,-99999999999])",
       "(K/19[2147483647,-2147483648,2147483647,-2147483648])"},
      // lt and rt read integers when given values.
      {"(lt[3] rt[-1,C])", "(lt/17[3] rt/18[-1|C])"},
      {"(lt rt)", "(lt/17 rt/18)"},
      // Symbols: the names bound by the grammar, and the kinds' own names.
      {"(K[12] S[yes])", "(K/19[12] S/20[#1])"},
      {"(S[ja,links,yes,left,special1,dummy])",
       "(S/20[#1,#3,#1,#3,#18,#0])"},
      // Variables, and the leaf rule.
      {"(*X)", "(*X/39)"},
      {"(*X neg)", "(*X/39 neg/24)"},
      {"(neg *X)", "(neg/24 *X/39)"},
      {"((*X))", "((*X/39))"},
      {"(*X *Y)", "(*X/38 *Y/38)"},
      {"(*X A[x])", "(*X/38 A/1[x])"},
      {"(*X neg neg)", "(*X/38 neg/24 neg/24)"},
      {"(*X (A[x]))", "(*X/38(A/1[x]))"},
      {"(A[*v])", "(A/37[*v])"},
      {"(A[x,*v])", "(A/1[x,*v])"},
      // The raw value of "ch".
      {"(ch[a, b (c);])", "(ch/10[a, b (c);])"},
      {"(ch[ C ] A[y])", "(ch/10[ C ] A/1[y])"},
      {"(ch[x,C])", "(ch/10[x,C])"},
      {"(ch[[(])", "(ch/10[[(])"},
      // Blanks of every sort between tokens; bytes of any sort in symbols.
      {"\n(\tA[ x ,\r\n y ]\n)\n;\n", "(A/1[x,y])"},
      {"(A[\"\xC3\xA4:b\"])", "(A/1[\"\xC3\xA4:b\"])"},
  };
  for (const Case &c : cases) {
    List list = read(c.text);
    ASSERT_NE(list, nullptr) << c.text;
    EXPECT_EQ(describe(list.get()), c.expected) << c.text;
  }
  // Nothing clears the messages between the cases, so one check after the loop covers them all.
  EXPECT_TRUE(messages.empty());
}

TEST_F(DrlRead, NamesAndStringValuesAreInterned) {
  List list = read("(A[x,y] *V)");
  ASSERT_NE(list, nullptr);
  const Feature *a = list->features;
  // These compare char pointers, not characters: they hold only if the reader stored the very
  // pointer that name() returns for the same text.
  EXPECT_EQ(a->name, name("A"));
  EXPECT_EQ(wordString(a->values[0]), name("x"));
  EXPECT_EQ(wordString(a->values[1]), name("y"));
  EXPECT_EQ(a->next->name, name("*V"));
  EXPECT_EQ(list->string, nullptr);
  EXPECT_EQ(list->offset, 0);
}

// Empty brackets are an error for an ordinary feature, as "(A[])" in FailuresSayWhyAndWhere shows,
// but "ch" takes the raw text between its brackets, and that may be empty. The result is a count
// of 1, not 0.
TEST_F(DrlRead, EmptyChValueIsOneEmptyString) {
  List list = read("(ch[])");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->features->count, 1);
  EXPECT_EQ(wordString(list->features->values[0]), name(""));
}

// The deepest nesting that is accepted; FailuresSayWhyAndWhere has the matching text with 33
// levels, which is refused.
TEST_F(DrlRead, ThirtyTwoLevelsOfNestingRead) {
  List list = read(nested(32, "A[x]") + ";");
  ASSERT_NE(list, nullptr);
  // The outermost term counts as level 1 and each step to a son adds one. `t` is declared outside
  // the loop because the innermost term, the only one with a feature, is checked afterwards.
  int depth = 1;
  const Term *t = list.get();
  for (; t->son != nullptr; t = t->son) {
    EXPECT_EQ(t->brother, nullptr);
    EXPECT_EQ(t->features, nullptr);
    depth++;
  }
  EXPECT_EQ(depth, 32);
  EXPECT_EQ(describe(t), "(A/1[x])");
}

TEST_F(DrlRead, FixedValuesAreLoadedOnFirstUse) {
  // The test means something only if nothing in the set-up has read a symbol yet, so this has to
  // hold before the read.
  ASSERT_EQ(handle->fixedValues, nullptr);
  List list = read("(S[links])");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(handle->fixedValues, nullptr);
  // The table is indexed by kind number: slot 1 holds the name bound to kind 1 and slot 3 the one
  // bound to kind 3, the number that the list then stores.
  EXPECT_EQ(handle->fixedValues[1], name("ja"));
  EXPECT_EQ(handle->fixedValues[3], name("links"));
  EXPECT_EQ(list->features->values[0], 3);
}

TEST_F(DrlRead, BoundNameWinsOverTheKindOfThatName) {
  // The grammar calls kind 4 (right) "left".
  declareValue("S", "left", 4);
  // Without the binding above, "left" would read as kind 3 through the kind's own name, as
  // ReadsEveryConstruct shows. "right" still reads as 4 by its kind name, and "links" as 3 by its
  // binding. The binding is declared before this read because the table is filled on first use.
  List list = read("(S[left,right,links])");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(describe(list.get()), "(S/20[#4,#4,#3])");
}

// An undeclared value gives a message but does not stop the read, and the value stays in the list.
// It is reported in first place only: "F[zz,f1]" gives a message, "F[f1,zz]" none.
TEST_F(DrlRead, StringValueOutsideTheDeclaredOnesIsReportedAndKept) {
  struct Case {
    const char *text;
    const char *expected;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"(F[f1,zz])", "(F/1[f1,zz])", {}},
      {"(F[zz,f1])", "(F/1[zz,f1])", {"zz is not a valid value for F\n"}},
      // A value variable is checked like any first value.
      {"(F[*v])", "(F/37[*v])", {"*v is not a valid value for F\n"}},
      // Features without declared values take anything.
      {"(A[zz])", "(A/1[zz])", {}},
  };
  for (const Case &c : cases) {
    messages.clear();
    TraceCapture trace(dir.file("trace.log"));
    List list = read(c.text);
    ASSERT_NE(list, nullptr) << c.text;
    EXPECT_EQ(describe(list.get()), c.expected);
    EXPECT_EQ(messageTexts(), c.messages) << c.text;
    std::string log = trace.text();
    if (!c.messages.empty()) {
      // The message begins with the value, so cutting at the first blank turns "zz is not a valid
      // value for F" into "zz", which the trace line puts in quotes.
      std::string value = c.messages[0].substr(0, c.messages[0].find(' '));
      EXPECT_NE(log.find("$$$ '" + value + "' is not a valid value for 'F'\n"),
                std::string::npos)
          << log;
    }
    // The wording must match the trace line of a failed read letter for letter, as
    // FailuresSayWhyAndWhere expects it; with any other spelling this check would pass whatever
    // the log held.
    EXPECT_EQ(log.find("failes to parse"), std::string::npos) << log;
  }
}

// Each case: the text, the messages of the debug channel, a line the trace
// must hold, and the rest of the text from where the reader stopped.
struct Failure {
  std::string text;
  // Empty for failures that leave only a trace line.
  std::vector<std::string> messages;
  std::string traceLine;
  // Starts at the token the reader could not accept, so "(A[x,])" leaves "])". An unclosed "ch"
  // value is the exception: it leaves everything from its '[' on.
  std::string remaining;
};

TEST_F(DrlRead, FailuresSayWhyAndWhere) {
  // The reader takes 32 parentheses and stops at the 33rd, so the rest begins at index 32, with
  // the innermost '('.
  const std::string tooDeep = nested(33, "A[x]");
  const Failure cases[] = {
      {" \t\r\n ",
       {"Expected left parenthesis '(', but found ''\n"},
       "$$$ expected left parenthesis '(', but found ''\n",
       ""},
      {"",
       {"Expected left parenthesis '(', but found ''\n"},
       "$$$ expected left parenthesis '(', but found ''\n",
       ""},
      {"(A[x]); (B[y])",
       {"Expected end of input, but found '('\n"},
       "$$$ expected end of input, but found '('\n",
       "(B[y])"},
      {"(A[x]);;",
       {"Expected end of input, but found ';'\n"},
       "$$$ expected end of input, but found ';'\n",
       ";"},
      {"(A[x]) tail",
       {"Expected end of input, but found 'tail'\n"},
       "$$$ expected end of input, but found 'tail'\n",
       "tail"},
      {"(A[])",
       {"Expected right bracket ']', but found ')'\n"},
       "$$$ expected right bracket ']', but found ')'\n",
       ")"},
      {"(CONX)",
       {"Feature 'CONX' has not been declared"},
       "$$$ attribute 'CONX' is undefined\n",
       "CONX)"},
      {"(CON A[x])",
       {"CON, AUT or NIL with features."},
       "CON, AUT or NIL with features.\n",
       "A[x])"},
      {"(NIL *X)",
       {"CON, AUT or NIL with features."},
       "CON, AUT or NIL with features.\n",
       "*X)"},
      {"7abc",
       {"Expected left parenthesis '(', but found '7abc'\n"},
       "$$$ expected left parenthesis '(', but found '7abc'\n",
       "7abc"},
      {tooDeep,
       {"Terms nested deeper than 32 levels\n"},
       "$$$ terms nested deeper than 32 levels\n",
       tooDeep.substr(32)},
      {"(A[x] ch[a, (b)",
       {"Value of ch not closed by ']'\n"},
       "$$$ value of ch not closed by ']'\n",
       "[a, (b)"},
      {"(A[x] (Q[y]))",
       {"Feature 'Q' has not been declared"},
       "$$$ attribute 'Q' is undefined\n",
       "Q[y]))"},
      {"(A[x)",
       {"Expected right bracket ']', but found ')'\n"},
       "$$$ expected right bracket ']', but found ')'\n",
       ")"},
      {"(A[x,])",
       {"Expected symbol, but found ']'\n"},
       "$$$ expected symbol, but found ']'\n",
       "])"},
      {"(A[x,,y])",
       {"Expected symbol, but found ','\n"},
       "$$$ expected symbol, but found ','\n",
       ",y])"},
      {"(A[x] B[y]",
       {"Expected rigth parenthesis ')', but found ''\n"},
       "$$$ expected rigth parenthesis ')', but found ''\n",
       ""},
      {"(A[x] ;)",
       {"Expected rigth parenthesis ')', but found ';'\n"},
       "$$$ expected rigth parenthesis ')', but found ';'\n",
       ";)"},
      {"(A[x",
       {"Expected right bracket ']', but found ''\n"},
       "$$$ expected right bracket ']', but found ''\n",
       ""},
      // Values for features that take none: no message, a trace line.
      {"(neg[x])", {}, "$$$ attribute neg does not allow values\n", "[x])"},
      {"(*X[a])", {}, "$$$ attribute *X does not allow values\n", "[a])"},
      // Symbols that are neither bound nor a kind's name.
      {"(S[maybe])", {}, "$$$ invalid fixed value 'maybe'\n", "maybe])"},
      {"(S[ja,maybe,yes])", {}, "$$$ invalid value kind 'maybe'\n",
       "maybe,yes])"},
  };
  for (const Failure &c : cases) {
    // The messages of earlier cases would otherwise be compared with those of this one.
    messages.clear();
    TraceCapture trace(dir.file("trace.log"));
    List list = read(c.text);
    EXPECT_EQ(list, nullptr) << c.text;
    EXPECT_EQ(messageTexts(), c.messages) << c.text;
    for (const DebugRecord &m : messages) {
      EXPECT_EQ(m.module, "Loader");
      EXPECT_EQ(m.level, "Error");
    }
    std::string log = trace.text();
    EXPECT_NE(log.find(c.traceLine), std::string::npos) << c.text << "\n" << log;
    // The trace repeats the whole text as given, blanks and line breaks included, and then the
    // rest of it on a second line.
    EXPECT_NE(log.find("$$$ failes to parse drl " + c.text +
                       "\n,    input remaining:" + c.remaining + "\n"),
              std::string::npos)
        << c.text << "\n" << log;
  }
}

TEST_F(DrlRead, NameTooLongForTheSymbolStoreFails) {
  const std::string longName(kMaxSymbolLength + 1, 'q');
  // The same overlong name stands in each place where a name is stored: as a feature, a string
  // value, a raw "ch" value and a symbol.
  const std::string texts[] = {"(" + longName + ")", "(A[" + longName + "])",
                               "(ch[" + longName + "])",
                               "(S[" + longName + "])"};
  for (const std::string &text : texts) {
    TraceCapture trace(dir.file("trace.log"));
    EXPECT_EQ(read(text), nullptr) << text.substr(0, 8);
    EXPECT_NE(trace.text().find("$$$ failes to parse drl "), std::string::npos);
  }
  // The longest storable name still reads.
  declare(std::string(kMaxSymbolLength, 'q').c_str(), 1);
  EXPECT_NE(read("(" + std::string(kMaxSymbolLength, 'q') + "[x])"), nullptr);
}

TEST_F(DrlRead, ValuesBeyondWhatACountHoldsFail) {
  std::string text = "(K[0";
  // The text already holds one value, 0, so INT16_MAX more make 32768, one beyond the largest
  // count.
  for (int i = 0; i < INT16_MAX; i++) text += ",1";
  text += "])";
  EXPECT_EQ(read(text), nullptr);
  text = "(K[0";
  // Starting at 1 adds one value fewer: 32766 and the leading 0 make exactly 32767, which still
  // reads.
  for (int i = 1; i < INT16_MAX; i++) text += ",1";
  text += "])";
  List list = read(text);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->features->count, INT16_MAX);
}

TEST_F(DrlRead, MessagesCarryFileAndLine) {
  struct Case {
    const char *fileName;
    int32_t line;
    std::string expected;
  };
  // With ":3 " the prefix would take 1103 characters, more than the 1023 that a message can hold.
  // The name also has to outlive `cases`, which keeps only a pointer to its characters.
  const std::string longName(1100, 'f');
  const Case cases[] = {
      {"gram.xml", 12, "gram.xml:12 Feature 'Q' has not been declared"},
      {"", 0, ":0 Feature 'Q' has not been declared"},
      {nullptr, 7, "Feature 'Q' has not been declared"},
      // A prefix that does not fit the message buffer is left out.
      {longName.c_str(), 3, "Feature 'Q' has not been declared"},
  };
  for (const Case &c : cases) {
    messages.clear();
    EXPECT_EQ(read("(Q)", c.fileName, c.line), nullptr);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{c.expected});
  }
  // A prefix that fits leaves the rest of the buffer to the message.
  const std::string fileName(1000, 'g');
  messages.clear();
  EXPECT_EQ(read("(Q)", fileName.c_str(), 5), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  // The prefix takes 1003 of the 1023 characters, which leaves 20 for the message: it ends after
  // "Feature 'Q' has not ".
  EXPECT_EQ(messages[0].text, (fileName + ":5 Feature 'Q' has not been declared")
                                  .substr(0, 1023));
}

TEST_F(DrlRead, MessagesGoToTheModuleTheCallerNames) {
  EXPECT_EQ(read("(Q)", nullptr, 0, kModTransducer), nullptr);
  EXPECT_TRUE(messages.empty());  // "Transducer" is at "None"
  // The second read repeats the first word for word, so only the new level can account for the
  // message that now arrives.
  ASSERT_EQ(Dravi_SetDebugLevel(handle, "Transducer", "Error"), 1);
  EXPECT_EQ(read("(Q)", nullptr, 0, kModTransducer), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].module, "Transducer");
  EXPECT_EQ(messages[0].level, "Error");
}

// A failed read is told through the debug channel and the trace; the error text that the handle
// offers to callers stays empty.
TEST_F(DrlRead, FailureLeavesTheLastErrorMessageAlone) {
  EXPECT_EQ(read("(Q[x])"), nullptr);
  EXPECT_STREQ(Dravi_ErrorMessage(handle), "");
}

TEST_F(DrlRead, NoTextOrNoDatabaseReadsNothing) {
  EXPECT_EQ(drlRead(handle, nullptr, nullptr, 0, kModLoader), nullptr);
  // The handle is used again after closing: a read on it has to return null, even for a text that
  // reads well on an open database.
  ASSERT_EQ(Dravi_Close(handle), 1);
  EXPECT_EQ(read("(A[x])"), nullptr);
}

// A database whose grammar binds no value to any kind.
class DrlReadWithoutFixedValues : public ReaderTest {};

TEST_F(DrlReadWithoutFixedValues, SymbolsReadByTheirKindNamesOnly) {
  // declareCommon() is not called for this fixture, so the features have to be declared here. Type
  // 28 holds symbols just as type 20 does.
  declare("S", 28);
  declare("A", 1);
  declareValue("A", "ja", 0);  // a value, but bound to no kind
  List list = read("(S[yes,nucleus])");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(describe(list.get()), "(S/28[#1,#17])");
  // Reading symbols leaves the table unset here, as there is no bound name to put into it.
  EXPECT_EQ(handle->fixedValues, nullptr);

  TraceCapture trace(dir.file("trace.log"));
  // "ja" reads as kind 1 only where the grammar binds it. Here it is a plain value of A and not
  // the name of a kind, so the read fails, with a trace line but no message.
  EXPECT_EQ(read("(S[ja])"), nullptr);
  EXPECT_TRUE(messages.empty());
  EXPECT_NE(trace.text().find("$$$ invalid fixed value 'ja'\n"), std::string::npos);
}

}  // namespace
