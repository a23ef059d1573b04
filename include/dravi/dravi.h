/*
 * dravi.h --
 *
 *	The public C interface of Dravi, a library for natural-language
 *	analysis with a dependency grammar.
 *
 *	Conventions that hold for every function declared here:
 *
 *	- A DraviHandle is an opaque library instance made by Dravi_Init and
 *	  released by Dravi_Exit.  A handle serves one call at a time: use
 *	  one handle per thread (or hand a handle from thread to thread, never
 *	  into two calls at once).  Handles of any number of threads may run
 *	  at the same time when each has a database of its own, or when they
 *	  share one database that every one of them opened with mode "r"; a
 *	  database opened for writing ("w", "r+", "w+") belongs to one handle.
 *	  Results are the same as on a single thread.  What stays
 *	  process-wide: the index buffer pool, which serves all index files
 *	  under one lock (one index operation at a time in the process;
 *	  Dravi_SetIndexBufferCount sizes it for all), the count of live
 *	  handles, and the trace log, which all threads write line by line.
 *	  The debug channel is per handle: its procedure is called on the
 *	  thread of the call that reports.
 *	- An integer result is 1 for success and 0 for failure; a pointer
 *	  result is NULL for failure.  A failure stores a text that
 *	  Dravi_ErrorMessage returns until the next failure replaces it; a
 *	  success never clears it, so tell failure from success by the result,
 *	  never by the message.  Functions that list or search answer
 *	  "nothing" with an empty result (an array holding only its NULL
 *	  entry, an empty vector), never with NULL.  These fail without
 *	  storing a message:
 *	  - every call with a NULL handle, and the functions that take no
 *	    handle: Dravi_Init, Dravi_SetIndexBufferCount,
 *	    Dravi_GetDebugModuleNames, Dravi_GetDebugLevelNames, the object
 *	    accessors and the object constructors (NULL from them means that
 *	    there is no such item, that the object is of another kind, or
 *	    that memory is exhausted);
 *	  - Dravi_GetDebugLevel, for a name that is no module name;
 *	  - Dravi_MakeList, for text that does not read: the reasons go to
 *	    the debug channel.
 *	  Dravi_List2Xml answers NULL for an empty list; that is no failure.
 *	- Every block the library hands to the caller (name lists, strings,
 *	  result arrays) is allocated with malloc and released with Dravi_Free
 *	  (which is free).  A name list is one block: n+1 string pointers, the
 *	  last one NULL, followed by the n strings they point into.
 *	- Nothing is thrown across this interface and no input makes the
 *	  library end the process.
 *	- Order of release, which C cannot enforce:
 *	  - Strings inside lists and objects (names, values, the text of a
 *	    looked-up term) belong to the open database: read them, and call
 *	    the object accessors other than Dravi_FreeObject, only until the
 *	    handle's database is closed (Dravi_Close, another Dravi_Open,
 *	    Dravi_Exit).  Copy what must live longer.
 *	  - Objects may be given back with Dravi_FreeObject at any time, also
 *	    after their database was closed and after their handle was
 *	    released.
 *	  - Each reference is given back once: a Dravi_FreeObject too many
 *	    releases memory already released.
 *	  - After Dravi_Exit the handle must not be passed to any function.
 *	    The one exception is a second Dravi_Exit, which is ignored
 *	    (unless a later Dravi_Init happened to return the same address:
 *	    then it releases that new handle).
 */
#ifndef DRAVI_DRAVI_H
#define DRAVI_DRAVI_H

#if defined(_WIN32)
#  if defined(DRAVI_BUILDING_LIBRARY)
#    define DRAVI_API __declspec(dllexport)
#  else
#    define DRAVI_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) && __GNUC__ >= 4
#  define DRAVI_API __attribute__((visibility("default")))
#else
#  define DRAVI_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library instance.  Its members are private. */
typedef struct DraviHandleRec *DraviHandle;

/* A DRL list: the first term of a chain of dependency trees.  Its records
 * are private; callers get lists from list objects
 * (Dravi_GetTermFromListObject) and hand them to the constructors and to
 * Dravi_List2String and Dravi_List2Xml. */
struct Term;

