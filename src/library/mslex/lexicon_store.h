// lexicon_store.h -- the morpho-syntactic lexicon in the database: sections,
// their segments with info blocks, start sections and the lexeme index.
//
// Contract:
// - A section (the forms of one paradigm) is known by the symbol number of
//   its name.  Each segment of a section is one index key (type 3: section
//   number, segment text, NUL) whose item is the data-file offset of the
//   segment's info block (see segment_info.h for the block's layout).  A
//   start section is a key of type 4 with item 0.  A lexeme is a key of
//   type 7 (lexeme number) whose item is the offset of an info block that
//   gathers the entries of all the lexeme's forms.  Keys are built by
//   keys.h only.
// - Every function needs the handle's database to be open and fails
//   (0, -1 or null) without one.
// - Storing functions return 1 on success and -1 on failure.  A failure
//   leaves the index as it was: a segment or lexeme either has its old
//   block or its new one, never none.  A segment text longer than
//   kMaxSegmentText bytes is refused with a last-error message.
// - Section names handed out are the symbol store's interned strings:
//   callers never free them.  Arrays of names are malloc'd and belong to
//   the caller (Dravi_Free = free); ms_getSectionStrings returns one block
//   holding the pointers and the texts.
// - Readers never add symbols: an unknown section name has no segments.
#ifndef DRAVI_MSLEX_LEXICON_STORE_H
#define DRAVI_MSLEX_LEXICON_STORE_H

#include <cstddef>
#include <cstdint>

#include "base/handle.h"
#include "mslex/segment_info.h"

// Longest segment text: a key read back from the index goes into a buffer
// of 262 bytes (type, section number, text, NUL).
constexpr size_t kMaxSegmentText = 256;

// Makes the section a start section.  Returns 1 when its key is present
// afterwards (an existing key is left as it is), 0 on failure.
int ms_addStartSection(DraviHandle handle, const char *section);

// Appends the entries of info to the info block of segment text in the
// section (a new block when the segment is new); the block takes info's
// flags.  info is not changed.  Returns 1, or -1 on failure.
int ms_addSegmentInfo(DraviHandle handle, const char *section, const char *text,
                      const SegmentInfo *info);

// The same for the lexeme index: appends the entries of info to the block
// of the lexeme.  Every term is stored with its string field set to the
// (interned) segment text, so that each entry knows the form it came from;
// the terms of info themselves are left unchanged.  Returns 1, or -1.
int ms_addLexemeInfo(DraviHandle handle, const char *text, const char *lexeme,
                     const SegmentInfo *info);

// The names of the start sections, in key order, as a malloc'd
// null-terminated array (the names belong to the database).  Null on an
// index error.
const char **ms_getStartSections(DraviHandle handle);

// The names of all sections that have at least one segment, each once, in
// key order; same ownership as ms_getStartSections.  Null on an index
// error.
const char **ms_getSectionNames(DraviHandle handle);

// Every segment text of the section, in key order, as one malloc'd block:
// the null-terminated pointer array followed by the texts.  Null on an
// index error.
char **ms_getSectionStrings(DraviHandle handle, const char *section);

// Receives one segment of a walk: the client data, the segment text and
// its information (valid only during the call).  Returns nonzero to go on,
// 0 to stop.
typedef int (*MsSegmentVisitor)(void *clientData, const char *text,
                                const SegmentInfo *info);

// Calls the visitor for every segment of the section in key order.  The
// visitor may use the index (the walk finds its place again after each
// call).  Returns 1 when the walk ended (also when the visitor stopped it),
// 0 on an index error or when a segment's information cannot be read.
int ms_dumpSection(DraviHandle handle, const char *section, void *clientData,
                   MsSegmentVisitor visitor);

#endif  // DRAVI_MSLEX_LEXICON_STORE_H
