// hunspell_aff.cpp -- reading hunspell's .aff and .dic files and expanding
// dictionary entries (see hunspell_aff.h).
#include "hunspell_aff.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace hunspell {

// ---- UTF-8 -------------------------------------------------------------

std::u32string toUtf32(const std::string &text) {
  std::u32string out;
  out.reserve(text.size());
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned char a = p[i];
    // The high bits of the lead byte give the sequence length: C3 shifted right by 5 is 6, so two
    // bytes. A continuation byte (80 to BF) in lead position matches no pattern and gets 0.
    int len = a < 0x80 ? 1 : (a >> 5) == 6 ? 2 : (a >> 4) == 14 ? 3 : (a >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + len <= n;
    for (int k = 1; ok && k < len; k++) ok = (p[i + k] & 0xC0) == 0x80;
    if (!ok) {
      // The byte's own value becomes one character and the scan moves on by just one byte, so a
      // broken sequence costs nothing of the text after it.
      out.push_back(a);
      i++;
      continue;
    }
    char32_t c = len == 1 ? a : len == 2 ? (a & 0x1F) : len == 3 ? (a & 0x0F) : (a & 0x07);
    // Each continuation byte adds six bits. For C3 A9 the lead leaves 3, and 3 shifted by 6 plus
    // 29 hex gives E9, the letter é.
    for (int k = 1; k < len; k++) c = (c << 6) | (p[i + k] & 0x3F);
    out.push_back(c);
    i += len;
  }
  return out;
}

// Reverses toUtf32 for well-formed text. A stray byte of 80 or more that toUtf32 passed through
// comes back as two bytes, so unfitReason and fitsXml can find broken UTF-8 by comparing the round
// trip with the input.
std::string toUtf8(const std::u32string &text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

namespace {

// ---- files and encodings ------------------------------------------------

bool readFile(const std::string &path, std::string *bytes, std::string *error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open '" + path + "': " + strerror(errno);
    return false;
  }
  std::stringstream s;
  s << in.rdbuf();
  *bytes = s.str();
  // An empty file sets the fail state of s, not the bad state of in, so it passes here as success
  // with empty bytes.
  if (in.bad()) {
    *error = "cannot read '" + path + "'";
    return false;
  }
  return true;
}

bool isUtf8Name(const std::string &name) {
  // The cast to unsigned char matters because toupper is undefined for negative values other than
  // EOF, which a plain char can hold.
  std::string n;
  for (char c : name) n += static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return n == "UTF-8" || n == "UTF8";
}

// The name iconv knows for a hunspell encoding name.
std::string iconvName(const std::string &name) {
  // The prefix is 12 characters long, so "microsoft-cp1251" becomes "CP1251"; in the same way
  // "ISO8859-1" loses 8 characters and becomes "ISO-8859-1".
  if (name.rfind("microsoft-cp", 0) == 0) return "CP" + name.substr(12);
  if (name.rfind("ISO8859-", 0) == 0) return "ISO-8859-" + name.substr(8);
  if (name == "TIS620-2533") return "TIS-620";
  return name;
}

// Converts bytes from encoding to UTF-8.
bool convertToUtf8(const std::string &encoding, std::string *bytes, std::string *error) {
  // The byte order mark goes before the early return for UTF-8, since otherwise it would stick to
  // the first field of the first line.
  if (bytes->compare(0, 3, "\xEF\xBB\xBF") == 0) bytes->erase(0, 3);
  if (isUtf8Name(encoding)) return true;
  iconv_t cd = iconv_open("UTF-8", iconvName(encoding).c_str());
  // Names that iconvName rewrote are tried a second time as the file spells them before the
  // encoding counts as unknown.
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", encoding.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *error = "unknown encoding '" + encoding + "'";
    return false;
  }
  // One input byte of a single-byte encoding yields at most one character, and UTF-8 needs at most
  // four bytes for that. Running out of room would end the loop below with an error.
  std::string out(bytes->size() * 4 + 16, '\0');
  char *in = bytes->data();
  size_t inLeft = bytes->size();
  char *to = out.data();
  size_t outLeft = out.size();
  bool ok = true;
  // iconv moves both pointers and both counts past what it has converted, so after a rejected byte
  // the next call resumes right behind it.
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &to, &outLeft) == static_cast<size_t>(-1)) {
      if (errno == EILSEQ || errno == EINVAL) {
        // A byte the encoding does not have is kept as it is.
        *to++ = *in++;
        inLeft--;
        outLeft--;
        continue;
      }
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  if (!ok) {
    *error = "cannot convert from '" + encoding + "'";
    return false;
  }
  // outLeft is what remains unused, so the difference is the number of bytes written; this drops
  // the zero padding.
  out.resize(out.size() - outLeft);
  *bytes = std::move(out);
  return true;
}

