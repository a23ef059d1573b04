// drl_writer.cpp -- the compact and formatted DRL texts, the trace dump,
// and Dravi_List2String.
#include "drl/drl_writer.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/trace.h"

namespace {

void appendInt(std::string &out, long long value) {
  out += std::to_string(value);
}

// The caller works out the kind once per feature, and it decides how each word is read. The handle
// matters only to the formatted style; the other styles name symbol values without it.
void appendValue(std::string &out, const Feature *feature, int kind,
                 ValueWord word, FeatureStyle style, DraviHandle handle) {
  switch (kind) {
    case kKindString:
      if (const char *s = wordString(word)) out += s;
      break;
    case kKindInteger:
      appendInt(out, wordInteger(word));
      break;
    case kKindSymbol:
      if (style == kFormatted) {
        const char *const *fixed = handle != nullptr ? handle->fixedValues : nullptr;
        // The range test must come before the array is indexed. Word 0, an index past the slots
        // and an unbound slot all write nothing.
        if (word > 0 && word < kFixedValueSlots && fixed != nullptr &&
            fixed[word] != nullptr)
          out += fixed[word];
      } else if (const char *name = symbolValueName(word)) {
        out += name;
      } else if (style == kDump) {
        out += " $$$error$$$ ";
      }
      break;
    default:
      if (style == kDump) {
        out += " $$$error$$$ ";
      } else {
        // The problem goes to the trace log and not into the text. The separating comma comes from
        // drlAppendFeature, so the value's place still shows as an empty slot.
        traceWrite("$$$ unhandled attribute type: %d\n",
                   static_cast<int>(feature->type));
      }
      break;
  }
}

// The flags after the values.  The texts put a comma before a flag when
// anything stands before it inside the brackets; the dump only when the
// feature has values.
void appendFlags(std::string &out, const Feature *feature, FeatureStyle style) {
  // Tells whether the next flag needs a comma. With no values and flags C and A it starts false,
  // so C is written bare; the compact and formatted styles then set it and give "C,A", while the
  // dump leaves it false and gives "CA". With values it starts true, and every flag gets a comma
  // in all styles.
  bool before = feature->count > 0;
  const struct {
    uint32_t flag;
    const char *text;
  } kFlags[] = {{kFlagC, "C"}, {kFlagA, "A"}, {kFlagN, "N"}};
  for (const auto &f : kFlags) {
    if ((feature->flags & f.flag) == 0) continue;
    if (before) out += ',';
    out += f.text;
    if (style != kDump) before = true;
  }
}

void appendFeatureChain(std::string &out, const Feature *feature) {
  for (const Feature *f = feature; f != nullptr; f = f->next) {
    if (f != feature) out += ' ';
    drlAppendFeature(out, f, kCompact);
  }
}

// Brothers are walked in the loop and sons by recursion, so stack use grows with the depth of the
// tree and not with the length of a list. The sons of a group are written in place, as if they
// stood at the group's own level.
void appendCompact(std::string &out, const Term *term) {
  for (; term != nullptr; term = term->brother) {
    bool group = term->type == kTermGroup;
    if (!group) out += '(';
    out += termTypeWord(term->type);
    appendFeatureChain(out, term->features);
    appendCompact(out, term->son);
    if (!group) out += ')';
  }
}

// The first value of a feature as a string, or null.
const char *firstString(const Feature *feature) {
  if (feature->count <= 0 || feature->values == nullptr) return nullptr;
  return wordString(feature->values[0]);
}

// The short form of a term's features: "role: lexeme reading... quote...
// class".  Parts the term lacks are left out.
void appendShortForm(std::string &out, const Feature *features) {
  // The first feature of each of these types wins; later duplicates are ignored.
  const Feature *role = nullptr, *lexeme = nullptr, *termClass = nullptr;
  for (const Feature *f = features; f != nullptr; f = f->next) {
    if (f->type == kTypeRl && role == nullptr) role = f;
    if (f->type == kTypeLx && lexeme == nullptr) lexeme = f;
    if (f->type == kTypeTc && termClass == nullptr) termClass = f;
  }
  if (role != nullptr) {
    if (const char *s = firstString(role)) {
      out += s;
      out += ": ";
    }
  }
  if (lexeme != nullptr) {
    if (const char *s = firstString(lexeme)) {
      out += ' ';
      out += s;
    }
  }
  // One pass over the chain per type puts all kTypeRd strings before all kTypeQu strings, whatever
  // their order in the chain.
  for (uint32_t type : {kTypeRd, kTypeQu}) {
    for (const Feature *f = features; f != nullptr; f = f->next) {
      if (f->type != type) continue;
      if (const char *s = firstString(f)) {
        out += ' ';
        out += s;
      }
    }
  }
  // The class is shown by the feature's name, not by a value as the other parts are.
  if (termClass != nullptr && termClass->name != nullptr)
    out += termClass->name;
}

struct FormatOptions {
  DraviHandle handle;  // its fixedValues name the symbol values
  int width;
  int indent;
  int mode;
};

// The blanks that start a line of a term at depth d.
int lineIndent(const FormatOptions &options, int depth) {
  // An indent of 1 also gives no blanks at depth 1 but still counts as indented, so it keeps the
  // line breaks. For indent 5 at depth 3 the result is 4 + 2 * 3 = 10. A negative indent is
  // clamped and depth starts at 1, so the result is never negative and can be cast to size_t.
  if (options.indent == 0) return 0;
  int blanks = options.indent - 1;
  if (blanks < 0) blanks = 0;
  return blanks + (depth - 1) * 3;
}

void appendFormatted(std::string &out, const Term *term, int depth,
                     const FormatOptions &options) {
  for (; term != nullptr; term = term->brother) {
    if (term->type == kTermGroup) continue;  // left out with its subtree
    // A width alone is enough to start each term on a new line, the first one included.
    if (options.width != 0 || options.indent != 0) out += '\n';
    if (options.mode == 1 && term->offset != 0) {
      appendInt(out, term->offset);
      out += "   ";
    }
    if ((options.mode == 1 || options.mode == 2) && term->string != nullptr) {
      out += '\'';
      out += term->string;
      out += "'\n";
    }
    int blanks = lineIndent(options, depth);
    out.append(static_cast<size_t>(blanks), ' ');
    out += " (";
    int column = blanks + 2;
    out += termTypeWord(term->type);
    // The type word is charged as four columns whatever its real length.
    column += 4;

    if (options.mode >= 3) {
      appendShortForm(out, term->features);
    } else {
      std::string text;
      for (const Feature *f = term->features; f != nullptr; f = f->next) {
        text.clear();
        drlAppendFeature(text, f, kFormatted, options.handle);
        // A feature that writes nothing must not cause a wrap or leave a separating blank.
        if (text.empty()) continue;
        int length = static_cast<int>(text.size());
        // Lengths are bytes. With width 40 and 4 blanks the column starts at 4 + 2 + 4 = 10; a
        // feature of 20 bytes moves it to 31, and one of 12 would then reach 43, so it wraps and
        // counts again from 4.
        if (options.width != 0 && column + length > options.width) {
          // Wrap between features only: a feature longer than the width
          // stays whole on a line of its own.
          out += '\n';
          out.append(static_cast<size_t>(blanks), ' ');
          column = blanks;
        }
        if (options.width != 0) column += length + 1;
        if (f != term->features) out += ' ';
        out += text;
      }
    }
    // The sons go inside this term's parentheses. Each son counts its columns afresh, which fits
    // because a nonzero width also gives it a new line.
    appendFormatted(out, term->son, depth + 1, options);
    out += ')';
  }
}

// The serial is shared through the recursion, so terms are numbered from 1 in the order they are
// printed, a parent before its sons.
void appendDump(std::string &out, const Term *term, int *serial) {
  while (term != nullptr) {
    int id = ++*serial;
    out += '\n';
    appendInt(out, term->offset);
    out += "  ";
    appendInt(out, term->length);
    out += "  ";
    if (term->string != nullptr) out += term->string;
    out += "  (";
    appendInt(out, id);
    out += ") type ";
    appendInt(out, term->type);
    bool group = term->type == kTermGroup;
    if (!group) out += "\n(";
    out += termTypeWord(term->type);
    for (const Feature *f = term->features; f != nullptr; f = f->next) {
      if (f != term->features) out += ' ';
      drlAppendFeature(out, f, kDump);
    }
    appendDump(out, term->son, serial);
    if (!group) out += ')';
    // A term that is its own brother would keep the loop running forever. It is reported by its
    // serial number, and the walk of this level ends there.
    if (term->brother == term) {
      out += "$$$ self reference of termPtr ";
      appendInt(out, id);
      out += '\n';
      break;
    }
    term = term->brother;
  }
}

}  // namespace

