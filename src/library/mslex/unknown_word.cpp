// unknown_word.cpp -- the fallback of a cut that no segment matches: an
// unknown word or a run of blanks (see lookup.h).
#include <string>

#include "base/trace.h"
#include "dravidb/symbols.h"
#include "drl/term.h"
#include "mslex/lookup.h"
#include "mslex/utf_case.h"

namespace {

// The byte at index i, reading characters as needed; 0 at the end of
// input.
char byteAt(LookupSource *source, int32_t i) {
  while (i >= source->inpEnd && !source->eof) ms_readChar(source);
  return i < source->inpEnd ? source->input[i] : '\0';
}

// The longest start of word that the symbol store takes, cut at a
// character boundary.
std::string storableName(const std::string &word) {
  if (word.size() <= static_cast<size_t>(kMaxSymbolLength)) return word;
  size_t cut = static_cast<size_t>(kMaxSymbolLength);
  while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) cut--;
  traceWrite("$$$ unknown word of %zu bytes cut to %zu for its lexeme\n", word.size(), cut);
  return word.substr(0, cut);
}

// The term of an unknown word by the handle's lookup mode: none in mode 0;
// the yy feature in modes 1 and 2; mode 2 adds the lexeme (the word, its
// first byte lowered when it is an ASCII capital) and the category with
// every value of the mc feature.  Features whose names are not declared
// are left out.
Term *unknownTerm(DraviHandle handle, const std::string &word) {
  int32_t mode = handle->lookupMode;
  if (mode != 1 && mode != 2) return nullptr;
  Term *term = Lst_newTerm(kTermOrdinary);
  if (term == nullptr) return nullptr;
  if (handle->yyFeature != nullptr) {
    Feature *yy = Lst_newFeature(kTypeYy, handle->yyFeature);
    if (yy != nullptr) Lst_appendFeature(term, yy);
  }
  if (mode != 2) return term;
  if (handle->lxFeature != nullptr) {
    std::string lemma = storableName(word);
    if (!lemma.empty()) lemma[0] = static_cast<char>(Uni_toLowerByte(static_cast<unsigned char>(lemma[0])));
    const char *value = sdb_intern(handle, lemma.c_str());
    Feature *lx = Lst_newFeature(kTypeLx, handle->lxFeature);
    if (lx != nullptr) {
      if (value != nullptr) Lst_addValue(lx, stringWord(value));
      Lst_appendFeature(term, lx);
    }
  }
  if (handle->mcFeature != nullptr) {
    Feature *mc = Lst_newFeature(kTypeMc, handle->mcFeature);
    if (mc != nullptr) {
      if (handle->mcValues != nullptr)
        for (const char **v = handle->mcValues; *v != nullptr; v++) Lst_addValue(mc, stringWord(*v));
      Lst_appendFeature(term, mc);
    }
  }
  return term;
}

}  // namespace

void ms_unknownWord(DraviHandle handle, LookupSource *source, LookupSet *set) {
  traceWrite("*** mslookup/unknownWord()\n");
  if (handle == nullptr || source == nullptr || set == nullptr) return;
  if (source->eof && source->inpEnd == 0) return;

  int32_t e = 0;
  bool fullStop = false;
  if (source->eof) {
    e = source->inpEnd;
  } else if (source->input[0] == ' ') {
    int32_t blanks = 0;
    while (byteAt(source, blanks) == ' ') blanks++;
    e = blanks - 1;
    LookupResult run;
    run.start = 0;
    run.end = e;
    run.valid = kValidComplete;
    set->results.push_back(run);
    set->unknown = 1;
    set->ignore = 1;
    source->cut = e;
    return;
  } else {
    for (int32_t i = 0;; i++) {
      char c = byteAt(source, i);
      if (c == '\0' || c == ' ') {
        e = i;
        break;
      }
      if (c == '\n') {
        source->input[i] = ' ';
        e = i;
        break;
      }
      if (c == '.' && i > 0) {
        e = i - 1;
        fullStop = true;
        break;
      }
    }
  }
  // The word: the bytes before e, and the byte at e when a full stop
  // ended the scan.
  int32_t length = fullStop ? e + 1 : e;
  if (length > source->inpEnd) length = source->inpEnd;
  std::string word(source->text(), static_cast<size_t>(length < 0 ? 0 : length));

  LookupResult result;
  result.start = 0;
  result.end = e;
  result.drl = unknownTerm(handle, word);
  result.valid = kValidComplete;
  result.utterance = source->eof ? 1 : 0;
  set->results.push_back(result);
  set->unknown = 1;
  set->ignore = 0;
  source->cut = e;
}