/* A reference-counted result object (result list, list, term, segment,
 * segment information or vector).  Whoever receives one owns one reference
 * and gives it back with Dravi_FreeObject. */
typedef struct DraviObjectRec *DraviObject;

/*
 * Callbacks.
 */

/* Receives one debug message: the caller's client data, the module name
 * ("Database", "Morphosyntax", "Loader", "Transducer"), the level name
 * ("Error", "Warning", "Trace", "Debug") and the text.  The strings are
 * valid only during the call.  The result is returned to the sender and
 * otherwise ignored. */
typedef int (*DraviDebugProc)(void *clientData, const char *moduleName,
                              const char *levelName, const char *message);

/* Returns the next byte of the input text, or 0 at its end. */
typedef int (*DraviReadProc)(void *clientData);

/* Receives one result list object of a lookup or generation step and owns
 * it.  Returns nonzero to go on, 0 to stop. */
typedef int (*DraviResultProc)(void *clientData, DraviObject resultList);

/* Receives one segment object of a section listing and owns it.  Returns
 * nonzero to go on, 0 to stop. */
typedef int (*DraviSegmentProc)(void *clientData, DraviObject segment);

/*
 * Handle and messages.
 */

/* Makes a new handle (never NULL unless memory is exhausted) and counts it
 * as live.  The first live handle also starts the storage layer. */
DRAVI_API DraviHandle Dravi_Init(void);

/* Closes the handle's database, releases the handle and everything it owns,
 * and uncounts it.  The last live handle also shuts the storage layer down.
 * A NULL handle, and a handle released already, are ignored.  Objects taken
 * from the handle may still be given back with Dravi_FreeObject; nothing
 * else may be done with them, nor with the handle. */
DRAVI_API void Dravi_Exit(DraviHandle handle);

/* The text of the last failure reported through the handle, or "" when
 * there was none.  Never NULL; owned by the handle. */
DRAVI_API const char *Dravi_ErrorMessage(DraviHandle handle);

/* Releases a block returned by the library.  Accepts NULL. */
DRAVI_API void Dravi_Free(void *pointer);

/*
 * Opening and closing a database.
 */

/* Opens or creates the database whose files are the stem of name plus
 * ".dat" and ".idx"; the stem is name without its last extension
 * ("gram.dat" and "gram" both give "gram"; both '/' and '\\' separate
 * directories).  Modes: "r" opens for reading only: both files are opened
 * read-only and never written; Dravi_Load and Dravi_StoreList fail with
 * "Database '...' is open for reading only", and names that the database
 * does not hold are kept in memory only (searches for them find nothing).
 * "r+" opens for reading and writing; "w" and "w+" create (truncating both
 * files); characters after a '+' are ignored.  "c" opens for reading only,
 * also when the database's writer stopped while writing (for checking it).
 * A session that may write holds the marker file stem + ".writing" (its
 * process id and host) until Dravi_Close; every mode refuses a database
 * whose marker names a running process ("Database '...' is being written
 * by process N on HOST"), and "r" and "r+" refuse one whose writer has
 * ended ("Database '...' was being written when its writer stopped; run
 * 'dravi check ...'").  The previous database of the handle is closed once
 * the new one is open (first, when it is the same stem); a failed open
 * leaves it in use.  Returns 1, or 0 with a message that names the file and
 * the cause ("Invalid file name '...'", "Invalid mode ...", "Data file
 * '...' does not exist", "Not a proper data file '...': wrong magic number
 * ...", "Can't open index file '...': damaged control record (parity
 * error)", "Can't open data file '...': Permission denied", ...). */
DRAVI_API int Dravi_Open(DraviHandle handle, const char *name,
                         const char *mode);

/* Sets the number of 512-byte buffers through which all index files of the
 * process are read and written (5 when the first handle is made; never
 * fewer than 4).  More buffers make loading large resource files faster.
 * Needs a live handle; returns the number of buffers now, 0 without one. */
DRAVI_API int Dravi_SetIndexBufferCount(int count);

/* Closes the handle's database; one opened for writing is first synced to
 * disk (both files) and its marker file removed.  Returns 1 when none was
 * open or every file closed cleanly, else 0 with "Can't close database
 * '...'"; either way the handle has no database after.  The strings of the
 * database go with it: objects taken from it may then only be given back
 * (Dravi_FreeObject). */