void drlAppendFeature(std::string &out, const Feature *feature,
                      FeatureStyle style, DraviHandle handle) {
  if (feature == nullptr) return;
  if (feature->name != nullptr) out += feature->name;
  int kind = Lst_valueKind(feature);
  // A feature without a kind is written as its bare name; its flags are left out too, since they
  // belong inside the brackets.
  if (kind == kKindNone) return;
  out += '[';
  for (int i = 0; i < feature->count; i++) {
    // The comma depends on the position and not on what was written, so a middle value without
    // text gives "A[x,,y]" and later values keep their places.
    if (i > 0) out += ',';
    appendValue(out, feature, kind, feature->values[i], style, handle);
  }
  appendFlags(out, feature, style);
  out += ']';
}

std::string drlCompactText(const Term *list) {
  if (list == nullptr) return "(*NULL*);";
  std::string out;
  appendCompact(out, list);
  out += ';';
  return out;
}

std::string drlFormattedText(DraviHandle handle, const Term *list,
                             int16_t width, int16_t indent, int16_t mode) {
  if (list == nullptr) return "";
  FormatOptions options{handle, width, indent, mode};
  std::string out;
  appendFormatted(out, list, 1, options);
  out += ";\n";
  return out;
}

// The text has no closing ";", which Lst_dump adds. A null list gives an empty string.
std::string drlDumpText(const Term *list) {
  std::string out;
  int serial = 0;
  appendDump(out, list, &serial);
  return out;
}

