// load_state.cpp -- helpers shared by the element handlers.
#include "loader/load_state.h"

#include <cstdarg>
#include <cstdio>

#include "base/debug.h"
#include "dravidb/database.h"

// Reports messages with their source position and gives the element handlers a simpler view of the
// libxml2 tree. Handlers visit child elements by calling firstElement once and then nextElement
// until null. Attribute and content text is copied into strings, so callers have nothing to free.
void loaderMessage(const LoadState &state, int level, long line, const char *format, ...) {
  // Once a write has failed, what fails after it fails for that reason,
  // which the load reports once when it stops.
  if (db_writeError(state.handle) != 0) return;
  // Longer messages are cut to 1023 bytes plus the NUL.
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  debugMessage(state.handle, kModLoader, level, "%s:%ld %s", state.fileName, line, text);
}

long nodeLine(const xmlNode *node) { return xmlGetLineNo(node); }

xmlNode *firstElement(xmlNode *node) {
  for (xmlNode *c = node != nullptr ? node->children : nullptr; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return c;
  return nullptr;
}

xmlNode *nextElement(xmlNode *node) {
  for (xmlNode *c = node != nullptr ? node->next : nullptr; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return c;
  return nullptr;
}

// An absent attribute and an empty one both return ""; only present tells them apart.
std::string attribute(xmlNode *node, const char *name, bool *present) {
  xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
  if (present != nullptr) *present = value != nullptr;
  if (value == nullptr) return "";
  std::string text(reinterpret_cast<const char *>(value));
  xmlFree(value);
  return text;
}

// The text of nested elements is included, joined in document order. The libxml2 buffer belongs to
// this function and is released after copying.
std::string content(xmlNode *node, bool *present) {
  xmlChar *value = xmlNodeGetContent(node);
  if (present != nullptr) *present = value != nullptr;
  if (value == nullptr) return "";
  std::string text(reinterpret_cast<const char *>(value));
  xmlFree(value);
  return text;
}
