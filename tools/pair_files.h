/*
 * pair_files.h --
 *
 *	Files of a database pair as the dravi tool handles them as a whole:
 *	stems and file names, synced copies, the writer's marker file
 *	(stem + ".writing", see docs/file-formats.md), and putting a complete
 *	new pair in the place of an old one so that a stopped run leaves the
 *	old database or the complete new one.
 */
#ifndef DRAVI_TOOLS_PAIR_FILES_H
#define DRAVI_TOOLS_PAIR_FILES_H

/* The writer's marker of a stem (see docs/file-formats.md): its process,
 * whether that process still runs on this host, and the stem of the new
 * pair that a replacement puts in place ("" when the marker is none of
 * the tool's). */
typedef struct {
  long pid;
  int running;        /* 1 when the writer runs, or cannot be judged */
  char newStem[4096];
} Marker;

/* The stem of a database name, by the library's rule: the name without its
 * last extension; the scan back from the end stops at a directory
 * separator and never looks at the first character.  Malloc'd. */
char *stemOf(const char *name);

/* stem + suffix, malloc'd. */
char *withSuffix(const char *stem, const char *suffix);

/* Makes the directory entries of path durable. */
void syncDirectoryOf(const char *path);

/* Copies a file and syncs the copy.  0, or -1 with errno set. */
int copyFile(const char *from, const char *to);

/* Reads the marker of stem into m: 1 when there is one (or it cannot be
 * read, which counts as a running writer), 0 when there is none. */
int readMarker(const char *stem, Marker *m);

/* Finishes a replacement that a stopped run of the tool left half done:
 * the new pair was complete when the marker was written, so what is left
 * of it is moved into place.  Nothing happens when the stem has no such
 * marker or its writer still runs, or when the renames fail (a read-only
 * file system: the open then reports the marker). */
void finishReplacement(const char *stem);

/* Removes the new pair of a run that failed (and a marker it left). */
void removeNewPair(const char *newStem);

/* Puts the complete, synced pair of newStem in the place of stem's.  The
 * marker written first names the new pair, so that a run stopped between
 * the two renames is finished by the next one.  0, or -1 with a message
 * on standard error after "progname: ". */
int replacePair(const char *progname, const char *stem, const char *newStem);

#endif /* DRAVI_TOOLS_PAIR_FILES_H */
