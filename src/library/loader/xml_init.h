// xml_init.h -- the one-time set-up of libxml2.
//
// libxml2 builds its global state (its mutexes, the default handlers and
// the character tables) lazily on first use, and that lazy start is not
// safe when two threads make their first parser at once.  The library
// starts it once, from the first Dravi_Init, before any thread can load.
#ifndef DRAVI_LOADER_XML_INIT_H
#define DRAVI_LOADER_XML_INIT_H

// Starts libxml2's global state; call once, before any file is loaded.
void ld_initXmlLibrary();

#endif  // DRAVI_LOADER_XML_INIT_H
