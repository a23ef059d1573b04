/* c_lookup_test.c -- a C program linked against the shared library that
 * goes the whole way of a caller: a handle, a new database loaded with the
 * sample grammar, a lookup of a sentence through a read procedure over a
 * string, a walk through the result objects, and the release of
 * everything.
 *
 * Usage: c_lookup_test GRAMMARS_DIR DATABASE_STEM */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "c_check.h"
#include "dravi/dravi.h"

static int loaderErrors = 0;

static int onDebug(void *clientData, const char *module, const char *level,
                   const char *text) {
  (void)clientData;
  fprintf(stderr, "%s %s: %s\n", module, level, text);
  loaderErrors++;
  return 1;
}

/* What the walk saw: the input, where the reader stands, and per cut the
 * number of readings and the lemma and text of its first reading. */
#define MAX_CUTS 16
struct Session {
  const char *text;
  size_t next;
  int cuts;
  int readings[MAX_CUTS];
  int unknown[MAX_CUTS];
  char lemma[MAX_CUTS][32];
  char word[MAX_CUTS][32];
  int offset[MAX_CUTS];
  int length[MAX_CUTS];
};

static int readChar(void *data) {
  struct Session *s = (struct Session *)data;
  unsigned char c = (unsigned char)s->text[s->next];
  if (c != 0) s->next++;
  return c;
}

/* 1 when the null-terminated array names holds name. */
static int holds(char **names, const char *name) {
  int i;
  for (i = 0; names != NULL && names[i] != NULL; i++)
    if (strcmp(names[i], name) == 0) return 1;
  return 0;
}

static void copyText(char *to, const char *from) {
  strncpy(to, from != NULL ? from : "", 31);
  to[31] = '\0';
}

static int onCut(void *data, DraviObject cut) {
  struct Session *s = (struct Session *)data;
  int k = s->cuts++;
  int i;
  CHECK(k < MAX_CUTS);
  if (k >= MAX_CUTS) {
    Dravi_FreeObject(cut);
    return 0;
  }
  s->unknown[k] = Dravi_IsUnknownWord(cut);
  for (i = 0;; i++) {
    DraviObject reading = Dravi_GetResult(cut, i);
    DraviObject term;
    char *text;
    if (reading == NULL) break;
    /* A list object has a text but no list of its own. */
    text = Dravi_GetString(reading);
    CHECK(text != NULL && text[0] == '(');
    Dravi_Free(text);
    CHECK(Dravi_GetList(reading) == NULL);

    term = Dravi_GetFirstTerm(reading);
    CHECK(term != NULL);
    if (term != NULL) {
      char **features = Dravi_GetTermFeatures(term);
      char **lemma = Dravi_GetFeatureValues(term, "lemma");
      char **none = Dravi_GetFeatureValues(term, "no-such-feature");
      char *word = Dravi_GetTermString(term);
      CHECK(holds(features, "lemma"));
      CHECK(holds(features, "class"));
      CHECK(lemma != NULL && lemma[0] != NULL && lemma[1] == NULL);
      CHECK(none != NULL && none[0] == NULL);
      CHECK(Dravi_GetTermType(term) == NULL); /* no operator word */
      CHECK(Dravi_GetSonTerm(term) == NULL);
      CHECK(Dravi_GetBrotherTerm(term) == NULL);
      if (i == 0) {
        copyText(s->lemma[k], lemma != NULL ? lemma[0] : NULL);
        copyText(s->word[k], word);
        s->offset[k] = Dravi_GetTermOffset(term);
        s->length[k] = Dravi_GetTermLength(term);
      }
      Dravi_Free(word);
      Dravi_Free(none);
      Dravi_Free(lemma);
      Dravi_Free(features);
      Dravi_FreeObject(term);
    }
    Dravi_FreeObject(reading);
  }
  s->readings[k] = i;
  Dravi_FreeObject(cut);
  return 1;
}

static void load(DraviHandle h, const char *dir, const char *file) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", dir, file);
  CHECK(Dravi_Load(h, path) == 1);
}

int main(int argc, char **argv) {
  /* Cut by cut: the text of the first reading and its lemma. */
  static const struct {
    const char *word, *lemma;
    int offset, length;
  } expected[] = {
      {"The", "the", 1, 3},     {" ", "blank", 4, 1},  {"dogs", "dog", 5, 4},
      {" ", "blank", 9, 1},     {"walked", "walk", 10, 6},
      {".", "period", 16, 1},
  };
  const int n = (int)(sizeof expected / sizeof expected[0]);
  struct Session session;
  DraviHandle h;
  int i;

  if (argc != 3) {
    fprintf(stderr, "usage: %s GRAMMARS_DIR DATABASE_STEM\n", argv[0]);
    return 2;
  }
  memset(&session, 0, sizeof session);
  session.text = "The dogs walked.";

  h = Dravi_Init();
  CHECK(h != NULL);
  CHECK(Dravi_SetDebugProc(h, NULL, onDebug) == 1);
  CHECK(Dravi_SetDebugLevel(h, "Loader", "Error") == 1);
  CHECK(Dravi_SetDebugLevel(h, "Morphosyntax", "Error") == 1);
  CHECK(Dravi_Open(h, argv[2], "w") == 1);
  load(h, argv[1], "features.xml");
  load(h, argv[1], "lexicon.xml");
  load(h, argv[1], "templates.xml");
  CHECK(loaderErrors == 0);

  CHECK(Dravi_Lookup(h, &session, readChar, onCut, 1) == 1);
  CHECK(session.next == strlen(session.text));
  CHECK(session.cuts == n);
  for (i = 0; i < n && i < session.cuts; i++) {
    int before = failures;
    CHECK(session.readings[i] >= 1);
    CHECK(session.unknown[i] == 0);
    CHECK(strcmp(session.word[i], expected[i].word) == 0);
    CHECK(strcmp(session.lemma[i], expected[i].lemma) == 0);
    CHECK(session.offset[i] == expected[i].offset);
    CHECK(session.length[i] == expected[i].length);
    if (failures > before)
      fprintf(stderr, "cut %d: '%s' lemma '%s' at %d+%d\n", i, session.word[i],
              session.lemma[i], session.offset[i], session.length[i]);
  }

  CHECK(Dravi_Close(h) == 1);
  /* Without a database the lookup is refused. */
  CHECK(Dravi_Lookup(h, &session, readChar, onCut, 1) == 0);
  CHECK(strcmp(Dravi_ErrorMessage(h), "No open database") == 0);
  Dravi_Exit(h);

  if (failures == 0) printf("c_lookup_test: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
