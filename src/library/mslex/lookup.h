// lookup.h -- cutting running input text into lexicon segments.
//
// Contract:
// - Input is read lazily, one character at a time, through the caller's
//   reader callback into a source record, and only as far as the deepest
//   tree walk needs.  All positions are byte indexes into the source's
//   input buffer; segment ends are inclusive.
// - ms_findCut walks the character trees of the start sections (through
//   the segment cache) at the start of the input, follows continuation and
//   reentry sections, unifies the features of the parts of a segment and
//   the case features of its first letter, and returns the set of all
//   readings between the start of the input and the cut; input that no
//   segment matches becomes one unknown word (or a blank run).  The source's
//   cut is the index of the last byte of the furthest reading kept.
// - A set owns the terms of its results; a caller that takes a term sets
//   the result's drl to null.  Every term handed out belongs to the open
//   database's strings (names and values are interned).
// - Every call advances: a reading never ends before it starts, so each
//   cut that is not the end of input covers at least one byte, and no
//   lexicon (empty segments, sections that continue in themselves) makes a
//   walk loop or recurse without bound.
// - Nothing here throws; a section that cannot be loaded or a feature
//   clash drops that path with a message, never the whole lookup.
#ifndef DRAVI_MSLEX_LOOKUP_H
#define DRAVI_MSLEX_LOOKUP_H

#include <cstdint>
#include <vector>

#include "base/handle.h"
#include "dravi/dravi.h"

struct Term;

// The input buffer starts with and grows by this many bytes.
constexpr int32_t kInputChunk = 64;

// One section being walked by a scan.
struct SectionVisit {
  int16_t kind;         // start, continuation or reentry
  int32_t position;     // where the visit began
  int32_t start;        // where the segment being built began
  const char *section;  // the interned section name
};

// The running input of one Dravi_Lookup call or one parse.
struct LookupSource {
  LookupSource(DraviReadProc readerProc, void *readerData);

  // Bytes read and not yet consumed, followed by a 0; its size is the
  // number of bytes allocated (inpSize), a multiple of kInputChunk.
  std::vector<char> input;
  int32_t inpEnd = 0;     // number of bytes in input
  int32_t offset = 0;     // input position of input[0], kept by the parser
  int32_t cut = 0;        // index of the last byte of the last cut
  int16_t eof = 0;        // the reader returned the end of input
  int16_t endofline = 0;  // a newline was read, or the input ended
  DraviReadProc reader;   // returns the next byte, 0 at the end
  void *clientData;       // the reader's argument

  // The start sections, read from the index at the first scan of this
  // source and kept for its life: resources are not loaded while a lookup
  // or a parse runs on the handle.
  std::vector<const char *> startSections;
  bool startSectionsRead = false;

  // The visits of the scan under way; kept between scans so that its room
  // is reused.
  std::vector<SectionVisit> visits;

  // The complete readings of the cut under way that end at its furthest
  // end (indexes into its set), kept between cuts like the visits.
  std::vector<size_t> atFurthest;

  // A read of the database failed during a scan (a damaged or cut index
  // or data file); the last-error message says what, and the cut's
  // readings must not be taken for the whole truth.
  bool failed = false;

  int32_t inpSize() const { return static_cast<int32_t>(input.size()); }
  const char *text() const { return input.data(); }
};

// Appends one character to the source's input: as many bytes as its first
// byte announces (2 for 0xC0..0xDF, 3 for 0xE0..0xEF, else 1).  Does
// nothing once eof is set.  A reader result outside 1..255 is the end of
// input: it sets eof and endofline; bytes of a sequence read before it are
// kept.
void ms_readChar(LookupSource *source);

// Drops the first n bytes of the input (never more than it holds) and
// returns how many were dropped.
int32_t ms_shiftInput(LookupSource *source, int32_t n);

// States of a reading.
enum LookupValid : int16_t {
  kValidRejected = 0,     // only while a cut is computed
  kValidCompound = 1,     // part of a compound (ends in or comes from a reentry)
  kValidComplete = 2,     // a complete segment
  kValidProvisional = 3   // only while a cut is computed
};

// One segment reading.
struct LookupResult {
  int32_t start = 0;             // index of the first byte
  int32_t end = 0;               // index of the last byte
  Term *drl = nullptr;           // owned readings (brothers for portmanteaus)
  int16_t valid = kValidRejected;
  const char *lexeme = nullptr;  // filled by the parser
  const char *category = nullptr;  // filled by the parser
  int16_t utterance = 0;         // 1: ends the utterance as far as known
};

// The readings of one cut, in ascending order of their ends.
struct LookupSet {
  LookupSet() = default;
  ~LookupSet() { clear(); }
  LookupSet(LookupSet &&other) noexcept;
  LookupSet &operator=(LookupSet &&other) noexcept;
  LookupSet(const LookupSet &) = delete;
  LookupSet &operator=(const LookupSet &) = delete;

  int32_t count() const { return static_cast<int32_t>(results.size()); }
  // Frees every result's term and empties the set (flags reset).
  void clear();

  int16_t unknown = 0;  // an unknown word or a blank run
  int16_t ignore = 0;   // a blank run
  std::vector<LookupResult> results;
};

// The readings of the next cut of the source's input.  Sets source->cut;
// at the end of input (nothing left) the set is empty and the cut stays as
// it was.  The handle's lookupMode decides the term of an unknown word: 0
// none, 1 the yy feature, 2 the yy, lx and mc features.
LookupSet ms_findCut(DraviHandle handle, LookupSource *source);

// Fills an empty set with the unknown word (or blank run) at the start of
// the input and sets source->cut; leaves it empty at the end of input.
void ms_unknownWord(DraviHandle handle, LookupSource *source, LookupSet *set);

#endif  // DRAVI_MSLEX_LOOKUP_H
