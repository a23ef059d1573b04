// hunspell_import.cpp -- dravi-import-hunspell: turns a hunspell dictionary
// (.dic and .aff) into a Dravi resource file (feature declarations and
// lexicon) that Dravi_Load reads.
//
// The lexicon is built from the expansion of every dictionary entry
// (hunspell_aff.h), so that it reads exactly the forms the expansion lists:
//
//   words (start section)   one stem segment per entry and strip: the word
//                           minus the suffix strip, with the lemma, going on
//                           (contin) into the ending section of the suffix
//                           rules that apply to that word with that strip;
//                           a word without suffixes is a complete segment.
//                           Also one segment per prefix rule, going on into
//                           that rule's prefix-stem section.
//   preN                    the stems of the entries that take prefix rule
//                           N (minus the prefix strip), going on into the
//                           endings that combine with that prefix.
//   endN                    one ending section per set of suffix rules (and
//                           the empty ending, the word without suffix, when
//                           it belongs to the set); shared by every stem
//                           with the same set.
//   punct (start section)   blanks and punctuation, so that running text
//                           falls into words.
//
// Features: lemma (lx) on stems, sfx and pfx (rd, the affix class as
// "fl:FLAG", the notation of hunspell's analyses) on endings and prefixes,
// class (mc) word, punct or blank, initial (cs) upper/lower for the case of
// the first letter, and unknown (yy) for lookup's unknown words.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hunspell_aff.h"
#include "mslex/utf_case.h"

namespace {

const char *progname = "dravi-import-hunspell";

const char kHelp[] =
    "usage: dravi-import-hunspell [OPTIONS] -o OUT.xml DICTIONARY\n"
    "       dravi-import-hunspell [OPTIONS] -o OUT.xml FILE.dic FILE.aff\n"
    "\n"
    "Turns a hunspell dictionary into a Dravi resource file with the feature\n"
    "declarations and the lexicon; load it with Dravi_Load or 'dravi create DB\n"
    "OUT.xml'.  DICTIONARY is the path of the pair without extension (for\n"
    "example /usr/share/hunspell/en_US).\n"
    "\n"
    "options:\n"
    "  -o FILE        write the resource file to FILE ('-' for standard output)\n"
    "  --forms FILE   also write every word form of the expansion, one per line:\n"
    "                 FORM <tab> LEMMA <tab> AFFIX CLASSES <tab> ok|skipped\n"
    "  -q, --quiet    no summary on standard error\n"
    "  -v, --verbose  also list the skipped entries on standard error\n"
    "  -h, --help     show this text\n"
    "\n"
    "What is mapped:\n"
    "  - every dictionary entry: its stems (the word minus each suffix strip)\n"
    "    with the word as lemma (lemma[WORD]), continuing into shared ending\n"
    "    sections built from the suffix rules (strip, add and condition\n"
    "    applied); the affix class is a feature of the ending (sfx[fl:D]);\n"
    "  - prefix rules (strip, add, condition) as segments that continue into a\n"
    "    section of the stems that take them (pfx[fl:U]); prefix and suffix\n"
    "    combine when both allow the cross product; CIRCUMFIX affixes only in\n"
    "    pairs;\n"
    "  - NEEDAFFIX (the bare word is no form), FORBIDDENWORD and ONLYINCOMPOUND\n"
    "    entries (skipped), KEEPCASE (the word reads only in its own case);\n"
    "  - case: a word written with a capital reads only with one\n"
    "    (initial[upper]); other words read with or without a capital first\n"
    "    letter; all other letters must match exactly;\n"
    "  - SET (the files are converted to UTF-8), FLAG char/long/num/UTF-8, AF.\n"
    "What is not mapped:\n"
    "  - compounding (COMPOUNDFLAG, COMPOUNDRULE, COMPOUNDBEGIN, ...): no\n"
    "    compound is read; entries only allowed inside compounds are skipped;\n"
    "  - continuation classes of affixes (twofold suffixes, COMPLEXPREFIXES):\n"
    "    the form with one affix is read, the second affix is not;\n"
    "  - morphological fields (po:, st:, AM), IGNORE, ICONV/OCONV, and\n"
    "    everything for suggestions (TRY, REP, MAP, ...);\n"
    "  - words written in capitals only (WORD for word).\n"
    "Dictionary words that cannot be DRL values (empty, containing blanks or\n"
    "one of ( ) [ ] ; , , the one-letter words C, A and N, words beginning\n"
    "with '*', and words longer than 256 bytes) are skipped and counted.\n"
    "\n"
    "Exit status: 0 on success, 1 on an error, 2 on a usage error.\n";

// ---- texts ---------------------------------------------------------------

std::string xmlEscape(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Longest segment text the lexicon keeps.
constexpr size_t kMaxSegment = 256;

// Why a word cannot be a DRL value of the lemma feature (nullptr when it
// can): DRL has no quoting, so the token characters and blanks cannot
// appear, the items C, A and N are operator flags, and a first '*' makes a
// variable.  The text must also be valid in XML.
const char *unfitReason(const std::string &word) {
  if (word.empty()) return "empty";
  if (word.size() > kMaxSegment) return "longer than 256 bytes";
  if (word == "C" || word == "A" || word == "N") return "read as a DRL flag";
  if (word[0] == '*') return "read as a DRL variable";
  for (char c : word)
    if (strchr("()[];, \t\r\n", c) != nullptr) return "holds a DRL token character";
  std::u32string chars = hunspell::toUtf32(word);
  if (hunspell::toUtf8(chars) != word) return "not valid UTF-8";
  for (char32_t c : chars)
    if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF))
      return "holds a character XML cannot carry";
  return nullptr;
}

