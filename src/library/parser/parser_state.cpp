// parser_state.cpp -- making and releasing the parser's state.
#include "parser/parser_state.h"

#include <new>

ParserState *ps_state(DraviHandle handle) {
  if (handle->parser == nullptr) handle->parser = new (std::nothrow) ParserState;
  return handle->parser;
}

void ps_releaseState(DraviHandle handle) {
  delete handle->parser;
  handle->parser = nullptr;
}
