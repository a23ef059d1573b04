/* c_api_test.c -- uses the public interface from a C program linked
 * against the shared library. */
#include <stdio.h>
#include <string.h>

#include "c_check.h"
#include "dravi/dravi.h"

/* Drives the debug settings of the library from plain C, from creating a handle to releasing it.
   Failed calls return 0 and leave their reason in the handle's message, which starts out empty.
   Failed checks are counted, not fatal, and the count decides the exit status. */
static int messages = 0;

static int onDebug(void *clientData, const char *module, const char *level,
                   const char *text) {
  (void)clientData;
  (void)module;
  (void)level;
  (void)text;
  messages++;
  return 1;
}

int main(void) {
  DraviHandle h = Dravi_Init();
  char **names;
  int n = 0;

  CHECK(h != NULL);
  CHECK(strcmp(Dravi_ErrorMessage(h), "") == 0);
  CHECK(Dravi_SetDebugProc(h, NULL, onDebug) == 1);
  CHECK(Dravi_SetDebugLevel(h, "Database", "Trace") == 1);
  CHECK(strcmp(Dravi_GetDebugLevel(h, "Database"), "Trace") == 0);
  CHECK(Dravi_SetDebugLevel(h, "Nothing", "Trace") == 0);
  CHECK(strcmp(Dravi_ErrorMessage(h), "Invalid debug module name Nothing") == 0);

  names = Dravi_GetDebugLevelNames(h);
  CHECK(names != NULL);
  while (names != NULL && names[n] != NULL) n++;
  CHECK(n == 5);
  /* A single call releases the list, so the names in it must not be used afterwards. */
  Dravi_Free(names);

  names = Dravi_GetDebugModuleNames(h);
  CHECK(names != NULL && strcmp(names[0], "Database") == 0);
  Dravi_Free(names);

  CHECK(Dravi_SetDebugProc(h, NULL, NULL) == 1);
  Dravi_Exit(h);
  if (failures == 0) printf("c_api_test: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