// An affix text (strip or add) that XML can carry.
bool fitsXml(const std::string &text) {
  if (hunspell::toUtf8(hunspell::toUtf32(text)) != text) return false;
  for (unsigned char c : text)
    if (c < 0x20) return false;
  return true;
}

// The DRL value of an affix class: "fl:" and the flag, with the bytes DRL
// cannot carry written as %XX.
std::string flagValue(const hunspell::Flag &flag) {
  std::string v = "fl:";
  for (unsigned char c : flag) {
    if (strchr("()[];,% \t\r\n", c) != nullptr || c < 0x20) {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      v += hex;
    } else {
      v += static_cast<char>(c);
    }
  }
  return v;
}

bool startsUpper(const std::string &word) {
  int used = 0;
  uint16_t c = Utf_decodeChar(reinterpret_cast<const unsigned char *>(word.data()),
                              static_cast<int>(word.size()), &used);
  return Uni_isUpper(c) != 0;
}

// ---- the lexicon -----------------------------------------------------------

struct Entry {
  std::string drl;     // DRL text, "" for an entry without term
  std::string contin;  // "" for a complete segment
  bool operator<(const Entry &o) const {
    return drl != o.drl ? drl < o.drl : contin < o.contin;
  }
};

// The segments of one section: text -> lemma -> entries.  The entries of
// one lemma go into one form element (the loader files a form under the
// lexeme of its last tree, so lemmas are not mixed in a form).
using Section = std::map<std::string, std::map<std::string, std::set<Entry>>>;

struct Counts {
  long entries = 0, imported = 0, forms = 0;
  std::map<std::string, long> skipped;  // reason -> count
  long emptyStems = 0;
  long rulesUnfit = 0;
};

class Lexicon {
 public:
  explicit Lexicon(const hunspell::Affixes &affixes) : aff_(affixes) {}

  // Adds the forms of one entry.
  void add(const hunspell::DicEntry &entry, const std::vector<hunspell::Form> &forms);
  // Makes the section that a complete entry continues into when it shares
  // a form with entries that continue.  Call once before write.
  void finish();
  void write(std::FILE *out, const std::string &source, const Counts &counts) const;

  size_t sectionCount() const { return sections_.size(); }
  size_t segmentCount() const {
    size_t n = 0;
    for (const auto &s : sections_) n += s.second.size();
    return n;
  }

 private:
  std::string endingSection(const std::set<int> &suffixes, bool bare);
  std::string prefixSection(int rule);
  void addEntry(const std::string &section, const std::string &text, const std::string &lemma,
                const Entry &e);
  void writeCatdefs(std::FILE *out) const;
  void writeForm(std::FILE *out, const std::string &section, bool loose, const std::string &text,
                 const std::set<Entry> &entries) const;

