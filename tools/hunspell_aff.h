// hunspell_aff.h -- reading a hunspell dictionary (.aff and .dic) and
// expanding its entries into word forms.
//
// This is the part of dravi-import-hunspell that knows hunspell's formats;
// it has no dependency on libhunspell or on the Dravi library.  Both files
// are turned into UTF-8 first (the .aff file's SET names their encoding,
// ISO8859-1 when it is missing), so every text below is UTF-8.
//
// What is understood:
//   SET, FLAG (char, long, num, UTF-8), AF (flag aliases), PFX and SFX with
//   strip, add, continuation flags and condition, FULLSTRIP, and the flags
//   NEEDAFFIX (PSEUDOROOT), FORBIDDENWORD, ONLYINCOMPOUND, KEEPCASE and
//   CIRCUMFIX.
// What is read past and only counted (Affixes::ignored): compounding
//   (COMPOUNDFLAG, COMPOUNDRULE, ...), COMPLEXPREFIXES, IGNORE, ICONV and
//   OCONV, AM and the morphological fields of entries and affixes, and
//   everything that only serves suggestions (TRY, REP, MAP, KEY, ...).
#ifndef DRAVI_TOOLS_HUNSPELL_AFF_H
#define DRAVI_TOOLS_HUNSPELL_AFF_H

#include <map>
#include <string>
#include <vector>

namespace hunspell {

// A flag as written: one character (FLAG char or UTF-8), two characters
// (FLAG long) or a decimal number (FLAG num).
using Flag = std::string;

enum class FlagMode { kChar, kLong, kNum, kUtf8 };

// One position of an affix condition: any character, or a character out of
// (or, negated, not in) a set.
struct CondChar {
  bool any = false;
  bool negated = false;
  std::u32string chars;
  bool matches(char32_t c) const;
};

struct AffixRule {
  bool prefix = false;
  Flag flag;
  bool cross = false;            // combines with affixes of the other side
  std::string strip;             // removed from the stem ("" for 0)
  std::string add;               // put in its place ("" for 0)
  std::u32string strip32;        // strip as characters
  std::vector<Flag> contFlags;   // continuation flags after '/'
  std::string conditionText;     // as written
  std::vector<CondChar> condition;
  int line = 0;                  // line in the .aff file

  // Set from contFlags and the special flags of the file.
  bool circumfix = false;        // must pair with a circumfix of the other side
  bool needAffix = false;        // cannot stand as the only affix of a word
  bool onlyInCompound = false;   // forms only parts of compounds
  bool hasAffixContinuation = false;  // contFlags name further affix classes
};

struct Affixes {
  std::string encoding = "ISO8859-1";
  FlagMode flagMode = FlagMode::kChar;
  bool fullStrip = false;
  std::vector<AffixRule> rules;                 // in file order
  std::map<Flag, std::vector<int>> byFlag;      // rule indexes of a flag
  std::vector<std::vector<Flag>> aliases;       // AF lines, alias n at n - 1
  Flag needAffix, forbidden, onlyInCompound, keepCase, circumfix;
  // Directives that are read past, with the number of lines of each.
  std::map<std::string, int> ignored;

  // Splits a flag string of the .dic file or of an affix's continuation
  // by the FLAG mode; with aliases, a number is resolved through AF.
  std::vector<Flag> parseFlags(const std::string &text) const;
  // Whether a rule can be applied to stem: the strip matches, the stem is
  // long enough and the condition holds.
  bool applies(const AffixRule &rule, const std::u32string &stem) const;
};

struct DicEntry {
  std::string word;
  std::vector<Flag> flags;  // sorted, without duplicates
  int line = 0;
  bool has(const Flag &f) const;
};

// Reads an .aff file.  Returns false with a message in *error when the file
// cannot be read or a PFX/SFX block is malformed.
bool readAffixFile(const std::string &path, Affixes *affixes, std::string *error);

// Reads a .dic file whose encoding and flags are those of affixes.
bool readDicFile(const std::string &path, const Affixes &affixes,
                 std::vector<DicEntry> *entries, std::string *error);

// One word form of an entry: the entry's word with at most one prefix and
// at most one suffix applied (-1 for none).
struct Form {
  std::string text;
  std::string stem;  // the part of text between prefix and suffix
  int prefix = -1;
  int suffix = -1;
};

// Counts of what an expansion could not carry.
struct ExpandStats {
  long emptyStem = 0;  // the strips would leave nothing of the word
};

// Every form of an entry, in this order: the word itself (unless it needs
// an affix), then each suffix, each prefix, each prefix with each suffix,
// as far as the rules' conditions and cross-product settings allow.  Rules
// that form only compound parts are left out, circumfixes appear only in
// pairs, and affixes that need another affix only with one.  Continuation
// flags of affixes (twofold affixes) are not followed.
std::vector<Form> expandEntry(const Affixes &affixes, const DicEntry &entry,
                              ExpandStats *stats);

// UTF-8 helpers.  Bytes that start no valid sequence stand for themselves.
std::u32string toUtf32(const std::string &text);
std::string toUtf8(const std::u32string &text);

}  // namespace hunspell

#endif  // DRAVI_TOOLS_HUNSPELL_AFF_H