DRAVI_API int Dravi_Close(DraviHandle handle);

/*
 * Declarations.
 */

/* The names of all declared features, as a NULL-terminated array in one
 * block that the caller releases with Dravi_Free; the names themselves
 * belong to the open database and stay valid until it is closed.  Only the
 * NULL entry when no feature is declared.  NULL with "Can't list the
 * declared features" (an index error, or exhausted memory), or with "No
 * open database". */
DRAVI_API char **Dravi_GetFeatureList(DraviHandle handle);

/*
 * Result objects.
 *
 * Objects wrap DRL lists (list objects), places in them (term objects),
 * lexicon segments with their information, and sequences of list objects
 * (result lists, vectors).  Every object a function returns carries one
 * reference for the caller, given back with Dravi_FreeObject; an object is
 * released when its last reference goes.  A term object keeps its list
 * object alive.  Strings inside objects belong to the open database and
 * stay valid until it is closed.
 */

/* Gives one reference back; the object is released with its last one.
 * Allowed after the object's database was closed or its handle released.
 * NULL is ignored, and so are most pointers that are no object of the
 * library; an object whose last reference was given back is no longer
 * one: giving it back again uses released memory. */
DRAVI_API void Dravi_FreeObject(DraviObject object);

/* The text of an object (compact DRL text of a list object, the text of a
 * segment, the continuation class of segment information) as a new string
 * for Dravi_Free; NULL for other kinds. */
DRAVI_API char *Dravi_GetString(DraviObject object);

/* The list object of segment information (a new reference), or NULL. */
DRAVI_API DraviObject Dravi_GetList(DraviObject object);

/* Entry index of a result list (a new reference); NULL when the object is
 * not a result list or index is out of range. */
DRAVI_API DraviObject Dravi_GetResult(DraviObject resultList, int index);

/* 1 when the result list is an unknown-word segment. */
DRAVI_API int Dravi_IsUnknownWord(DraviObject resultList);

/* 1 when lookup marked the list object as a duplicate: it has the same
 * features as the reading delivered just before it in its set. */
DRAVI_API int Dravi_IsDuplicate(DraviObject listObject);

/* Entry index of a vector (a new reference), or NULL. */
DRAVI_API DraviObject Dravi_GetVectorEntry(DraviObject vector, int index);

/* Term objects for the first term of a list, and for the son and the
 * brother of a term; NULL when there is none. */
DRAVI_API DraviObject Dravi_GetFirstTerm(DraviObject listObject);
DRAVI_API DraviObject Dravi_GetSonTerm(DraviObject termObject);
DRAVI_API DraviObject Dravi_GetBrotherTerm(DraviObject termObject);

/* "CON", "AUT" or "NIL" for operator terms (a new string), else NULL. */
DRAVI_API char *Dravi_GetTermType(DraviObject termObject);

/* The input a term stands for: its text (a new string for Dravi_Free, NULL
 * when the term has none), its offset in the input (1-based, counted in
 * bytes) and its length in bytes.  Offset and length are 0 for terms
 * that were not read from input, and for objects that are no term. */
DRAVI_API char *Dravi_GetTermString(DraviObject termObject);
DRAVI_API int Dravi_GetTermOffset(DraviObject termObject);
DRAVI_API int Dravi_GetTermLength(DraviObject termObject);

/* The term's feature names in order, NULL-terminated.  Release the array
 * with Dravi_Free; the names belong to the database. */
DRAVI_API char **Dravi_GetTermFeatures(DraviObject termObject);

/* A name list with the values of the term's first feature named
 * featureName (strings as they are, integers in decimal, symbol values by
 * their kind name), then "C", "A", "N" for its flags; only the NULL entry
 * when there is no such feature. */
DRAVI_API char **Dravi_GetFeatureValues(DraviObject termObject,
                                        const char *featureName);

/* The DRL list a list object holds, for Dravi_List2String and
 * Dravi_List2Xml.  It belongs to the object and lives as long as the
 * caller's reference; do not change or release it.  NULL for an empty list
 * and for an object that is no list object. */