  const hunspell::Affixes &aff_;
  std::vector<std::string> order_;           // sections in order of creation
  std::map<std::string, Section> sections_;  // by name
  std::map<std::string, std::string> endingIds_;  // rule set -> section
  std::map<int, std::string> prefixIds_;          // prefix rule -> section
  std::set<std::string> suffixFlags_, prefixFlags_;
};

std::string Lexicon::endingSection(const std::set<int> &suffixes, bool bare) {
  std::string key = bare ? "b" : "";
  for (int r : suffixes) key += "," + std::to_string(r);
  auto it = endingIds_.find(key);
  if (it != endingIds_.end()) return it->second;
  std::string name = "end" + std::to_string(endingIds_.size() + 1);
  endingIds_[key] = name;
  order_.push_back(name);
  Section &s = sections_[name];
  if (bare) s[""][""].insert(Entry{"", ""});
  for (int r : suffixes) {
    const hunspell::AffixRule &rule = aff_.rules[r];
    suffixFlags_.insert(flagValue(rule.flag));
    s[rule.add][""].insert(Entry{"(sfx[" + flagValue(rule.flag) + "])", ""});
  }
  return name;
}

std::string Lexicon::prefixSection(int r) {
  auto it = prefixIds_.find(r);
  if (it != prefixIds_.end()) return it->second;
  std::string name = "pre" + std::to_string(prefixIds_.size() + 1);
  prefixIds_[r] = name;
  order_.push_back(name);
  sections_[name];
  const hunspell::AffixRule &rule = aff_.rules[r];
  prefixFlags_.insert(flagValue(rule.flag));
  addEntry("words", rule.add, "", Entry{"(pfx[" + flagValue(rule.flag) + "])", name});
  return name;
}

void Lexicon::addEntry(const std::string &section, const std::string &text,
                       const std::string &lemma, const Entry &e) {
  if (sections_.find(section) == sections_.end()) order_.push_back(section);
  sections_[section][text][lemma].insert(e);
}

void Lexicon::add(const hunspell::DicEntry &entry, const std::vector<hunspell::Form> &forms) {
  // The forms of the entry by the section and text of their stem: the
  // suffixes that follow each stem, and whether the stem stands alone.
  struct Group {
    std::set<int> suffixes;
    bool bare = false;
  };
  std::map<std::pair<std::string, std::string>, Group> groups;
  for (const hunspell::Form &f : forms) {
    std::string section = f.prefix < 0 ? "words" : prefixSection(f.prefix);
    Group &g = groups[{section, f.stem}];
    if (f.suffix < 0)
      g.bare = true;
    else
      g.suffixes.insert(f.suffix);
  }
  const std::string &w = entry.word;
  std::string stemDrl = "(lemma[" + w + "] class[word])";
  std::string rootDrl = stemDrl;
  // The case of the first letter: checked where the segment starts, so
  // only on stems of the start section.
  if (startsUpper(w))
    rootDrl = "(lemma[" + w + "] class[word] initial[upper])";
  else if (entry.has(aff_.keepCase))
    rootDrl = "(lemma[" + w + "] class[word] initial[lower])";
  for (const auto &g : groups) {
    const std::string &section = g.first.first;
    const std::string &drl = section == "words" ? rootDrl : stemDrl;
    std::string contin;
    if (!g.second.suffixes.empty()) contin = endingSection(g.second.suffixes, g.second.bare);
    addEntry(section, g.first.second, w, Entry{drl, contin});
  }
}

void Lexicon::finish() {
  for (const auto &section : sections_)
    for (const auto &text : section.second)
      for (const auto &lemma : text.second) {
        bool complete = false, continues = false;
        for (const Entry &e : lemma.second) (e.contin.empty() ? complete : continues) = true;
        if (complete && continues) {
          endingSection({}, true);
          return;
        }
      }
}