std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The comparison includes the end of the text, so "a\n" gives "a" and an empty line. Empty lines
  // are kept because callers derive line numbers from the index.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Runs of blanks and tabs count as one separator and no field is ever empty, so callers may read
// the first character of a field without checking its length.
std::vector<std::string> splitFields(const std::string &line) {
  std::vector<std::string> fields;
  std::string field;
  for (char c : line) {
    if (c == ' ' || c == '\t') {
      if (!field.empty()) fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  if (!field.empty()) fields.push_back(field);
  return fields;
}

// The encoding a SET line names, from the raw bytes of the .aff file.
std::string declaredEncoding(const std::string &raw) {
  // This runs on unconverted bytes, because the conversion needs its result. The first SET line
  // with a value wins.
  for (const std::string &line : splitLines(raw)) {
    std::vector<std::string> f = splitFields(line);
    // At this point a byte order mark is still attached to the first keyword, hence the second
    // spelling.
    if (f.size() >= 2 && (f[0] == "SET" || f[0] == "\xEF\xBB\xBFSET")) return f[1];
  }
  return "ISO8859-1";
}

// Parses a condition; "." alone is no condition.
bool parseCondition(const std::string &text, std::vector<CondChar> *out) {
  out->clear();
  if (text == ".") return true;
  // Splitting by characters rather than bytes makes each CondChar one position of the word:
  // "[^aeiou]y" gives two, a negated set and the set "y".
  std::u32string c = toUtf32(text);
  for (size_t i = 0; i < c.size(); i++) {
    CondChar cc;
    if (c[i] == U'.') {
      cc.any = true;
    } else if (c[i] == U'[') {
      size_t j = i + 1;
      if (j < c.size() && c[j] == U'^') {
        cc.negated = true;
        j++;
      }
      while (j < c.size() && c[j] != U']') cc.chars += c[j++];
      if (j >= c.size()) return false;
      // Leaves i on the closing bracket; the loop's own increment then steps past it.
      i = j;
    } else {
      cc.chars = c.substr(i, 1);
    }
    out->push_back(cc);
  }
  return true;
}

// Gives a final answer only once every affix block has been filed in byFlag.
bool isAffixFlag(const Affixes &a, const Flag &f) { return a.byFlag.count(f) != 0; }

// Splits a flag string by the FLAG mode, without aliases.
std::vector<Flag> splitFlags(FlagMode mode, const std::string &text) {
  std::vector<Flag> flags;
  std::u32string c = toUtf32(text);
  switch (mode) {
    // Numbers stay text: "12,7" gives "12" and "7", and "07" would be a different flag from "7".
    case FlagMode::kNum: {
      std::string number;
      for (char ch : text) {
        if (ch == ',') {
          if (!number.empty()) flags.push_back(number);
          number.clear();
        } else {
          number += ch;
        }
      }
      if (!number.empty()) flags.push_back(number);
      break;
    }
    case FlagMode::kLong:
      // Steps in pairs of characters, so "AaBb" gives "Aa" and "Bb"; a single character left at
      // the end is dropped.
      for (size_t i = 0; i + 1 < c.size(); i += 2) flags.push_back(toUtf8(c.substr(i, 2)));
      break;
    case FlagMode::kChar:
    case FlagMode::kUtf8:
      // The text is already UTF-8 whatever encoding the file had, so both modes take one character
      // per flag.
      for (char32_t ch : c) flags.push_back(toUtf8(std::u32string(1, ch)));
      break;
  }
  return flags;
}

}  // namespace

bool CondChar::matches(char32_t c) const {
  if (any) return true;
  bool in = chars.find(c) != std::u32string::npos;
  return negated ? !in : in;
}

bool DicEntry::has(const Flag &f) const {
  // A special flag the .aff file does not set is an empty string, and no entry may count as having
  // it. The binary search relies on the sorting done in readDicFile.
  return !f.empty() && std::binary_search(flags.begin(), flags.end(), f);
}

std::vector<Flag> Affixes::parseFlags(const std::string &text) const {
  if (!aliases.empty() && !text.empty() &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    size_t n = std::stoul(text);
    // Aliases count from 1, so "1" is aliases[0]; 0 or a number past the end gives no flags.
    if (n >= 1 && n <= aliases.size()) return aliases[n - 1];
    return {};
  }
  return splitFlags(flagMode, text);
}

bool Affixes::applies(const AffixRule &rule, const std::u32string &stem) const {
  size_t len = stem.size(), strip = rule.strip32.size(), n = rule.condition.size();
  // The strip must leave at least one character, unless FULLSTRIP allows it to take the whole
  // word.
  if (!(len > strip || (fullStrip && len == strip))) return false;
  // Without this check len - n below would wrap around for a word shorter than its condition.
  if (len < n) return false;
  if (rule.prefix) {
    if (stem.compare(0, strip, rule.strip32) != 0) return false;
    for (size_t i = 0; i < n; i++)
      if (!rule.condition[i].matches(stem[i])) return false;
  } else {
    // Strip and condition are both measured from the end of the unstripped word: for "happy" with
    // "[^aeiou]y", the condition sees the second "p" and the "y".
    if (stem.compare(len - strip, strip, rule.strip32) != 0) return false;
    for (size_t i = 0; i < n; i++)
      if (!rule.condition[i].matches(stem[len - n + i])) return false;
  }
  return true;
}

bool readAffixFile(const std::string &path, Affixes *affixes, std::string *error) {
  std::string bytes;
  if (!readFile(path, &bytes, error)) return false;
  Affixes &a = *affixes;
  // Starts from a fresh object, so rules and aliases of an earlier read do not pile up.
  a = Affixes();
  a.encoding = declaredEncoding(bytes);
  if (!convertToUtf8(a.encoding, &bytes, error)) {
    *error = path + ": " + *error;
    return false;
  }
  std::vector<std::string> lines = splitLines(bytes);
  auto fail = [&](size_t i, const std::string &what) {
    *error = path + ":" + std::to_string(i + 1) + ": " + what;
    return false;
  };
  // The directives that are read past: they concern compounding, input
  // and output conversion, morphology or suggestions only.
  static const char *const kIgnored[] = {
      "COMPOUNDFLAG", "COMPOUNDBEGIN", "COMPOUNDMIDDLE", "COMPOUNDEND", "COMPOUNDLAST",
      "COMPOUNDRULE", "COMPOUNDMIN", "COMPOUNDPERMITFLAG", "COMPOUNDFORBIDFLAG",
      "COMPOUNDROOT", "COMPOUNDWORDMAX", "CHECKCOMPOUNDDUP", "CHECKCOMPOUNDREP",
      "CHECKCOMPOUNDCASE", "CHECKCOMPOUNDTRIPLE", "SIMPLIFIEDTRIPLE", "CHECKCOMPOUNDPATTERN",
      "COMPOUNDSYLLABLE", "SYLLABLENUM", "FORCEUCASE", "COMPLEXPREFIXES", "IGNORE", "ICONV",
      "OCONV", "AM", "BREAK", "CHECKSHARPS", "WORDCHARS", "LANG", "SUBSTANDARD", "WARN",
      "FORBIDWARN", "LEMMA_PRESENT", "NOSUGGEST", "ONLYMAXDIFF", "NOSPLITSUGS",
      "SUGSWITHDOTS", "MAXCPDSUGS", "MAXNGRAMSUGS", "MAXDIFF", "TRY", "KEY", "REP", "MAP",
      "PHONE", "NONGRAMSUGGEST", "KEEPCASE_SUGGEST", "NAME", "VERSION", "HOME", "AUTHOR",
      "EMAIL", "COPYRIGHT", "LICENSE"};
  // PFX and SFX lines wait here with their line index until the whole file is seen, because
  // splitting their flags depends on the FLAG mode and the AF aliases.
  std::vector<std::pair<size_t, std::vector<std::string>>> affixLines;
  bool afCountSeen = false;
  for (size_t i = 0; i < lines.size(); i++) {
    std::vector<std::string> f = splitFields(lines[i]);
    if (f.empty() || f[0][0] == '#') continue;
    const std::string &d = f[0];
    // Already handled by declaredEncoding before the conversion.
    if (d == "SET") continue;
    if (d == "FLAG" && f.size() >= 2) {
      if (f[1] == "long") a.flagMode = FlagMode::kLong;
      else if (f[1] == "num") a.flagMode = FlagMode::kNum;
      else if (f[1] == "UTF-8") a.flagMode = FlagMode::kUtf8;
      else return fail(i, "unknown FLAG type '" + f[1] + "'");
    } else if (d == "FULLSTRIP") {
      a.fullStrip = true;
    } else if (d == "AF" && f.size() >= 2) {
      // The first AF line gives the count; the following ones the sets,
      // numbered from 1.
      if (afCountSeen) a.aliases.push_back(splitFlags(a.flagMode, f[1]));
      // Set after the test, so the first line is not stored as an alias. The sets are split at
      // once, so a FLAG line has to come before them.
      afCountSeen = true;
    } else if ((d == "NEEDAFFIX" || d == "PSEUDOROOT") && f.size() >= 2) {
      // Raw text for now; it is split after the loop, when the FLAG mode is settled.
      a.needAffix = f[1];
    } else if (d == "FORBIDDENWORD" && f.size() >= 2) {
      a.forbidden = f[1];
    } else if (d == "ONLYINCOMPOUND" && f.size() >= 2) {
      a.onlyInCompound = f[1];
    } else if (d == "KEEPCASE" && f.size() >= 2) {
      a.keepCase = f[1];
    } else if (d == "CIRCUMFIX" && f.size() >= 2) {
      a.circumfix = f[1];
    } else if (d == "PFX" || d == "SFX") {
      affixLines.push_back({i, f});
    } else {
      bool known = false;
      for (const char *name : kIgnored) known = known || d == name;
      // A directive that lacks its value matches no branch above and is counted here too, as
      // unknown when kIgnored does not list it.
      a.ignored[known ? d : d + " (unknown)"]++;
    }
  }
  // The special flags are written as flags of the file's FLAG mode.
  for (Flag *f : {&a.needAffix, &a.forbidden, &a.onlyInCompound, &a.keepCase, &a.circumfix}) {
    if (f->empty()) continue;
    std::vector<Flag> parsed = splitFlags(a.flagMode, *f);
    *f = parsed.empty() ? Flag() : parsed[0];
  }

  // Affix blocks: a header "SFX flag Y|N count", then count rule lines.
  for (size_t k = 0; k < affixLines.size();) {
    size_t line = affixLines[k].first;
    const std::vector<std::string> &h = affixLines[k].second;
    if (h.size() < 4) return fail(line, "affix header needs flag, cross product and count");
    bool prefix = h[0] == "PFX";
    std::vector<Flag> parsed = splitFlags(a.flagMode, h[1]);
    // Rejects text that splits into no flag or several, for instance a single character under FLAG
    // long.
    if (parsed.size() != 1) return fail(line, "bad affix flag '" + h[1] + "'");
    const Flag flag = parsed[0];
    bool cross = h[2] == "Y";
    int count = atoi(h[3].c_str());
    // Moves from the header to its first rule; from here k and r advance together, so the outer
    // loop resumes at the next header.
    k++;
    for (int r = 0; r < count; r++, k++) {
      if (k >= affixLines.size() || affixLines[k].second[0] != h[0] ||
          affixLines[k].second[1] != h[1])
        return fail(line, "affix class '" + h[1] + "' has fewer rules than its header says");
      const std::vector<std::string> &f = affixLines[k].second;
      if (f.size() < 3) return fail(affixLines[k].first, "affix rule needs strip and add");
      AffixRule rule;
      rule.prefix = prefix;
      rule.flag = flag;
      rule.cross = cross;
      rule.line = static_cast<int>(affixLines[k].first) + 1;
      rule.strip = f[2] == "0" ? "" : f[2];
      std::string add = f.size() > 3 ? f[3] : "0";
      size_t slash = add.find('/');
      if (slash != std::string::npos) {
        rule.contFlags = a.parseFlags(add.substr(slash + 1));
        // The flags are cut off before the test for "0", so "0/AB" adds nothing but still has
        // continuation flags.
        add.resize(slash);
      }
      rule.add = add == "0" ? "" : add;
      rule.conditionText = f.size() > 4 ? f[4] : ".";
      if (!parseCondition(rule.conditionText, &rule.condition))
        return fail(affixLines[k].first, "bad condition '" + rule.conditionText + "'");
      rule.strip32 = toUtf32(rule.strip);
      // The size before the push is the index the new rule will get. Indexes stay valid while the
      // vector grows, which pointers would not.
      a.byFlag[flag].push_back(static_cast<int>(a.rules.size()));
      a.rules.push_back(rule);
    }
  }
  for (AffixRule &rule : a.rules) {
    // Needs a pass of its own, since a rule may name an affix class defined further down. Unset
    // special flags are empty and match no parsed flag.
    for (const Flag &c : rule.contFlags) {
      if (c == a.circumfix) rule.circumfix = true;
      else if (c == a.needAffix) rule.needAffix = true;
      else if (c == a.onlyInCompound) rule.onlyInCompound = true;
      else if (isAffixFlag(a, c)) rule.hasAffixContinuation = true;
    }
  }
  return true;
}

bool readDicFile(const std::string &path, const Affixes &affixes,
                 std::vector<DicEntry> *entries, std::string *error) {
  std::string bytes;
  if (!readFile(path, &bytes, error)) return false;
  if (!convertToUtf8(affixes.encoding, &bytes, error)) {
    *error = path + ": " + *error;
    return false;
  }
  entries->clear();
  std::vector<std::string> lines = splitLines(bytes);
  bool countSeen = false;
  for (size_t i = 0; i < lines.size(); i++) {
    std::string ts = lines[i];
    if (!countSeen) {
      // The first line is the number of entries.
      if (ts.find_first_not_of(" \t") == std::string::npos) continue;
      // The line is skipped without a look at its content; the number is not used, not even to
      // reserve space.
      countSeen = true;
      continue;
    }
    // Morphological fields begin at a tab, or at a blank before a field
    // name of two characters and a colon ("word/AB po:noun").
    size_t morph = ts.find('\t');
    for (size_t c = ts.find(':'); c != std::string::npos; c = ts.find(':', c + 1)) {
      if (c > 3 && (ts[c - 3] == ' ' || ts[c - 3] == '\t')) {
        // In "word/AB po:noun" the colon is at 10 and the blank at 7, so the text is cut to
        // "word/AB". With no tab, morph is npos, the largest value, and min still picks the blank.
        morph = std::min(morph, c - 3);
        break;
      }
    }
    if (morph != std::string::npos) ts.resize(morph);
    while (!ts.empty() && (ts.back() == ' ' || ts.back() == '\t')) ts.pop_back();
    if (ts.empty()) continue;
    // The flags follow the first '/' that is neither the first character
    // nor escaped as "\/".
    DicEntry e;
    e.line = static_cast<int>(i) + 1;
    std::string word;
    size_t j = 0;
    for (; j < ts.size(); j++) {
      if (ts[j] == '\\' && j + 1 < ts.size() && ts[j + 1] == '/') {
        word += '/';
        j++;
      } else if (ts[j] == '/' && j > 0) {
        // Leaves j on the slash, so the flags start at j + 1; without a slash j reaches the end.
        // "km\/h/S" gives the word "km/h" and the flag text "S".
        break;
      } else {
        word += ts[j];
      }
    }
    e.word = word;
    if (j < ts.size()) e.flags = affixes.parseFlags(ts.substr(j + 1));
    // Order is needed twice: by unique, which removes only neighbouring duplicates, and by
    // DicEntry::has.
    std::sort(e.flags.begin(), e.flags.end());
    e.flags.erase(std::unique(e.flags.begin(), e.flags.end()), e.flags.end());
    entries->push_back(std::move(e));
  }
  return true;
}

std::vector<Form> expandEntry(const Affixes &affixes, const DicEntry &entry,
                              ExpandStats *stats) {
  std::vector<Form> forms;
  if (entry.has(affixes.forbidden) || entry.has(affixes.onlyInCompound)) return forms;
  const std::u32string word = toUtf32(entry.word);
  std::vector<int> prefixes, suffixes;
  for (const Flag &f : entry.flags) {
    auto it = affixes.byFlag.find(f);
    // Flags that name no affix class, such as NEEDAFFIX, have no rules to collect.
    if (it == affixes.byFlag.end()) continue;
    for (int r : it->second) {
      const AffixRule &rule = affixes.rules[r];
      if (rule.onlyInCompound) continue;
      (rule.prefix ? prefixes : suffixes).push_back(r);
    }
  }
  // The flags were visited in string order; sorting the indexes puts the rules back into file
  // order.
  std::sort(prefixes.begin(), prefixes.end());
  std::sort(suffixes.begin(), suffixes.end());

  if (!entry.has(affixes.needAffix)) forms.push_back(Form{entry.word, entry.word, -1, -1});

  // The word with a suffix, as characters; empty when the rule does not
  // apply.
  auto suffixed = [&](const AffixRule &s) {
    if (!affixes.applies(s, word)) return std::u32string();
    return word.substr(0, word.size() - s.strip32.size()) + toUtf32(s.add);
  };
  for (int s : suffixes) {
    const AffixRule &rule = affixes.rules[s];
    if (rule.circumfix || rule.needAffix || !affixes.applies(rule, word)) continue;
    std::u32string stem = word.substr(0, word.size() - rule.strip32.size());
    // Possible with FULLSTRIP, when the strip is as long as the word.
    if (stem.empty()) {
      stats->emptyStem++;
      continue;
    }
    // With strip "y" and add "ier", "happy" has the stem "happ" and the text "happier".
    forms.push_back(Form{toUtf8(stem) + rule.add, toUtf8(stem), -1, s});
  }
  for (int p : prefixes) {
    const AffixRule &rule = affixes.rules[p];
    if (rule.circumfix || rule.needAffix || !affixes.applies(rule, word)) continue;
    std::u32string stem = word.substr(rule.strip32.size());
    if (stem.empty()) {
      stats->emptyStem++;
      continue;
    }
    forms.push_back(Form{rule.add + toUtf8(stem), toUtf8(stem), p, -1});
  }
  // Prefix and suffix together: both must allow the cross product; the
  // prefix's condition holds for the suffixed word, as hunspell tests it.
  for (int p : prefixes) {
    const AffixRule &pre = affixes.rules[p];
    if (!pre.cross) continue;
    for (int s : suffixes) {
      const AffixRule &suf = affixes.rules[s];
      if (!suf.cross || pre.circumfix != suf.circumfix || (pre.needAffix && suf.needAffix))
        continue;
      // A non-empty result also proves that the suffix applies to the word, so the subtraction for
      // to below cannot wrap.
      std::u32string withSuffix = suffixed(suf);
      if (withSuffix.empty() || !affixes.applies(pre, withSuffix)) continue;
      size_t from = pre.strip32.size();
      size_t to = word.size() - suf.strip32.size();
      // Both offsets count in the original word. When the strips meet or overlap no stem is left,
      // and to - from could wrap. For "happy" with "un" and the suffix above they are 0 and 4,
      // giving "unhappier".
      if (from >= to) {
        stats->emptyStem++;
        continue;
      }
      std::string stem = toUtf8(word.substr(from, to - from));
      forms.push_back(Form{pre.add + stem + suf.add, stem, p, s});
    }
  }
  return forms;
}

}  // namespace hunspell
