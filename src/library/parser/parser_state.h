// parser_state.h -- the parser's working state in a handle.
//
// A handle points to at most one ParserState (DraviHandleRec::parser),
// made by the parser when a parse first needs it.  It holds what a parse
// leaves behind for the result and chart functions; its records point
// into the handle's open database, so it goes when that database closes
// and when the handle ends.
#ifndef DRAVI_PARSER_PARSER_STATE_H
#define DRAVI_PARSER_PARSER_STATE_H

#include <cstdint>
#include <string>

#include "base/handle.h"

struct Chart;
struct TemplateCacheEntry;

struct ParserState {
  int32_t firstMatchOnly = 0;     // stop at the first complete result
  Chart *chart = nullptr;         // the chart of the last parse
  int16_t chartCounter = 0;       // numbers the chart's elements
  std::string parseInput;         // the input text of the last parse
  int32_t portmanteauCounter = 0;
  TemplateCacheEntry *templateCache = nullptr;  // the predictor's templates
};

// The handle's parser state, made on first use; null when memory runs out.
ParserState *ps_state(DraviHandle handle);

// Releases the handle's parser state, if any (the handle's pointer is null
// afterwards).
void ps_releaseState(DraviHandle handle);

#endif  // DRAVI_PARSER_PARSER_STATE_H