DRAVI_API struct Term *Dravi_GetTermFromListObject(DraviObject listObject);

/* Segment information index of a segment (a new reference), or NULL. */
DRAVI_API DraviObject Dravi_GetSegmentInfo(DraviObject segment, int index);

/* New copies of the continuation and re-entry class names, or NULL. */
DRAVI_API char *Dravi_GetSeginfoContin(DraviObject seginfo);
DRAVI_API char *Dravi_GetSeginfoReentry(DraviObject seginfo);

/* Constructors for code that builds results.  Each returns an object with
 * one reference for its receiver, or NULL when memory is exhausted. */
DRAVI_API DraviObject newResultList(int n);            /* room for n lists */
DRAVI_API DraviObject newListObj(struct Term *list);   /* copies list */
DRAVI_API DraviObject passListObj(struct Term *list);  /* takes list over */
DRAVI_API DraviObject newTermObj(DraviObject listObject, struct Term *term);
DRAVI_API DraviObject newSegmentObj(const char *text, int n);
DRAVI_API DraviObject newSeginfoObj(DraviObject listObject, const char *contin,
                                    const char *reentry);
DRAVI_API DraviObject newVectorObj(int n);             /* room for n lists */
/* Appends a list object to a vector, taking a reference of its own.
 * Returns 1, or 0 when the vector is full. */
DRAVI_API int addVectorEntry(DraviObject vector, DraviObject listObject);
/* Same as Dravi_FreeObject. */
DRAVI_API void deleteObject(DraviObject object);

/*
 * Integrity check of the open database.
 */

/* Checks the index and the data file of the handle's open database: the
 * B-tree's structure, that every data-file offset the index holds lies in
 * the data file past its header and decodes as the record its key says
 * (stored lists, segment information, released records), and that symbol
 * names and numbers agree in both directions.  Returns the problems found
 * as a NULL-terminated array of texts in one block for Dravi_Free, at most
 * limit of them (limit <= 0: no limit); an array whose first entry is NULL
 * means the database is sound.  NULL with "No open database", or when
 * memory runs out. */
DRAVI_API char **Dravi_CheckDatabase(DraviHandle handle, int limit);

/*
 * Tree base: DRL lists stored in partitions and found by indexed values.
 */

/* The partitions that have index definitions, as a NULL-terminated array
 * in one block for Dravi_Free (names belong to the database); only the NULL
 * entry when there are none.  NULL with "Can't list the partitions" (an
 * index error, or exhausted memory), or with "No open database". */
DRAVI_API char **Dravi_GetPartitionList(DraviHandle handle);

/* Stores the list of a list object in a partition and indexes it by the
 * partition's definitions (a partition without definitions takes the list
 * unindexed).  Returns 1, or 0 with "No list to store" (no list object, or
 * an empty list), "No partition given", "Can't read the index definitions
 * of partition '...'", "Can't store the list in partition '...'", or "No
 * open database". */
DRAVI_API int Dravi_StoreList(DraviHandle handle, DraviObject listObject,
                              const char *partition);

/* The stored lists of a partition indexed under featureName with value at
 * location (1 first dependent, 2 later dependents, 3 all dependents, 4 the
 * head); either name may be "*" for any.  Returns a vector object of list
 * objects (copies), in the order found; an empty vector when nothing
 * matches.  NULL with "No partition given", "No feature name given", "No
 * value given", "Can't search partition '...'" (an index error), or "No
 * open database". */
DRAVI_API DraviObject Dravi_FindLists(DraviHandle handle, const char *partition,
                                      const char *featureName,
                                      const char *value, int location);

/*
 * Lexicon: sections and their segments.
 */

/* The names of all sections that have at least one segment, each once, as
 * a NULL-terminated array that the caller releases with Dravi_Free (the
 * names belong to the open database).  Only the NULL entry when there are
 * none.  NULL with "Can't list the sections" (an index error, a section
 * number that is no symbol, or exhausted memory), or with "No open
 * database". */
DRAVI_API char **Dravi_GetSectionNames(DraviHandle handle);

