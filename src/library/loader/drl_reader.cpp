// drl_reader.cpp -- the DRL text reader.
//
// The notation, read by recursive descent:
//
//   text    := term { term } [ ";" ] end
//   term    := "(" [ "CON" | "AUT" | "NIL" ] { feature } { term } ")"
//   feature := name [ "[" item { "," symbol } "]" ]
//
// Tokens are the six characters ( ) ; , [ ] and symbols, runs of any other
// bytes up to a blank, CR, LF, tab, one of the six or the end of the text
// (drl_tokens.h); there is no quoting.  The first top-level term is the
// list, later ones are its brothers; the terms inside a term are its sons.
// At most 32 terms may be open at once; deeper nesting fails.  An operator
// word (type 1 to 3) may be followed by sons but not by features.
//
// Feature names must be declared, except variables: a name that begins
// with '*' is a feature variable (type 38).  Inside brackets an item "C",
// "A" or "N" sets that operator flag; any other item is a value read by the
// value kind of the feature's type: a string is interned (a first value
// beginning with '*' makes the feature a value variable, type 37, and a
// first value outside the feature's declared values is reported but kept);
// an integer is the item's leading decimal number with an optional minus
// sign (0 when there is none); a symbol is the kind that the grammar binds
// to the name (the handle's fixedValues) or else the kind of that very name
// ("yes", "left", ...).  A "ch" feature (type 10) takes all the bytes
// between its brackets as one raw value.  lt and rt (types 17 and 18) read
// integers.  After a term without sons, a lone feature variable (or one
// beside a feature of type 24) becomes a term variable, type 39.
//
// The compact text of the writer (drl_writer.h) reads back into a list of
// the same term types, features (types, names, values, flags, order) and
// son and brother structure, provided that the list keeps to what the
// notation can say: the features are declared with the types they carry
// (variables as above), no group terms (type 4, written without
// parentheses), no operator term with features, every feature of a
// non-none kind has values or flags (else it is written "X[]"), features
// of kind none carry no flags, a "ch" feature has exactly one value and no
// flags, string values are non-empty, free of the token characters and
// blanks, not one of "C", "A", "N", and only the first one of a value
// variable begins with '*', and no bound value name is also the name of
// another kind.  Term strings and positions are not part of the text.
#include "loader/drl_reader.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "base/debug.h"
#include "base/trace.h"
#include "dravidb/database.h"
#include "dravidb/symbols.h"
#include "drl/feature_types.h"
#include "loader/drl_tokens.h"
#include "treebase/features.h"

namespace {

// Size of the buffer that a message shares with its file-and-line prefix.
constexpr size_t kMessageBuffer = 1024;

struct Reader {
  DraviHandle handle;
  Term *root;      // the first top-level term, null at the start
  DrlToken token;  // the current token
  Term *stack[kDrlMaxNesting];  // terms whose ')' is still awaited
  int stkTop;                   // index of the top entry, -1 when empty
  const char *fileName;
  int32_t line;
  int modCode;

