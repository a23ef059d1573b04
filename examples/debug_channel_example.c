/* debug_channel_example.c -- a first look at the Dravi C interface.
 *
 * Creates a handle, installs a debug function, lists the debug modules and
 * levels, sets and reads a level per module, and shows how a refused call
 * reports its reason. */
#include <stdio.h>

#include "dravi/dravi.h"

static int printMessage(void *clientData, const char *module,
                        const char *level, const char *text) {
  fprintf((FILE *)clientData, "[%s/%s] %s\n", module, level, text);
  return 1;
}

int main(void) {
  DraviHandle dravi = Dravi_Init();
  char **modules, **levels;
  int i;

  if (dravi == NULL) {
    fprintf(stderr, "Dravi_Init failed\n");
    return 1;
  }
  Dravi_SetDebugProc(dravi, stderr, printMessage);

  levels = Dravi_GetDebugLevelNames(dravi);
  printf("debug levels:");
  for (i = 0; levels[i] != NULL; i++) printf(" %s", levels[i]);
  printf("\n");

  modules = Dravi_GetDebugModuleNames(dravi);
  for (i = 0; modules[i] != NULL; i++) {
    /* Verbosity grows with the module index, for the sake of the example. */
    Dravi_SetDebugLevel(dravi, modules[i], levels[i + 1]);
    printf("module %-12s level %s\n", modules[i],
           Dravi_GetDebugLevel(dravi, modules[i]));
  }
  Dravi_Free(modules);
  Dravi_Free(levels);

  if (!Dravi_SetDebugLevel(dravi, "Parser", "Debug"))
    printf("refused: %s\n", Dravi_ErrorMessage(dravi));

  Dravi_Exit(dravi);
  return 0;
}
