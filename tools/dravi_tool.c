/*
 * dravi_tool.c --
 *
 *	The dravi command-line tool: builds databases from resource files,
 *	lists what they hold and looks up running text.  It uses the public C
 *	interface only.
 *
 *	dravi create DB FILE...       create DB and load the files into it
 *	dravi load DB FILE...         load more files into DB
 *	dravi features DB             the declared features
 *	dravi sections DB             the lexicon sections
 *	dravi start-sections DB       the sections words start in
 *	dravi strings DB SECTION      the segment texts of a section
 *	dravi lookup [-m MODE] DB [TEXT...]
 *	                              cut text (or standard input) into readings
 *	dravi check DB                check the integrity of DB
 *
 *	Errors go to standard error and give exit status 1; usage errors 2.
 *
 *	create and load build the new database beside the old one (stem +
 *	".new"), sync it and only then put it in the old one's place, so that
 *	a stopped run leaves the old database or the complete new one.
 */
#define _XOPEN_SOURCE 700
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dravi/dravi.h"
#include "pair_files.h"

#define EXIT_USAGE 2

static const char *progname = "dravi";

/* ---- messages ---------------------------------------------------------- */

/* State of the debug function while loading: progress is shown on a
 * terminal as a count of paradigms. */
typedef struct {
  int showProgress;   /* standard error is a terminal and a file is large */
  long paradigms;     /* paradigms processed in the current file */
  int progressShown;  /* a progress line is on the screen */
  long loaderErrors;  /* errors the loader reported for the current file */
} Reporter;

static void clearProgress(Reporter *r) {
  if (r->progressShown) {
    fputs("\r\033[K", stderr);
    r->progressShown = 0;
  }
}

static int onDebugMessage(void *clientData, const char *module, const char *level,
                          const char *text) {
  Reporter *r = (Reporter *)clientData;
  if (strcmp(level, "Trace") == 0 || strcmp(level, "Debug") == 0) {
    if (r->showProgress && strstr(text, "Processing paradigm") != NULL) {
      r->paradigms++;
      if (r->paradigms % 500 == 0) {
        fprintf(stderr, "\r%s: %ld paradigms", progname, r->paradigms);
        r->progressShown = 1;
      }
    }
    return 1;
  }
  if (strcmp(module, "Loader") == 0 && strcmp(level, "Error") == 0) r->loaderErrors++;
  clearProgress(r);
  fprintf(stderr, "%s: %s %s: %s\n", progname, module, level, text);
  return 1;
}

static void failWith(DraviHandle h, const char *what) {
  const char *reason = h != NULL ? Dravi_ErrorMessage(h) : "";
  if (reason[0] != '\0')
    fprintf(stderr, "%s: %s: %s\n", progname, what, reason);
  else
    fprintf(stderr, "%s: %s failed\n", progname, what);
}

/* ---- help ---------------------------------------------------------------- */

typedef struct {
  const char *name;
  const char *args;
  const char *help;
} Command;

static const Command commands[] = {
    {"create", "DB FILE...",
     "Create the database DB (files DB.dat and DB.idx; an extension given with\n"
     "DB is dropped) and load the XML resource files into it in order.  Loader\n"
     "messages are shown with file and line.  On a terminal, progress is shown\n"
     "for large files.  The exit status is 1 when a file could not be loaded\n"
     "or the loader reported an error in one (what loaded stays in DB)."},
    {"load", "DB FILE...",
     "Load XML resource files into the existing database DB; exit status as\n"
     "for create.  Both build the new database beside DB (DB.new.dat and\n"
     "DB.new.idx) and put it in place only when every file loaded, so a\n"
     "stopped or failed run leaves DB as it was."},
    {"features", "DB", "List the declared features, one per line."},
    {"sections", "DB", "List the lexicon sections (paradigms), one per line."},
    {"start-sections", "DB", "List the sections in which a word can start."},
    {"strings", "DB SECTION", "List the segment texts of a section, one per line."},
    {"lookup", "[-m MODE] DB [TEXT...]",
     "Cut TEXT (the arguments joined by blanks, or standard input when there\n"
     "are none) into lexicon segments and print each cut's readings, one per\n"
     "line:\n"
     "    START-END <tab> \"TEXT\" <tab> DRL [<tab> unknown] [<tab> duplicate]\n"
     "START and END are 1-based byte positions in the input (inclusive).  An\n"
     "empty line ends each cut.  Runs of blanks are not printed.\n"
     "MODE is one of:\n"
     "    all         every cut, duplicates marked (default)\n"
     "    plain       every cut as found\n"
     "    duplicates  only cuts with two readings of equal features\n"
     "    unknown     only unknown words"},
    {"check", "DB",
     "Check the integrity of the database DB: the index's B-tree, every\n"
     "data-file record its keys point to (info blocks, stored lists, released\n"
     "records) and the symbols in both directions.  Prints each problem on a\n"
     "line of its own and exits with 1 when there are any; otherwise prints\n"
     "one line saying the database is sound."},
};