// Uses malloc so that callers can release the result with free. The extra byte copies the
// terminating NUL.
char *drlNewString(const std::string &text) {
  char *copy = static_cast<char *>(malloc(text.size() + 1));
  if (copy != nullptr) memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Building the string may throw and the final copy may return null; both reach the caller as null,
// so running out of memory never leaves here as an exception.
char *Lst_featureText(const Feature *feature) {
  try {
    std::string out;
    drlAppendFeature(out, feature, kCompact);
    return drlNewString(out);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

// A null chain gives an empty string, not null.
char *Lst_featuresText(const Feature *feature) {
  try {
    std::string out;
    appendFeatureChain(out, feature);
    return drlNewString(out);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

char *Lst_toString(const Term *list) {
  try {
    return drlNewString(drlCompactText(list));
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

char *Lst_format(DraviHandle handle, const Term *list, int16_t width,
                 int16_t indent, int16_t mode) {
  try {
    return drlNewString(drlFormattedText(handle, list, width, indent, mode));
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

void Lst_dump(const Term *list) {
  // Tested first so that no text is built while the trace is off.
  if (!traceOn || list == nullptr) return;
  try {
    std::string text = drlDumpText(list);
    traceWrite("%s;\n", text.c_str());
  } catch (const std::bad_alloc &) {
    traceWrite("$$$ no memory for the dump of a list\n");
  }
}

char **Lst_formatLines(DraviHandle handle, Term *list, int width, int indent,
                       int filter, int mode) {
  Term *source = list;
  // Without a handle or a feature filter the request to filter is ignored and the list is written
  // whole.
  if (filter != 0 && list != nullptr && handle != nullptr &&
      handle->featureFilter != nullptr) {
    source = Lst_filterList(handle, list);
    if (source == nullptr) return nullptr;
  }
  char *text = Lst_format(handle, source, width, indent, mode);
  // The text is a copy of its own, so the filtered list can go now. The comparison protects the
  // caller's list, which is never freed here.
  if (source != list) Lst_freeList(source);
  // Zeroed memory leaves the two entries after the text null, which ends the array. The array and
  // the text are separate blocks.
  char **result = static_cast<char **>(calloc(3, sizeof(char *)));
  if (text == nullptr || result == nullptr) {
    free(text);
    free(result);
    return nullptr;
  }
  result[0] = text;
  return result;
}

// The index is not checked: i must be from 0 to count - 1.
std::string drlValueText(const Feature *feature, int i) {
  ValueWord w = feature->values[i];
  switch (Lst_valueKind(feature)) {
    case kKindString:
      // A std::string must not be built from a null pointer, so a null string becomes an empty
      // one.
      return wordString(w) != nullptr ? wordString(w) : "";
    case kKindInteger:
      return std::to_string(wordInteger(w));
    case kKindSymbol: {
      const char *name = symbolValueName(w);
      return name != nullptr ? name : "";
    }
    default:
      return "";
  }
}
