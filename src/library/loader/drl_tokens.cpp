// drl_tokens.cpp -- the scanner of DRL text.
#include "loader/drl_tokens.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// The kind of a punctuation character, or -1 for any other byte.
int punctuationKind(char c) {
  switch (c) {
    case '(':
      return kTokLeftParen;
    case ')':
      return kTokRightParen;
    case ';':
      return kTokSemicolon;
    case ',':
      return kTokComma;
    case '[':
      return kTokLeftBracket;
    case ']':
      return kTokRightBracket;
    default:
      return -1;
  }
}

}  // namespace

DrlToken drlScanToken(const char *text, size_t from) {
  size_t p = from;
  while (isBlank(text[p])) p++;
  if (text[p] == '\0') return DrlToken{kTokEnd, p, 0};
  int kind = punctuationKind(text[p]);
  if (kind >= 0) return DrlToken{kind, p, 1};
  size_t end = p;
  while (text[end] != '\0' && !isBlank(text[end]) &&
         punctuationKind(text[end]) < 0)
    end++;
  return DrlToken{kTokSymbol, p, end - p};
}

const char *drlTokenDescription(int kind) {
  // "rigth" is the word the messages have always carried; callers and
  // scripts match on it.
  static const char *const kDescriptions[] = {
      "left parenthesis '('", "rigth parenthesis ')'", "semicolon ';'",
      "comma ','",            "left bracket '['",      "right bracket ']'",
      "symbol",               "end of input"};
  if (kind < kTokLeftParen || kind > kTokEnd) return "?";
  return kDescriptions[kind];
}
