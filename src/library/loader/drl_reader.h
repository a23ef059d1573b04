// drl_reader.h -- DRL text into DRL lists.
//
// The reader turns the bracketed DRL notation of dependency trees into a
// DRL list (drl/term.h), checking every feature name against the feature
// declarations of the handle's open database and converting each value by
// the value kind of its feature's type.  Syntax and declaration errors go
// to the handle's debug channel at level "Error" (prefixed with the file
// name and line when a file name is given), and anomalies to the trace
// log; nothing is stored in the handle's last-error message.
#ifndef DRAVI_LOADER_DRL_READER_H
#define DRAVI_LOADER_DRL_READER_H

#include <cstdint>

#include "base/handle.h"
#include "drl/term.h"

// Most terms that may be open at once: deeper nesting fails.
constexpr int kDrlMaxNesting = 32;

// Reads one DRL list from the NUL-terminated text and returns it (the
// caller owns it and releases it with Lst_freeList), or null when the
// text is not valid DRL.  fileName (may be null) and line say where the
// text comes from, for the messages; modCode is the debug module they are
// sent to (kModLoader for resource files and Dravi_MakeList).  Needs an
// open database: names and string values are interned in its symbol
// store.  Returns null at once when there is no text or no database.
Term *drlRead(DraviHandle handle, const char *text, const char *fileName,
              int32_t line, int modCode);

#endif  // DRAVI_LOADER_DRL_READER_H
