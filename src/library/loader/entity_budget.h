// entity_budget.h -- a bound on what entity references make of a resource
// file.
//
// Contract: resource files need no entities beyond the predefined ones,
// and a few bytes of declarations can stand for gigabytes of text (an
// entity of 100 kB referenced 20,000 times, or entities nested ten deep).
// A load may expand entity references, in the text and the attributes of
// the elements it reads, to at most kEntityFactor times the size of the
// file plus kEntitySlack bytes in all.  An EntityBudget adds up what the
// references of each element would expand to, before anything asks
// libxml2 for the text, and says when the total is over the bound; the
// loader then refuses the document.  The length of each entity is worked
// out once from its replacement text (nested references included);
// entities that refer to themselves count as over the bound.
#ifndef DRAVI_LOADER_ENTITY_BUDGET_H
#define DRAVI_LOADER_ENTITY_BUDGET_H

#include <libxml/tree.h>

#include <cstdint>
#include <unordered_map>

constexpr uint64_t kEntityFactor = 4;
constexpr uint64_t kEntitySlack = 64 * 1024;

class EntityBudget {
 public:
  explicit EntityBudget(uint64_t fileSize)
      : limit_(kEntityFactor * fileSize + kEntitySlack) {}

  // Adds the references in the attributes of element; false once the
  // total is over the bound.
  bool chargeAttributes(const xmlNode *element);

  // Adds the references below node (its own attributes excepted: they
  // are charged when the element starts); false once over the bound.
  bool chargeContent(const xmlNode *node);

  uint64_t limit() const { return limit_; }

 private:
  void chargeList(const xmlNode *first, int depth);
  void chargeReference(const xmlNode *reference);
  // The bytes that the entity stands for, at most limit_ + 1.
  uint64_t expandedLength(const xmlDoc *doc, const xmlEntity *entity, int depth);
  bool over() const { return used_ > limit_; }

  const uint64_t limit_;
  uint64_t used_ = 0;
  std::unordered_map<const xmlEntity *, uint64_t> lengths_;
};

#endif  // DRAVI_LOADER_ENTITY_BUDGET_H
