/*
 * dravi.h --
 *
 *	The public C interface of Dravi, a library for natural-language
 *	analysis with a dependency grammar.
 *
 *	Conventions that hold for every function declared here:
 *
 *	- A DraviHandle is an opaque library instance made by Dravi_Init and
 *	  released by Dravi_Exit.  A handle serves one call at a time; the
 *	  library takes no locks and keeps a few process-wide items (the count
 *	  of live handles, the trace log, the index buffer pool), so use it
 *	  from one thread at a time.
 *	- An integer result is 1 for success and 0 for failure; a pointer
 *	  result is NULL for failure.  A failure stores a text that
 *	  Dravi_ErrorMessage returns until the next failure replaces it; a
 *	  success never clears it.
 *	- Every block the library hands to the caller (name lists, strings,
 *	  result arrays) is allocated with malloc and released with Dravi_Free
 *	  (which is free).  A name list is one block: n+1 string pointers, the
 *	  last one NULL, followed by the n strings they point into.
 *	- Nothing is thrown across this interface and no input makes the
 *	  library end the process.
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
 * A NULL handle is ignored. */
DRAVI_API void Dravi_Exit(DraviHandle handle);

/* The text of the last failure reported through the handle, or "" when
 * there was none.  Never NULL; owned by the handle. */
DRAVI_API const char *Dravi_ErrorMessage(DraviHandle handle);

/* Releases a block returned by the library.  Accepts NULL. */
DRAVI_API void Dravi_Free(void *pointer);

/*
 * Debug control.
 */

/* Installs proc as the handle's debug function, with clientData passed back
 * on every call.  A NULL proc switches the debug channel off.  Returns 1. */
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

#ifdef __cplusplus
}
#endif

#endif /* DRAVI_DRAVI_H */