void Lexicon::writeCatdefs(std::FILE *out) const {
  fputs("  <catdef><lx><name>lemma</name></lx></catdef>\n"
        "  <catdef><mc><name>class</name><val>word</val><val>punct</val><val>blank</val>"
        "</mc></catdef>\n"
        "  <catdef><cs><name>initial</name><val>upper</val><val>lower</val></cs></catdef>\n"
        "  <catdef><yy><name>unknown</name></yy></catdef>\n",
        out);
  for (const char *name : {"sfx", "pfx"}) {
    const std::set<std::string> &flags = name[0] == 's' ? suffixFlags_ : prefixFlags_;
    fprintf(out, "  <catdef><rd><name>%s</name>", name);
    for (const std::string &f : flags) fprintf(out, "<val>%s</val>", xmlEscape(f).c_str());
    if (flags.empty()) fputs("<unrestricted/>", out);
    fputs("</rd></catdef>\n", out);
  }
}

void Lexicon::writeForm(std::FILE *out, const std::string &section, bool loose,
                        const std::string &text, const std::set<Entry> &entries) const {
  std::string head = loose ? "  <form paradigm=\"" + section + "\">" : "    <form>";
  std::string chars = "<char>" + xmlEscape(text) + "</char>";
  bool anyContin = false;
  for (const Entry &e : entries) anyContin = anyContin || !e.contin.empty();
  if (!anyContin) {
    // Complete entries: one form each (a form without contin holds one).
    for (const Entry &e : entries) {
      std::string drl = e.drl.empty() ? "" : "<drl>" + xmlEscape(e.drl) + "</drl>";
      fprintf(out, "%s%s%s</form>\n", head.c_str(), chars.c_str(), drl.c_str());
    }
    return;
  }
  // Entries that continue: each tree closed by its contin.  A complete one
  // among them continues into the section of the empty ending alone.
  std::string line = head + chars;
  for (const Entry &e : entries) {
    std::string contin = e.contin;
    if (contin.empty()) {
      auto it = endingIds_.find("b");
      contin = it != endingIds_.end() ? it->second : "";
    }
    if (!e.drl.empty()) line += "<drl>" + xmlEscape(e.drl) + "</drl>";
    line += "<contin paradigm=\"" + contin + "\"/>";
  }
  fprintf(out, "%s</form>\n", line.c_str());
}

void Lexicon::write(std::FILE *out, const std::string &source, const Counts &counts) const {
  fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", out);
  fprintf(out,
          "<!-- Dravi lexicon imported by dravi-import-hunspell from %s.\n"
          "     %ld entries, %ld imported, %ld skipped; %ld word forms;\n"
          "     %zu sections, %zu segments. -->\n",
          xmlEscape(source).c_str(), counts.entries, counts.imported,
          counts.entries - counts.imported, counts.forms, sections_.size() + 1,
          segmentCount());
  fputs("<lexicon>\n", out);
  writeCatdefs(out);
  fputs("  <!-- blanks and punctuation -->\n"
        "  <paradigm id=\"punct\" root=\"yes\">\n",
        out);
  static const char *const kBlanks[][2] = {{" ", "blank"}, {"&#9;", "tab"}, {"&#10;", "newline"}};
  for (const auto &b : kBlanks)
    fprintf(out, "    <form><char>%s</char><drl>(lemma[%s] class[blank])</drl></form>\n", b[0],
            b[1]);
  static const char *const kPunct[][2] = {
      {".", "period"},      {",", "comma"},       {";", "semicolon"}, {":", "colon"},
      {"!", "exclamation"}, {"?", "question"},    {"(", "lparen"},    {")", "rparen"},
      {"[", "lbracket"},    {"]", "rbracket"},    {"{", "lbrace"},    {"}", "rbrace"},
      {"&quot;", "quote"},  {"'", "apostrophe"},  {"-", "hyphen"},    {"--", "dash"},
      {"\xE2\x80\x93", "endash"}, {"\xE2\x80\x94", "emdash"}, {"...", "ellipsis"},
      {"\xE2\x80\xA6", "ellipsis"}, {"/", "slash"}, {"&amp;", "ampersand"},
      {"\xE2\x80\x9C", "lquote"},   {"\xE2\x80\x9D", "rquote"},
      {"\xE2\x80\x98", "lsquote"},  {"\xE2\x80\x99", "rsquote"}};
  for (const auto &p : kPunct)
    fprintf(out, "    <form><char>%s</char><drl>(lemma[%s] class[punct])</drl></form>\n", p[0],
            p[1]);
  fputs("  </paradigm>\n", out);

  // The ending sections as paradigms (they are small); the stem sections,
  // which hold most of the lexicon, as forms of their own, so that the
  // loader expands one form at a time.
  fputs("  <paradigm id=\"words\" root=\"yes\"/>\n", out);
  for (const std::string &name : order_) {
    const Section &s = sections_.at(name);
    bool ending = name.compare(0, 3, "end") == 0;
    if (ending) fprintf(out, "  <paradigm id=\"%s\">\n", name.c_str());
    for (const auto &text : s)
      for (const auto &lemma : text.second) writeForm(out, name, !ending, text.first, lemma.second);
    if (ending) fputs("  </paradigm>\n", out);
  }
  fputs("</lexicon>\n", out);
}

