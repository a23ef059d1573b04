// entity_budget.cpp -- adding up entity expansion (see entity_budget.h).
#include "loader/entity_budget.h"

#include <libxml/entities.h>

#include <algorithm>
#include <string>

namespace {

// Entities nested deeper than this are taken for a loop.
constexpr int kMaxEntityDepth = 40;

}  // namespace

bool EntityBudget::chargeAttributes(const xmlNode *element) {
  if (element == nullptr || element->type != XML_ELEMENT_NODE) return !over();
  for (const xmlAttr *a = element->properties; a != nullptr && !over(); a = a->next)
    chargeList(a->children, 0);
  return !over();
}

bool EntityBudget::chargeContent(const xmlNode *node) {
  if (node != nullptr) chargeList(node->children, 0);
  return !over();
}

void EntityBudget::chargeList(const xmlNode *first, int depth) {
  // Elements nest no deeper than the parser allows; the bound here only
  // keeps a damaged tree from running the stack out.
  if (depth > 1024) {
    used_ = limit_ + 1;
    return;
  }
  for (const xmlNode *n = first; n != nullptr && !over(); n = n->next) {
    if (n->type == XML_ENTITY_REF_NODE) {
      chargeReference(n);
    } else if (n->type == XML_ELEMENT_NODE) {
      for (const xmlAttr *a = n->properties; a != nullptr && !over(); a = a->next)
        chargeList(a->children, depth + 1);
      chargeList(n->children, depth + 1);
    }
  }
}

void EntityBudget::chargeReference(const xmlNode *reference) {
  const xmlEntity *entity = xmlGetDocEntity(reference->doc, reference->name);
  uint64_t length = entity != nullptr ? expandedLength(reference->doc, entity, 0) : 0;
  used_ = std::min(used_ + length, limit_ + 1);
}

uint64_t EntityBudget::expandedLength(const xmlDoc *doc, const xmlEntity *entity, int depth) {
  auto known = lengths_.find(entity);
  if (known != lengths_.end()) return known->second;
  if (depth > kMaxEntityDepth) return limit_ + 1;
  // While its text is read the entity counts as over the bound, so that
  // one that refers to itself ends the count at once.
  lengths_[entity] = limit_ + 1;
  // The replacement text keeps the references to other entities as they
  // were written; character references are resolved already, except those
  // written as "&#38;#...;", which stand for one character or a few bytes.
  const char *text = reinterpret_cast<const char *>(entity->content);
  uint64_t length = 0;
  for (int i = 0; text != nullptr && i < entity->length && length <= limit_;) {
    if (text[i] != '&') {
      length++;
      i++;
      continue;
    }
    int close = i + 1;
    while (close < entity->length && text[close] != ';') close++;
    if (close >= entity->length || text[i + 1] == '#') {
      length += static_cast<uint64_t>(std::min(close, entity->length - 1) - i + 1);
      i = close + 1;
      continue;
    }
    std::string name(text + i + 1, static_cast<size_t>(close - i - 1));
    const xmlEntity *inner = xmlGetDocEntity(doc, reinterpret_cast<const xmlChar *>(name.c_str()));
    length += inner != nullptr ? expandedLength(doc, inner, depth + 1)
                               : static_cast<uint64_t>(close - i + 1);
    i = close + 1;
  }
  length = std::min(length, limit_ + 1);
  lengths_[entity] = length;
  return length;
}