#define COMMAND_COUNT ((int)(sizeof commands / sizeof commands[0]))

static void usage(FILE *out) {
  int i;
  fprintf(out, "usage: %s COMMAND [ARGS...]\n\ncommands:\n", progname);
  for (i = 0; i < COMMAND_COUNT; i++)
    fprintf(out, "  %-15s %s\n", commands[i].name, commands[i].args);
  fprintf(out, "\n'%s COMMAND --help' describes a command.\n", progname);
}

static void commandHelp(const Command *c) {
  printf("usage: %s %s %s\n\n%s\n", progname, c->name, c->args, c->help);
}

static int usageError(const Command *c, const char *message) {
  fprintf(stderr, "%s %s: %s\nusage: %s %s %s\n", progname, c->name, message, progname, c->name,
          c->args);
  return EXIT_USAGE;
}


/* ---- database commands --------------------------------------------------- */

static DraviHandle openDatabase(const char *db, const char *mode, Reporter *reporter) {
  DraviHandle h = Dravi_Init();
  if (h == NULL) {
    fprintf(stderr, "%s: out of memory\n", progname);
    return NULL;
  }
  Dravi_SetDebugProc(h, reporter, onDebugMessage);
  Dravi_SetDebugLevel(h, "Database", "Warning");
  Dravi_SetDebugLevel(h, "Morphosyntax", "Warning");
  Dravi_SetDebugLevel(h, "Loader", "Warning");
  /* 2 MB of index buffers: the default 5 make loading large files slow. */
  Dravi_SetIndexBufferCount(4096);
  if (!Dravi_Open(h, db, mode)) {
    failWith(h, db);
    Dravi_Exit(h);
    return NULL;
  }
  return h;
}

/* Loads the files in turn: 0 when all loaded cleanly, 1 when the loader
 * reported errors in elements of them, -1 when one could not be loaded
 * (the files after it are not tried). */
static int loadFiles(DraviHandle h, Reporter *reporter, char **files, int n) {
  int i, status = 0;
  for (i = 0; i < n; i++) {
    struct stat st;
    reporter->paradigms = 0;
    reporter->loaderErrors = 0;
    reporter->showProgress =
        isatty(2) && stat(files[i], &st) == 0 && st.st_size > 1024 * 1024;
    /* Paradigm progress arrives at the trace level. */
    Dravi_SetDebugLevel(h, "Loader", reporter->showProgress ? "Trace" : "Warning");
    if (!Dravi_Load(h, files[i])) {
      clearProgress(reporter);
      failWith(h, files[i]);
      Dravi_SetDebugLevel(h, "Loader", "Warning");
      return -1;
    }
    clearProgress(reporter);
    /* The library keeps what loaded; the exit status still tells that a
     * file was faulty. */
    if (reporter->loaderErrors > 0) status = 1;
    if (reporter->showProgress)
      fprintf(stderr, "%s: %s: %ld paradigms\n", progname, files[i], reporter->paradigms);
  }
  Dravi_SetDebugLevel(h, "Loader", "Warning");
  return status;
}

static int printNames(char **names, DraviHandle h, const char *what) {
  char **p;
  if (names == NULL) {
    if (Dravi_ErrorMessage(h)[0] != '\0') {
      failWith(h, what);
      return 1;
    }
    return 0; /* nothing to list */
  }
  for (p = names; *p != NULL; p++) printf("%s\n", *p);
  Dravi_Free(names);
  return 0;
}

/* create and load: the files are loaded into a new pair beside the
 * database (stem + ".new"; for load a copy of the database), which takes
 * the database's place once every file loaded and the pair is synced.  A
 * file that cannot be loaded leaves the database as it was. */
