/* A C program reads the DRL text and the XML form of a list object
 * through the shared library alone: Dravi_GetTermFromListObject hands out
 * the list that Dravi_List2String and Dravi_List2Xml take. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dravi/dravi.h"

/* Makes a small database in a temporary directory, turns (cat[noun]) into a list object, and
   checks that the term list taken from it gives text and XML containing that feature. Failed
   checks are printed and counted instead of ending the run, so the cleanup still happens and the
   count decides the exit status. */
static int failures = 0;

static void expect(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "list_text_from_c: %s\n", what);
    failures++;
  }
}

int main(void) {
  /* A writable array, because mkdtemp puts the chosen name over the X characters. */
  char dir[] = "/tmp/dravi-exports-XXXXXX";
  char features[96], stem[64];
  FILE *f;
  DraviHandle h;
  DraviObject list;
  struct Term *term;
  char **text, **xml;
  int i;

  if (mkdtemp(dir) == NULL) return 1;
  snprintf(features, sizeof features, "%s/features.xml", dir);
  snprintf(stem, sizeof stem, "%s/gram", dir);
  f = fopen(features, "w");
  if (f == NULL) return 1;
  fputs("<features><catdef><rd><name>cat</name><val>noun</val></rd></catdef></features>\n", f);
  fclose(f);

  h = Dravi_Init();
  expect(Dravi_Open(h, stem, "w") == 1, "open");
  expect(Dravi_Load(h, features) == 1, "load");
  list = Dravi_MakeList(h, "(cat[noun])");
  expect(list != NULL, "make list");
  term = Dravi_GetTermFromListObject(list);
  expect(term != NULL, "the list of a list object");
  expect(Dravi_GetTermFromListObject(NULL) == NULL, "no list without an object");

  text = Dravi_List2String(h, term, 0, 0, 0, 0);
  expect(text != NULL && text[0] != NULL && strstr(text[0], "cat[noun]") != NULL,
         "DRL text of the list");
  xml = Dravi_List2Xml(h, term, 1);
  expect(xml != NULL && xml[1] != NULL && strstr(xml[1], "cat[noun]") != NULL,
         "XML form of the list");
  if (text != NULL) Dravi_Free(text[0]);
  Dravi_Free(text);
  /* The strings go before the array that holds their pointers; a null entry ends the walk. */
  for (i = 0; xml != NULL && xml[i] != NULL; i++) Dravi_Free(xml[i]);
  Dravi_Free(xml);

  Dravi_FreeObject(list);
  Dravi_Exit(h);
  remove(features);
  /* The name buffer is reused for each database file; remove(dir) succeeds only on an empty
     directory. */
  snprintf(features, sizeof features, "%s.dat", stem);
  remove(features);
  snprintf(features, sizeof features, "%s.idx", stem);
  remove(features);
  remove(dir);
  return failures == 0 ? 0 : 1;
}
