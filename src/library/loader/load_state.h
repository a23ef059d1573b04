// load_state.h -- what the element handlers of one resource-file load
// share, and small helpers over libxml2's expanded nodes.
#ifndef DRAVI_LOADER_LOAD_STATE_H
#define DRAVI_LOADER_LOAD_STATE_H

#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <string>

#include "base/handle.h"

struct LoadState {
  DraviHandle handle;
  xmlTextReaderPtr reader;
  const char *fileName;  // the path being loaded, for every message
  int paradigms;         // paradigm elements processed
  bool declared;         // a catdef element was processed
};

// Sends "file:line text" on the debug channel of module "Loader".  The
// format is the text after the position.  Nothing is sent once a write to
// the database has failed: the load stops and reports that failure.
void loaderMessage(const LoadState &state, int level, long line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// The source line of a node.
long nodeLine(const xmlNode *node);

// The first element child of node, and the next element sibling after it;
// null when there is none.
xmlNode *firstElement(xmlNode *node);
xmlNode *nextElement(xmlNode *node);

// The name of an element as text.
inline const char *nodeName(const xmlNode *node) {
  return reinterpret_cast<const char *>(node->name);
}

// An attribute or the text content of a node; present is false when the
// attribute or content is missing.
std::string attribute(xmlNode *node, const char *name, bool *present = nullptr);
std::string content(xmlNode *node, bool *present = nullptr);

// Declares a feature from a catdef element.
void ld_processCatdef(LoadState &state, xmlNode *catdef);

// Defines a partition and its index definitions.
void ld_processPartition(LoadState &state, xmlNode *partition);

// Paradigms and forms of the lexicon.
void ld_processParadigm(LoadState &state, xmlNode *paradigm);
void ld_processLooseForm(LoadState &state, xmlNode *form);

#endif  // DRAVI_LOADER_LOAD_STATE_H