static int buildDatabase(int create, const char *db, char **files, int n) {
  Reporter reporter = {0, 0, 0, 0};
  char *stem = stemOf(db);
  char *newStem = stem != NULL ? withSuffix(stem, ".new") : NULL;
  char *newName = newStem != NULL ? withSuffix(newStem, ".dat") : NULL;
  Marker m;
  DraviHandle h;
  int status = 1, loaded;
  if (newName == NULL) {
    fprintf(stderr, "%s: out of memory\n", progname);
    goto done;
  }
  finishReplacement(stem);
  if (readMarker(newStem, &m) && m.running) {
    fprintf(stderr, "%s: %s: process %ld is building this database\n", progname, db, m.pid);
    goto done;
  }
  removeNewPair(newStem);
  if (create) {
    /* The new database replaces one whose writer stopped, not one that is
     * being written. */
    if (readMarker(stem, &m)) {
      char *marker = withSuffix(stem, ".writing");
      if (m.running) {
        fprintf(stderr, "%s: %s: the database is being written by process %ld\n", progname, db,
                m.pid);
        free(marker);
        goto done;
      }
      if (marker != NULL) unlink(marker);
      free(marker);
    }
  } else {
    const char *exts[2] = {".dat", ".idx"};
    int i;
    /* The database must open as it is before it is copied. */
    h = openDatabase(db, "r", &reporter);
    if (h == NULL) goto done;
    Dravi_Exit(h);
    for (i = 0; i < 2; i++) {
      char *from = withSuffix(stem, exts[i]), *to = withSuffix(newStem, exts[i]);
      int copied = from != NULL && to != NULL && copyFile(from, to) == 0;
      if (!copied)
        fprintf(stderr, "%s: can't copy '%s': %s\n", progname, from != NULL ? from : db,
                strerror(errno));
      free(from);
      free(to);
      if (!copied) {
        removeNewPair(newStem);
        goto done;
      }
    }
  }
  h = openDatabase(newName, create ? "w" : "r+", &reporter);
  if (h == NULL) {
    removeNewPair(newStem);
    goto done;
  }
  loaded = loadFiles(h, &reporter, files, n);
  if (loaded < 0) {
    Dravi_Exit(h);
    removeNewPair(newStem);
    fprintf(stderr, "%s: %s: %s\n", progname, db,
            create ? "no database was made" : "the database is left as it was");
    goto done;
  }
  if (!Dravi_Close(h)) {
    failWith(h, db);
    Dravi_Exit(h);
    removeNewPair(newStem);
    goto done;
  }
  Dravi_Exit(h);
  if (replacePair(progname, stem, newStem) == 0) status = loaded;
done:
  free(newName);
  free(newStem);
  free(stem);
  return status;
}

/* Removes the marker of a writer that stopped from a database that has
 * just checked sound. */
static void clearStaleMarker(const char *db) {
  char *stem = stemOf(db);
  char *marker = stem != NULL ? withSuffix(stem, ".writing") : NULL;
  Marker m;
  if (marker != NULL && readMarker(stem, &m) && !m.running && unlink(marker) == 0)
    printf("%s: removed the marker of a writer that stopped\n", db);
  free(marker);
  free(stem);
}

/* Prints the problems of the database, or one line saying it is sound. */
static int checkDatabase(DraviHandle h, const char *db) {
  char **problems = Dravi_CheckDatabase(h, 0);
  char **p;
  int count = 0;
  if (problems == NULL) {
    failWith(h, "check");
    return 1;
  }
  for (p = problems; *p != NULL; p++, count++) printf("%s\n", *p);
  Dravi_Free(problems);
  if (count > 0) {
    fprintf(stderr, "%s: %s: %d problem%s\n", progname, db, count, count == 1 ? "" : "s");
    return 1;
  }
  printf("%s: sound\n", db);
  clearStaleMarker(db);
  return 0;
}

/* ---- lookup ---------------------------------------------------------------- */

typedef struct {
  const char *text; /* the arguments joined, or NULL for standard input */
  size_t position;
} Input;

static int readInput(void *clientData) {
  Input *in = (Input *)clientData;
  int c;
  if (in->text != NULL) {
    c = (unsigned char)in->text[in->position];
    if (c != 0) in->position++;
    return c;
  }
  c = getchar();
  return c == EOF ? 0 : c;
}

static void printQuoted(const char *text) {
  const char *p;
  putchar('"');
  for (p = text; *p != '\0'; p++) {
    if (*p == '"' || *p == '\\')
      printf("\\%c", *p);
    else if (*p == '\n')
      fputs("\\n", stdout);
    else if (*p == '\t')
      fputs("\\t", stdout);
    else
      putchar(*p);
  }
  putchar('"');
}

static int printCut(void *clientData, DraviObject resultList) {
  int i, printed = 0;
  int unknown = Dravi_IsUnknownWord(resultList);
  (void)clientData;
  for (i = 0;; i++) {
    DraviObject list = Dravi_GetResult(resultList, i);
    DraviObject term;
    char *text, *drl;
    int offset, length;
    if (list == NULL) break;
    term = Dravi_GetFirstTerm(list);
    if (term == NULL) { /* a run of blanks carries no reading */
      Dravi_FreeObject(list);
      continue;
    }
    offset = Dravi_GetTermOffset(term);
    length = Dravi_GetTermLength(term);
    text = Dravi_GetTermString(term);
    drl = Dravi_GetString(list);
    printf("%d-%d\t", offset, offset + length - 1);
    printQuoted(text != NULL ? text : "");
    printf("\t%s", drl != NULL ? drl : "");
    if (unknown) fputs("\tunknown", stdout);
    if (Dravi_IsDuplicate(list)) fputs("\tduplicate", stdout);
    putchar('\n');
    printed = 1;
    Dravi_Free(text);
    Dravi_Free(drl);
    Dravi_FreeObject(term);
    Dravi_FreeObject(list);
  }
  if (printed) putchar('\n');
  Dravi_FreeObject(resultList);
  return 1;
}

