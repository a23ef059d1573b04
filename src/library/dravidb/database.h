// database.h -- the database file pair of a handle.
//
// A database is two files with a common stem: the data file (stem + ".dat",
// see datafile.h) with variable-length records, and the index file (stem +
// ".idx"), a B-tree with 512-byte blocks that holds every key of the
// database (see keys.h).  The handle owns at most one open database; its
// symbol store lives inside the Database record (see symbols.h).
//
// A database opened for reading only has both files open read-only and is
// never written: writers fail with "Database '...' is open for reading
// only", and new names live in memory only (see symbols.h).  A database
// opened for writing holds the writer's marker (write_marker.h) from its
// opening to a clean close, and is synced to disk when it closes.
#ifndef DRAVI_DRAVIDB_DATABASE_H
#define DRAVI_DRAVIDB_DATABASE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/handle.h"
#include "dravidb/text_pool.h"

struct AvlTree;
struct TreeHandle;

struct Database {
  TreeHandle *tree = nullptr;   // the index file
  int dataFd = -1;              // the data file, open for update (see
                                // data_io.h)
  AvlTree *symbolTree = nullptr;  // known symbols by name (SymbolEntry)
  // A hash index over the same entries, keyed by their interned names.
  std::unordered_map<std::string_view, void *> symbolIndex;
  bool symbolIndexComplete = true;  // every entry of the tree is indexed
  int32_t maxSymIdx = 0;        // highest symbol number assigned
  std::vector<const char *> itop;  // number -> interned name; slot 0 unused
  int32_t itopcount = 0;        // highest index itop was grown to

  TextPool texts;  // sdb_internText's copies

  // Numbers of interned names by the name's address, filled as names are
  // looked up: terms carry interned names, and sorting or comparing their
  // features asks for the same few numbers again and again.  Entries live
  // until the store is destroyed, so an address never changes its name.
  struct NumberSlot {
    const char *name = nullptr;
    int32_t number = 0;
  };
  std::vector<NumberSlot> numberSlots;

  // Names looked up by number that were not in memory; once they are many
  // (see sdb_symbolName) every name is read in one walk of the index.
  int64_t nameMisses = 0;
  bool allNamesRead = false;

  std::string stem;             // the stem the pair was opened with

  bool readOnly = false;        // both files open for reading only
  bool holdsMarker = false;     // this database made the writer's marker
  int writeErrno = 0;           // errno of the first failed data-file write

  // Reads go through a window of the data file: lookup reads many small
  // records that lie close together, and one read fetches many of them.
  // A write empties the window.
  std::vector<uint8_t> window;  // the bytes from windowStart on
  int64_t windowStart = 0;
  int64_t nextRead = 12;        // where a read with offset 0 goes on
                                // (at first, after the 12-byte header)
};

// The stem of a file name: the name without its last extension.  The scan
// runs backwards from the last character and stops at a directory separator
// ('\\' or '/'); a '.' met before one cuts the name there.  The first
// character is never examined, so ".gram" stays ".gram".
std::string db_stemOf(const std::string &name);

// Creates (or truncates) both files of the stem and opens the new database.
// A database the handle has open on the same stem is closed first.
// Returns 1, or 0 with a last-error message.
int db_create(DraviHandle handle, const std::string &stem);

// How db_open opens a database.
enum class DbAccess {
  kRead,    // for reading only
  kUpdate,  // for reading and writing
  kCheck    // for reading only, also when its writer stopped while writing
};

// Opens the existing database of the stem.  The previous database of the
// handle is closed only once the new one has opened (first, when it is the
// same stem); a failed open leaves it in use.  A database with the
// writer's marker is refused: "... is being written by process N" for a
// live writer, and "... was being written when its writer stopped; run
// 'dravi check ...'" for a stale marker (kCheck opens it).  Returns 1, or
// 0 with a last-error message.
int db_open(DraviHandle handle, const std::string &stem, DbAccess access);

// Closes the open database; one open for writing is first synced to disk
// (both files), and its marker is removed when that worked and no record
// of the data file failed to be written in the session.  Returns 1 when none was open or all files closed
// cleanly, else 0; the handle has no database afterwards.
int db_close(DraviHandle handle);

// 1 when the open database may be written; else 0 with "Database '...' is
// open for reading only" (or "No open database").
int db_requireWritable(DraviHandle handle);

// The system's error number of the first write to either file of the open
// database that failed in this session, or 0.
int db_writeError(DraviHandle handle);

// The layers above the database keep state that points into it: decoded
// records by offset, and names of the symbol store.  They register these
// hooks once (either may be null):
// * recordChanged runs before the record at offset is rewritten or
//   released, so that nothing keeps its old contents;
// * closing runs while a database closes, after its files are closed and
//   before its symbol store goes, so that nothing keeps pointers into it.
struct DatabaseHooks {
  void (*recordChanged)(DraviHandle handle, int32_t offset);
  void (*closing)(DraviHandle handle);
};
void db_setHooks(const DatabaseHooks &hooks);

// Runs the recordChanged hook (for the data file's record writers).
void db_recordChanged(DraviHandle handle, int32_t offset);

// Writes the index's dirty blocks and header.  Records reach the data
// file as they are written, so it holds nothing to flush.  Returns 1, or 0
// when a write failed.
int db_flush(DraviHandle handle);

#endif  // DRAVI_DRAVIDB_DATABASE_H