// ---- the command -------------------------------------------------------------

bool fileExists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool endsWith(const std::string &s, const char *suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

int usageError(const std::string &message) {
  fprintf(stderr, "%s: %s\nTry '%s --help'.\n", progname, message.c_str(), progname);
  return 2;
}

std::string affixList(const hunspell::Affixes &aff, const hunspell::Form &f) {
  std::string s;
  if (f.prefix >= 0) s = flagValue(aff.rules[f.prefix].flag);
  if (f.suffix >= 0) s += (s.empty() ? "" : " ") + flagValue(aff.rules[f.suffix].flag);
  return s.empty() ? "-" : s;
}

}  // namespace

int main(int argc, char **argv) {
  std::string output, formsPath;
  bool quiet = false, verbose = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      fputs(kHelp, stdout);
      return 0;
    } else if (a == "-o" || a == "--forms") {
      if (i + 1 >= argc) return usageError("option " + a + " needs a file name");
      (a == "-o" ? output : formsPath) = argv[++i];
    } else if (a == "-q" || a == "--quiet") {
      quiet = true;
    } else if (a == "-v" || a == "--verbose") {
      verbose = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return usageError("unknown option '" + a + "'");
    } else {
      files.push_back(a);
    }
  }
  if (output.empty()) return usageError("no output file given (-o FILE)");
  std::string dic, aff;
  if (files.size() == 1) {
    std::string base = files[0];
    if (endsWith(base, ".dic") || endsWith(base, ".aff")) base.resize(base.size() - 4);
    dic = base + ".dic";
    aff = base + ".aff";
  } else if (files.size() == 2) {
    for (const std::string &f : files) (endsWith(f, ".aff") ? aff : dic) = f;
    if (dic.empty() || aff.empty()) return usageError("give one .dic and one .aff file");
  } else {
    return usageError(files.empty() ? "no dictionary given" : "too many arguments");
  }
  for (const std::string &f : {dic, aff}) {
    if (!fileExists(f)) {
      fprintf(stderr, "%s: cannot open '%s': %s\n", progname, f.c_str(), strerror(errno));
      return 1;
    }
  }

  hunspell::Affixes affixes;
  std::vector<hunspell::DicEntry> entries;
  std::string error;
  if (!hunspell::readAffixFile(aff, &affixes, &error) ||
      !hunspell::readDicFile(dic, affixes, &entries, &error)) {
    fprintf(stderr, "%s: %s\n", progname, error.c_str());
    return 1;
  }
  Counts counts;
  // Affix rules whose texts XML cannot carry are left out.
  std::vector<bool> ruleFits(affixes.rules.size(), true);
  for (size_t r = 0; r < affixes.rules.size(); r++) {
    ruleFits[r] = fitsXml(affixes.rules[r].add) && fitsXml(affixes.rules[r].strip);
    if (!ruleFits[r]) counts.rulesUnfit++;
  }

  std::FILE *forms = nullptr;
  if (!formsPath.empty()) {
    forms = fopen(formsPath.c_str(), "w");
    if (forms == nullptr) {
      fprintf(stderr, "%s: cannot write '%s': %s\n", progname, formsPath.c_str(), strerror(errno));
      return 1;
    }
  }
  Lexicon lexicon(affixes);
  hunspell::ExpandStats stats;
  std::map<std::string, std::vector<std::string>> skippedWords;
  for (const hunspell::DicEntry &e : entries) {
    counts.entries++;
    const char *reason = nullptr;
    if (e.has(affixes.forbidden))
      reason = "forbidden (FORBIDDENWORD)";
    else if (e.has(affixes.onlyInCompound))
      reason = "only in compounds (ONLYINCOMPOUND)";
    else
      reason = unfitReason(e.word);
    std::vector<hunspell::Form> all = hunspell::expandEntry(affixes, e, &stats);
    std::vector<hunspell::Form> kept;
    for (const hunspell::Form &f : all) {
      bool fits = (f.prefix < 0 || ruleFits[f.prefix]) && (f.suffix < 0 || ruleFits[f.suffix]) &&
                  f.text.size() <= kMaxSegment;
      if (fits) kept.push_back(f);
      if (forms != nullptr)
        fprintf(forms, "%s\t%s\t%s\t%s\n", f.text.c_str(), e.word.c_str(),
                affixList(affixes, f).c_str(), reason == nullptr && fits ? "ok" : "skipped");
    }
    if (reason != nullptr) {
      counts.skipped[reason]++;
      skippedWords[reason].push_back(e.word + " (line " + std::to_string(e.line) + ")");
      continue;
    }
    counts.imported++;
    counts.forms += static_cast<long>(kept.size());
    lexicon.add(e, kept);
  }
  counts.emptyStems = stats.emptyStem;
  lexicon.finish();
  if (forms != nullptr && fclose(forms) != 0) {
    fprintf(stderr, "%s: cannot write '%s'\n", progname, formsPath.c_str());
    return 1;
  }

  std::FILE *out = output == "-" ? stdout : fopen(output.c_str(), "w");
  if (out == nullptr) {
    fprintf(stderr, "%s: cannot write '%s': %s\n", progname, output.c_str(), strerror(errno));
    return 1;
  }
  lexicon.write(out, dic, counts);
  bool written = fflush(out) == 0 && !ferror(out);
  if (out != stdout) written = fclose(out) == 0 && written;
  if (!written) {
    fprintf(stderr, "%s: cannot write '%s'\n", progname, output.c_str());
    return 1;
  }

  if (!quiet) {
    fprintf(stderr, "%s: %s: %ld entries, %ld imported, %ld skipped\n", progname, dic.c_str(),
            counts.entries, counts.imported, counts.entries - counts.imported);
    for (const auto &s : counts.skipped) {
      fprintf(stderr, "  skipped: %ld %s", s.second, s.first.c_str());
      const std::vector<std::string> &words = skippedWords[s.first];
      if (!verbose && !words.empty()) {
        fputs(", e.g.", stderr);
        for (size_t i = 0; i < words.size() && i < 3; i++) fprintf(stderr, " %s", words[i].c_str());
      }
      fputc('\n', stderr);
      if (verbose)
        for (const std::string &w : words) fprintf(stderr, "    %s\n", w.c_str());
    }
    long circumfix = 0, twofold = 0, compound = 0, needAffix = 0;
    for (const hunspell::AffixRule &r : affixes.rules) {
      circumfix += r.circumfix;
      twofold += r.hasAffixContinuation;
      compound += r.onlyInCompound;
      needAffix += r.needAffix;
    }
    fprintf(stderr, "  affix rules: %zu; %ld only in compounds (left out), %ld with texts XML"
            " cannot carry (left out), %ld circumfix (in pairs), %ld need another affix,"
            " %ld with affix continuation (not followed)\n",
            affixes.rules.size(), compound, counts.rulesUnfit, circumfix, needAffix, twofold);
    fprintf(stderr, "  word forms: %ld (%ld left out: the strips leave no stem)\n", counts.forms,
            counts.emptyStems);
    fprintf(stderr, "  lexicon: %zu sections, %zu segments\n", lexicon.sectionCount() + 1,
            lexicon.segmentCount());
    if (!affixes.ignored.empty()) {
      fputs("  not mapped:", stderr);
      for (const auto &d : affixes.ignored) fprintf(stderr, " %s (%d)", d.first.c_str(), d.second);
      fputc('\n', stderr);
    }
  }
  return 0;
}
