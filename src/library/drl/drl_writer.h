// drl_writer.h -- DRL lists as text: the compact text, the formatted text
// and the trace dump.
//
// Contract:
// - The compact text is one line that the DRL reader reads back: each term
//   as "(" [operator word] features sons ")", a group term (type 4) without
//   its own parentheses, ";" after the whole list, "(*NULL*);" for the
//   empty list.  Symbol values are written by their names ("yes", "left",
//   ...).
// - Every text writes its features with drlAppendFeature, in the style of
//   that text.
// - The formatted text is for callers: optional line breaks, indentation,
//   input positions and a short form; group terms are left out with their
//   subtrees and symbol values are written by the names the grammar binds
//   to them (the handle's fixedValues).
// - Texts are built whole, however long; the char * results are malloc'd
//   (release with free / Dravi_Free) and null only when memory runs out.
// - Nothing here changes a list.
#ifndef DRAVI_DRL_DRL_WRITER_H
#define DRAVI_DRL_DRL_WRITER_H

#include <cstdint>
#include <string>

#include "base/handle.h"
#include "drl/term.h"

// How drlAppendFeature writes a feature.  Every style writes the name
// and, unless the feature's kind is none, "[", the values separated by ",",
// the flags C, A, N (in that order) and "]"; string values as they are,
// integers in decimal.  The styles differ in symbol values, in values of
// no known kind and in the commas before the flags.
enum FeatureStyle {
  // The compact text, which the DRL reader reads back: symbol values by
  // their kind names ("yes", "left"), nothing for an index without a name;
  // a value of no known kind is left out (its comma stays) and reported to
  // the trace log; a comma before a flag when a value or an earlier flag
  // stands before it ("A[x,C,A]", "A[C,A]").
  kCompact,
  // The formatted text for callers: as kCompact, but symbol values by the
  // names the grammar binds to their kinds (the handle's fixedValues),
  // nothing when there is no binding or no handle.
  kFormatted,
  // The trace dump: symbol values by their kind names, and " $$$error$$$ "
  // for an index without a name or a value of no known kind (nothing goes
  // to the trace log); a comma before a flag only when the feature has
  // values ("A[x,C,A]", "A[CA]").
  kDump
};

// Appends the text of one feature in the given style; nothing for null.
// handle supplies the fixedValues of kFormatted and may be null; the other
// styles do not use it.
void drlAppendFeature(std::string &out, const Feature *feature,
                      FeatureStyle style, DraviHandle handle = nullptr);

// Compact text of one feature: its name, then, unless its kind is none,
// "[" the values "," separated, the flags ",C" ",A" ",N" "]".
char *Lst_featureText(const Feature *feature);

// Compact texts of a feature chain joined by one blank.
char *Lst_featuresText(const Feature *feature);

// Compact text of a whole list, ending in ";".
char *Lst_toString(const Term *list);

// Formatted text of a whole list, ending in ";\n" ("" for the empty list).
// width: the column at which feature lists wrap (0: no wrapping).
// indent: 0 for one line; otherwise every term starts on a new line after
//   indent - 1 blanks plus three per level of depth.
// mode: 0 features; 1 offset and string of each term, then its features;
//   2 string of each term, then its features; 3 or more the short form
//   (role, lexeme, readings, quotes, term class) instead of the features.
char *Lst_format(DraviHandle handle, const Term *list, int16_t width,
                 int16_t indent, int16_t mode);

// Dravi_List2String and Dravi_List2Xml below the exported layer: the
// text arrays those functions return (see dravi/dravi.h), null on failure.
char **Lst_formatLines(DraviHandle handle, Term *list, int width, int indent,
                       int filter, int mode);
char **Lst_xmlLines(DraviHandle handle, Term *list, int valid);

// Writes the trace dump of a list, then ";\n", to the trace log; nothing
// for the empty list or while the trace is off.
void Lst_dump(const Term *list);

// The same texts as std::string, for the modules that go on working with
// them.
std::string drlCompactText(const Term *list);
std::string drlFormattedText(DraviHandle handle, const Term *list,
                             int16_t width, int16_t indent, int16_t mode);
std::string drlDumpText(const Term *list);

// Value i of a feature as plain text: a string value as it is, an integer
// in decimal, a symbol value by its kind name ("left"); "" for a value of
// no known kind.
std::string drlValueText(const Feature *feature, int i);

// A malloc'd copy of text, or null when memory runs out.
char *drlNewString(const std::string &text);

#endif  // DRAVI_DRL_DRL_WRITER_H