static int lookupMode(const char *word) {
  if (strcmp(word, "all") == 0) return 1;
  if (strcmp(word, "duplicates") == 0) return 2;
  if (strcmp(word, "unknown") == 0) return 3;
  if (strcmp(word, "plain") == 0) return 0;
  return -1;
}

static int runLookup(const Command *c, int argc, char **argv) {
  int mode = 1, status = 0;
  int i = 0;
  Input input = {NULL, 0};
  char *joined = NULL;
  Reporter reporter = {0, 0, 0, 0};
  DraviHandle h;

  while (i < argc && argv[i][0] == '-' && argv[i][1] != '\0') {
    if (strcmp(argv[i], "--") == 0) {
      i++;
      break;
    }
    if (strcmp(argv[i], "-m") == 0 || strcmp(argv[i], "--mode") == 0) {
      if (i + 1 >= argc) return usageError(c, "missing MODE after -m");
      mode = lookupMode(argv[i + 1]);
      if (mode < 0) return usageError(c, "MODE is all, plain, duplicates or unknown");
      i += 2;
    } else {
      return usageError(c, "unknown option");
    }
  }
  if (i >= argc) return usageError(c, "missing DB");
  h = openDatabase(argv[i++], "r", &reporter);
  if (h == NULL) return 1;
  if (i < argc) {
    size_t size = 1;
    int k;
    for (k = i; k < argc; k++) size += strlen(argv[k]) + 1;
    joined = (char *)malloc(size);
    if (joined == NULL) {
      Dravi_Exit(h);
      fprintf(stderr, "%s: out of memory\n", progname);
      return 1;
    }
    joined[0] = '\0';
    for (k = i; k < argc; k++) {
      if (k > i) strcat(joined, " ");
      strcat(joined, argv[k]);
    }
    input.text = joined;
  }
  if (!Dravi_Lookup(h, &input, readInput, printCut, mode)) {
    failWith(h, "lookup");
    status = 1;
  }
  free(joined);
  Dravi_Exit(h);
  return status;
}

/* ---- main ---------------------------------------------------------------- */

int main(int argc, char **argv) {
  const Command *c = NULL;
  int i;
  Reporter reporter = {0, 0, 0, 0};
  DraviHandle h;
  int status;

  if (argc < 2) {
    usage(stderr);
    return EXIT_USAGE;
  }
  if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0 ||
      strcmp(argv[1], "help") == 0) {
    usage(stdout);
    return 0;
  }
  for (i = 0; i < COMMAND_COUNT; i++)
    if (strcmp(argv[1], commands[i].name) == 0) c = &commands[i];
  if (c == NULL) {
    fprintf(stderr, "%s: unknown command '%s'\n", progname, argv[1]);
    usage(stderr);
    return EXIT_USAGE;
  }
  for (i = 2; i < argc; i++) {
    if (strcmp(argv[i], "--") == 0) break;
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      commandHelp(c);
      return 0;
    }
  }
  argc -= 2;
  argv += 2;

  if (strcmp(c->name, "lookup") == 0) return runLookup(c, argc, argv);

  if (argc < 1) return usageError(c, "missing DB");
  if (strcmp(c->name, "create") == 0 || strcmp(c->name, "load") == 0) {
    if (argc < 2) return usageError(c, "missing FILE");
    return buildDatabase(c->name[0] == 'c', argv[0], argv + 1, argc - 1);
  }
  if (strcmp(c->name, "strings") == 0 && argc != 2) return usageError(c, "expected DB SECTION");
  if (strcmp(c->name, "strings") != 0 && argc != 1) return usageError(c, "expected DB");

  {
    char *stem = stemOf(argv[0]);
    if (stem != NULL) finishReplacement(stem);
    free(stem);
  }
  /* The check also reads a database whose writer stopped while writing. */
  h = openDatabase(argv[0], strcmp(c->name, "check") == 0 ? "c" : "r", &reporter);
  if (h == NULL) return 1;
  if (strcmp(c->name, "features") == 0)
    status = printNames(Dravi_GetFeatureList(h), h, "features");
  else if (strcmp(c->name, "sections") == 0)
    status = printNames(Dravi_GetSectionNames(h), h, "sections");
  else if (strcmp(c->name, "check") == 0)
    status = checkDatabase(h, argv[0]);
  else if (strcmp(c->name, "start-sections") == 0)
    status = printNames(Dravi_GetStartSections(h), h, "start sections");
  else
    status = printNames(Dravi_GetSectionStrings(h, argv[1]), h, argv[1]);
  Dravi_Exit(h);
  return status;
}
