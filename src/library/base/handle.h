// handle.h -- the library instance behind a DraviHandle.
//
// This is the base layer: it includes nothing of the library but the
// public header, and every other module may include it.
// A handle is allocated zero-filled by Dravi_Init and released by
// Dravi_Exit; every member not set by a module starts as zero or null.  It
// owns its open database, the last-error message, the debug channel and
// the working state of lookup, parsing and generation.  Strings that the
// handle's lists point to are interned in the open database and die with
// it.  A handle serves one call at a time.
#ifndef DRAVI_BASE_HANDLE_H
#define DRAVI_BASE_HANDLE_H

#include <cstdint>

#include "dravi/dravi.h"

struct Database;
struct Term;
struct SegCacheEntry;
struct InfoBlockCache;
struct SectionMemo;
struct ParserState;      // parser/parser_state.h
struct GenerationState;  // mslex/generation_state.h
struct TransducerState;  // transducer/transducer_state.h

// The internal form of the debug callback: the channel's data, the module
// code, the level and the text.
typedef int (*DebugCallback)(void *debugData, int modCode, int level,
                             const char *text);

// Debug module codes, the indexes of DraviHandleRec::debugLevel.
enum DebugModule {
  kModDatabase = 0,
  kModMorphosyntax = 1,
  kModLoader = 2,
  kModTransducer = 3,
  kDebugModuleCount = 4
};

// Debug levels, least verbose first.
enum DebugLevel {
  kLevelNone = 0,
  kLevelError = 1,
  kLevelWarning = 2,
  kLevelTrace = 3,
  kLevelDebug = 4,
  kDebugLevelCount = 5
};

// Number of slots of DraviHandleRec::fixedValues (value kinds 1 to 18 are
// used).
constexpr int kFixedValueSlots = 20;

struct DraviHandleRec {
  Database *db;  // the open database, or null

  // Lexicon segment cache.
  SegCacheEntry *segCache;
  int32_t segCacheCount;
  int32_t segCacheCapacity;
  int32_t segCacheMaximum;  // growth limit; 0 = no limit
  SectionMemo *sectionMemo;   // recent section names and their entries
  InfoBlockCache *infoCache;  // decoded segment information, by offset

  char *errorMessage;  // owned text of the last failure, or null

  int32_t debugLevel[kDebugModuleCount];
  void *debugData;  // owned adapter record of Dravi_SetDebugProc
  DebugCallback debugProc;

  // Lookup working state.
  int32_t lookupStart;
  int32_t lookupMode;  // 1 while Dravi_Lookup runs, 2 while parsing

  // The working state of the modules above lookup, each owned by its
  // module, null until the module first needs it, and released by the
  // module's release function when the database closes or the handle ends.
  ParserState *parser;
  GenerationState *generation;
  TransducerState *transducer;

  // Case representation terms: null or one-term lists.
  Term *upperCaseTerm;
  Term *lowerCaseTerm;

  // Names of the declared features of the special types (interned).
  const char *mcFeature;
  const char *lxFeature;
  const char *tpFeature;
  const char *chFeature;
  const char *ltFeature;
  const char *rtFeature;
  const char *rlFeature;
  const char *tcFeature;
  const char *yyFeature;
  const char **mcValues;  // fixed values of the "mc" feature, or null

  // Null, or slot k names the value the grammar declares for value kind k.
  const char **fixedValues;

  // Null, or a null-terminated, malloc'd array of interned feature names
  // that DRL output keeps (the handle frees the array).
  const char **featureFilter;

  // The resource file and line being loaded, for the progress lines of
  // index definitions; null and 0 outside a load.
  const char *sourceFile;
  int32_t sourceLine;
};

// Stores a printf-style failure text as the handle's last-error message
// (cut at 1023 characters) and returns it.
const char *setErrorMessage(DraviHandle handle, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// The guard of the functions that need a database: true when one is open;
// otherwise stores "No open database" and returns false.
bool requireDatabase(DraviHandle handle);

#endif  // DRAVI_BASE_HANDLE_H