  const char *text;
  // Ends of the chains being built, so that every link is made at once.
  Term *lastTopLevel;
  Term *lastSon[kDrlMaxNesting];
  Feature *lastFeature[kDrlMaxNesting];
};

std::string tokenText(const Reader &r) {
  return std::string(r.text + r.token.position, r.token.length);
}

void advance(Reader &r) {
  r.token = drlScanToken(r.text, r.token.position + r.token.length);
}

// Sends a message through the debug channel at level "Error", after the
// file name and line when there is a file name and the prefix fits.
void report(Reader &r, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void report(Reader &r, const char *format, ...) {
  // After a failed write, lookups of declarations fail for that reason
  // (the index cannot make room to read); the load reports it once.
  if (db_writeError(r.handle) != 0) return;
  char buffer[kMessageBuffer];
  size_t used = 0;
  if (r.fileName != nullptr) {
    int n = snprintf(buffer, sizeof buffer, "%s:%d ", r.fileName,
                     static_cast<int>(r.line));
    if (n > 0 && static_cast<size_t>(n) < sizeof buffer)
      used = static_cast<size_t>(n);
  }
  va_list args;
  va_start(args, format);
  vsnprintf(buffer + used, sizeof buffer - used, format, args);
  va_end(args);
  debugMessage(r.handle, r.modCode, kLevelError, "%s", buffer);
}

// Fails unless the current token is of the given kind.
bool require(Reader &r, int kind) {
  if (r.token.kind == kind) return true;
  std::string found = tokenText(r);
  const char *expected = drlTokenDescription(kind);
  report(r, "Expected %s, but found '%s'\n", expected, found.c_str());
  traceWrite("$$$ expected %s, but found '%s'\n", expected, found.c_str());
  return false;
}

// The interned copy of text; null (with a trace line) when the symbol
// store cannot take it, as for a name longer than a key can hold.
const char *intern(Reader &r, const std::string &text) {
  const char *name = sdb_intern(r.handle, text.c_str());
  if (name == nullptr)
    traceWrite("$$$ symbol '%.40s' cannot be stored\n", text.c_str());
  return name;
}

bool addValue(Feature *feature, ValueWord value) {
  if (Lst_addValue(feature, value)) return true;
  traceWrite("$$$ no room for another value of %s\n", feature->name);
  return false;
}

// The leading decimal number of an item, with an optional minus sign; 0
// when there is none.  Numbers beyond 32 bits are held at the nearest
// limit.
int32_t leadingNumber(const std::string &item) {
  size_t i = 0;
  bool negative = false;
  if (i < item.size() && item[i] == '-') {
    negative = true;
    i++;
  }
  const int64_t limit = int64_t{INT32_MAX} + 1;
  int64_t value = 0;
  for (; i < item.size() && item[i] >= '0' && item[i] <= '9'; i++) {
    value = value * 10 + (item[i] - '0');
    if (value > limit) value = limit;
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

// The value kind a symbol item stands for: the kind the grammar binds to
// it, else the kind of that name; -1 when it is neither.
int symbolKind(Reader &r, const char *item, const std::string &text) {
  if (r.handle->fixedValues == nullptr) dbfs_getFixedValues(r.handle);
  const char **bound = r.handle->fixedValues;
  if (bound != nullptr && item != nullptr) {
    for (int k = 1; k < kFixedValueSlots; k++)
      if (bound[k] == item) return k;
  }
  for (int k = 0; k <= kMaxSymbolValue; k++)
    if (text == symbolValueName(k)) return k;
  return -1;
}

// One item of a value list; `first` for the item right after '['.
bool readItem(Reader &r, Feature *feature, int kind, bool first) {
  std::string text = tokenText(r);
  if (text.size() == 1 && (text[0] == 'C' || text[0] == 'A' || text[0] == 'N')) {
    feature->flags |= text[0] == 'C' ? kFlagC : text[0] == 'A' ? kFlagA : kFlagN;
    return true;
  }
  switch (kind) {
    case kKindString: {
      const char *value = intern(r, text);
      if (value == nullptr) return false;
      if (first) {
        if (value[0] == '*') feature->type = kTypeValueVariable;
        if (dbfs_checkValue(r.handle, feature->name, value) < 0) {
          report(r, "%s is not a valid value for %s\n", value, feature->name);
          traceWrite("$$$ '%s' is not a valid value for '%s'\n", value,
                     feature->name);
        }
      }
      return addValue(feature, stringWord(value));
    }
    case kKindInteger:
      return addValue(feature, integerWord(leadingNumber(text)));
    case kKindSymbol: {
      // A name too long to intern can be no bound name; it may still be
      // refused below as no kind's name either.
      const char *item = sdb_intern(r.handle, text.c_str());
      int k = symbolKind(r, item, text);
      if (k < 0) {
        if (first)
          traceWrite("$$$ invalid fixed value '%s'\n", text.c_str());
        else
          traceWrite("$$$ invalid value kind '%s'\n", text.c_str());
        return false;
      }
      return addValue(feature, static_cast<ValueWord>(k));
    }
    default:
      return false;
  }
}

// The value list of a feature; the current token is its '['.
bool readValues(Reader &r, Feature *feature) {
  // lt and rt are integer features whenever they are given values.
  int kind = featureTypeKind(feature->type);
  if (kind == kKindNone || kind == kKindUnknown) {
    traceWrite("$$$ attribute %s does not allow values\n", feature->name);
    return false;
  }
  if (feature->type == kTypeCh) {
    // The raw input text: every byte up to the next ']', as written.
    size_t start = r.token.position + 1;
    const char *close = strchr(r.text + start, ']');
    if (close == nullptr) {
      report(r, "Value of %s not closed by ']'\n", feature->name);
      traceWrite("$$$ value of %s not closed by ']'\n", feature->name);
      return false;
    }
    size_t end = static_cast<size_t>(close - r.text);
    const char *value = intern(r, std::string(r.text + start, end - start));
    if (value == nullptr || !addValue(feature, stringWord(value))) return false;
    r.token = drlScanToken(r.text, end + 1);
    return true;
  }
  advance(r);
  // The first item is whatever token follows '['.
  if (!readItem(r, feature, kind, true)) return false;
  advance(r);
  while (r.token.kind == kTokComma) {
    advance(r);
    if (!require(r, kTokSymbol) || !readItem(r, feature, kind, false))
      return false;
    advance(r);
  }
  if (!require(r, kTokRightBracket)) return false;
  advance(r);
  return true;
}

// One feature of the term on top of the stack; the current token is its
// name.
bool readFeature(Reader &r) {
  std::string text = tokenText(r);
  const char *name = intern(r, text);
  if (name == nullptr) return false;
  uint32_t type = kTypeFeatureVariable;
  if (name[0] != '*') {
    int declared = dbfs_getFeatureType(r.handle, name);
    if (declared < 0 || declared > static_cast<int>(kMaxFeatureType)) {
      report(r, "Feature '%s' has not been declared", name);
      traceWrite("$$$ attribute '%s' is undefined\n", name);
      return false;
    }
    type = static_cast<uint32_t>(declared);
  }
  Feature *feature = Lst_newFeature(type, name);
  if (feature == nullptr) {
    traceWrite("$$$ out of memory\n");
    return false;
  }
  Feature *&last = r.lastFeature[r.stkTop];
  if (last == nullptr)
    r.stack[r.stkTop]->features = feature;
  else
    last->next = feature;
  last = feature;
  advance(r);
  if (r.token.kind == kTokLeftBracket) return readValues(r, feature);
  return true;
}

// A feature variable alone on a leaf term (or beside a feature of type 24)
// stands for the whole term.
void applyLeafRule(Term *term) {
  if (term->son != nullptr) return;
  Feature *a = term->features;
  if (a == nullptr) return;
  Feature *b = a->next;
  if (b == nullptr) {
    if (a->type == kTypeFeatureVariable) a->type = kTypeTermVariable;
    return;
  }
  if (b->next != nullptr) return;
  if (a->type == kTypeFeatureVariable && b->type == 24)
    a->type = kTypeTermVariable;
  else if (a->type == 24 && b->type == kTypeFeatureVariable)
    b->type = kTypeTermVariable;
}

int operatorType(const Reader &r) {
  if (r.token.kind != kTokSymbol || r.token.length != 3) return 0;
  const char *word = r.text + r.token.position;
  if (strncmp(word, "CON", 3) == 0) return kTermCon;
  if (strncmp(word, "AUT", 3) == 0) return kTermAut;
  if (strncmp(word, "NIL", 3) == 0) return kTermNil;
  return 0;
}

// One term with its features and sons; the current token is its '('.
bool readTerm(Reader &r) {
  if (r.stkTop + 1 >= kDrlMaxNesting) {
    report(r, "Terms nested deeper than %d levels\n", kDrlMaxNesting);
    traceWrite("$$$ terms nested deeper than %d levels\n", kDrlMaxNesting);
    return false;
  }
  Term *term = Lst_newTerm(kTermOrdinary);
  if (term == nullptr) {
    traceWrite("$$$ out of memory\n");
    return false;
  }
  if (r.stkTop < 0) {
    if (r.root == nullptr)
      r.root = term;
    else
      r.lastTopLevel->brother = term;
    r.lastTopLevel = term;
  } else {
    Term *&last = r.lastSon[r.stkTop];
    if (last == nullptr)
      r.stack[r.stkTop]->son = term;
    else
      last->brother = term;
    last = term;
  }
  r.stkTop++;
  r.stack[r.stkTop] = term;
  r.lastSon[r.stkTop] = nullptr;
  r.lastFeature[r.stkTop] = nullptr;
  advance(r);

  if (int type = operatorType(r)) {
    term->type = type;
    advance(r);
    if (r.token.kind == kTokSymbol) {
      report(r, "CON, AUT or NIL with features.");
      traceWrite("CON, AUT or NIL with features.\n");
      return false;
    }
  }
  while (r.token.kind == kTokSymbol)
    if (!readFeature(r)) return false;
  while (r.token.kind == kTokLeftParen)
    if (!readTerm(r)) return false;
  if (!require(r, kTokRightParen)) return false;
  advance(r);
  r.stkTop--;
  applyLeafRule(term);
  return true;
}

bool readText(Reader &r) {
  if (!require(r, kTokLeftParen)) return false;
  while (r.token.kind == kTokLeftParen)
    if (!readTerm(r)) return false;
  if (r.token.kind == kTokSemicolon) advance(r);
  return require(r, kTokEnd);
}

}  // namespace

Term *drlRead(DraviHandle handle, const char *text, const char *fileName,
              int32_t line, int modCode) {
  if (handle == nullptr || handle->db == nullptr || text == nullptr)
    return nullptr;
  Reader r{};
  r.handle = handle;
  r.root = nullptr;
  r.stkTop = -1;
  r.fileName = fileName;
  r.line = line;
  r.modCode = modCode;
  r.text = text;
  r.token = drlScanToken(text, 0);
  if (!readText(r)) {
    traceWrite("$$$ failes to parse drl %s\n,    input remaining:%s\n", text,
               text + r.token.position);
    Lst_freeList(r.root);
    return nullptr;
  }
  return r.root;
}
