// drl_tokens.h -- the scanner of DRL text.
//
// DRL text is cut into eight kinds of tokens: the six punctuation
// characters ( ) ; , [ ], symbols, and the end of the text.  Blanks,
// carriage returns, line feeds and tabs separate tokens and are skipped.
// A symbol is every run of other bytes (UTF-8 sequences included); there
// is no quoting or escape character.  The scanner never looks past the
// terminating NUL of the text.
#ifndef DRAVI_LOADER_DRL_TOKENS_H
#define DRAVI_LOADER_DRL_TOKENS_H

#include <cstddef>

// Token kinds; the numbers are the reader's own and appear nowhere else.
enum DrlTokenKind {
  kTokLeftParen = 0,     // (
  kTokRightParen = 1,    // )
  kTokSemicolon = 2,     // ;
  kTokComma = 3,         // ,
  kTokLeftBracket = 4,   // [
  kTokRightBracket = 5,  // ]
  kTokSymbol = 6,
  kTokEnd = 7
};

// One token: its kind and where its bytes lie in the text.  The end token
// has length 0 and stands at the terminating NUL.
struct DrlToken {
  int kind;
  size_t position;
  size_t length;
};

// The token that starts at or after byte `from` of the NUL-terminated
// text.  `from` must not lie beyond the terminating NUL.
DrlToken drlScanToken(const char *text, size_t from);

// The description of a token kind used in the reader's messages
// ("left parenthesis '('", ...), or "?" for a number that is no kind.
const char *drlTokenDescription(int kind);

#endif  // DRAVI_LOADER_DRL_TOKENS_H