/* Every segment text of the section, in index order, as a name list (one
 * block, released with one Dravi_Free).  Only the NULL entry for a section
 * without segments or an unknown one.  NULL with "Can't list the segments
 * of section '...'" (an index error, or exhausted memory), or with "No open
 * database". */
DRAVI_API char **Dravi_GetSectionStrings(DraviHandle handle,
                                         const char *section);

/* The names of the start sections, as a NULL-terminated array for
 * Dravi_Free (the names belong to the database); only the NULL entry when
 * there are none.  NULL with "Can't list the start sections" (an index
 * error, a section number that is no symbol, or exhausted memory), or with
 * "No open database". */
DRAVI_API char **Dravi_GetStartSections(DraviHandle handle);

/* Calls proc(userData, segment) for every segment of the section in index
 * order.  Each segment object holds the text and one segment-information
 * object per entry (Dravi_GetSegmentInfo); proc owns the object it gets and
 * releases it with Dravi_FreeObject.  proc returns nonzero to go on, 0 to
 * stop.  Returns 1 when the walk ended (also when proc stopped it or the
 * section has no segments); 0 with "Can't read the segments of section
 * '...'" (an index error, an unreadable segment), "No segment callback
 * given", "Out of memory for segment '...'", or "No open database". */
DRAVI_API int Dravi_GetSegments(DraviHandle handle, const char *section,
                                void *userData, DraviSegmentProc proc);

/*
 * Loading resources and reading DRL text.
 */

/* Loads one XML resource file (feature declarations, paradigms and forms,
 * partitions, templates, synframes, subsets) into the open database and
 * flushes it.  Faulty elements are reported on the debug channel (module
 * "Loader", texts "file:line ...") and skipped.  Returns 1 when the file
 * was read to its end (also when it is not well-formed: what precedes the
 * fault is loaded and the parser's message goes to the debug channel), 0
 * when it cannot be opened ("Can't open xml file '...': reason"), when a
 * subset tree comes before any subset partition ("file:line no partition
 * specified for 'instance'"; the rest of the file is not loaded), when a
 * write fails (the load stops there: "Can't write the database of xml file
 * '...': reason", e.g. "No space left on device", reported once), when the
 * database is open for reading only, or with "No open database".  A form or tree that cannot be stored is reported on the
 * debug channel like a faulty element. */
DRAVI_API int Dravi_Load(DraviHandle handle, const char *path);

/* Reads DRL text into a list object checked against the declarations of
 * the open database.  NULL with "No open database" or "No DRL text given",
 * or when the text does not read (the reasons go to the debug channel as
 * module "Loader"; the last-error message is not changed). */
DRAVI_API DraviObject Dravi_MakeList(DraviHandle handle, const char *text);

/*
 * Lookup: cutting running text into lexicon segments.
 */

/* Reads the input through readProc (clientData is passed back; it returns
 * the next byte and 0 at the end) and cuts it into segments of the
 * lexicon's start sections and the sections they continue in.  Each cut is
 * handed to resultProc(clientData, resultList) as a result list object
 * that resultProc owns: one list object per reading, in the order of their
 * ends, each holding one term (several brother terms for a portmanteau
 * segment) whose string, offset (1-based, in bytes) and length give the
 * input it covers.  Text that no segment matches is one unknown word
 * (Dravi_IsUnknownWord; its term carries the yy feature), up to and
 * including the blank or newline after it but not a full stop; a run of
 * blanks that nothing matches is one unknown reading without term.  A
 * newline right after a cut is skipped.  Modes: 0 every cut as found; 1
 * every cut, with the handle's feature filter applied and duplicates
 * marked (Dravi_IsDuplicate); 2 as 1, but a cut without duplicates comes
 * as an empty list; 3 only unknown words, other cuts as empty lists.
 * Empty input gives one empty list.  resultProc returns nonzero to go on,
 * 0 to stop.  Each reading's term carries the input it covers (see
 * Dravi_GetTermString, Dravi_GetTermOffset, Dravi_GetTermLength); like
 * every name in a term, that text stays valid until the database is
 * closed.  Lookup writes nothing to the database.  Returns 1 when the input
 * was used up or resultProc stopped; 0 with "No open database", "No read
 * procedure given", "No result procedure given", "Out of memory in
 * lookup", "Lookup made no progress at input offset N" (a cut that did
 * not advance), or, for a damaged or cut database, "Damaged segment
 * information at offset N of data file '...': reason", "Can't read
 * section '...' from index file '...': reason" or "Can't read the start
 * sections from index file '...'" (no reading is then guessed).
 * Section trees are kept in the handle's cache (see
 * Dravi_SetSectionCacheLimit). */
DRAVI_API int Dravi_Lookup(DraviHandle handle, void *clientData,
                           DraviReadProc readProc, DraviResultProc resultProc,
                           int mode);

/* Sets the most sections whose character trees the handle keeps (0, the
 * default, for no limit).  When the cache is full, loading another section
 * evicts the one used least that no lookup is walking; a lower limit
 * evicts at once.  Returns 1, or 0 for a negative maximum ("Invalid
 * section cache limit ..."). */
DRAVI_API int Dravi_SetSectionCacheLimit(DraviHandle handle, int maximum);

/* The limit set with Dravi_SetSectionCacheLimit (0 for none). */
DRAVI_API int Dravi_GetSectionCacheLimit(DraviHandle handle);

/*
 * Debug control.
 */

/* Installs proc as the handle's debug function, with clientData passed back
 * on every call.  A NULL proc switches the debug channel off.  Returns 1,
 * or 0 with "Out of memory for the debug channel". */
DRAVI_API int Dravi_SetDebugProc(DraviHandle handle, void *clientData,
                                 DraviDebugProc proc);

/* The debug module names, "Database" first, as a name list (release it with
 * one Dravi_Free).  The handle is not used and may be NULL. */
DRAVI_API char **Dravi_GetDebugModuleNames(DraviHandle handle);

/* The debug level names, "None" first, as a name list. */
DRAVI_API char **Dravi_GetDebugLevelNames(DraviHandle handle);

/* The name of the current level of a module (a static string), or NULL when
 * moduleName is not a module name.  Stores no message. */
DRAVI_API const char *Dravi_GetDebugLevel(DraviHandle handle,
                                          const char *moduleName);

/* Sets the level of one module.  Names match exactly, with case.  Returns 1,
 * or 0 with "Invalid debug module name <name>" or "Invalid debug level name
 * <name>" (the module is checked first). */
DRAVI_API int Dravi_SetDebugLevel(DraviHandle handle, const char *moduleName,
                                  const char *levelName);

/*
 * DRL text of a list.
 */

/* The formatted DRL text of list as an array of three pointers: the text
 * (ending in ";\n", "" for an empty list), then two NULL entries.  width:
 * the column at which feature lists wrap, 0 for none; indent: 0 for one
 * line, else every term on a new line after indent-1 blanks and three more
 * per level; mode: 0 features, 1 offset and word of each term then its
 * features, 2 word then features, 3 or more a short form (role: lexeme
 * readings).  With filter nonzero only the features named by the handle's
 * feature filter (when one is set) are written.  The list is not changed.
 * Release the text and the array with Dravi_Free.  NULL when memory runs
 * out ("Out of memory for the DRL text of a list", stored when handle is
 * not NULL). */
DRAVI_API char **Dravi_List2String(DraviHandle handle, struct Term *list,
                                   short width, short indent, short filter,
                                   short mode);

/* The XML form of list as an array of four pointers: the header
 * ("<char offset=\"o\" length=\"l\">word</char>\n<drl valid=\"v\">", or
 * "<char>word</char>\n<drl valid=\"v\">" when the first term's offset is
 * 0), the compact DRL text, "</drl>\n", and NULL; '&', '<', '>' and '"' in
 * the texts are escaped.  Only the features of the handle's feature filter
 * are written when one is set (on a copy); otherwise the features and
 * values of the list's terms are put into symbol order in place.  Release
 * each text and the array with Dravi_Free.  NULL for an empty list (no
 * failure, no message), and when memory runs out ("Out of memory for the
 * XML form of a list", stored when handle is not NULL). */
DRAVI_API char **Dravi_List2Xml(DraviHandle handle, struct Term *list,
                                int valid);

#ifdef __cplusplus
}
#endif

#endif /* DRAVI_DRAVI_H */
