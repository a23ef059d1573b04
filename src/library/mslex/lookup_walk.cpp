// lookup_walk.cpp -- the walk through the character trees of the start
// sections and of the sections they continue in (see lookup_internal.h).
#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/debug.h"
#include "base/trace.h"
#include "dravidb/database.h"
#include "drl/drl_writer.h"
#include "drl/term.h"
#include "mslex/info_cache.h"
#include "mslex/lexicon_store.h"
#include "mslex/lookup_internal.h"
#include "mslex/segment_cache.h"
#include "mslex/segment_info.h"
#include "mslex/utf_case.h"

namespace {

enum VisitKind : int16_t { kVisitStart = 0, kVisitContin = 1, kVisitReentry = 2 };

// The working state of one scan.
struct LookupState {
  DraviHandle handle;
  std::vector<LookupResult> *results;
  std::vector<SectionVisit> &stack;  // the source's, empty at the start
  LookupSource *source;
  int depth = 0;  // nesting of walk calls
};

void visitSection(LookupState &st, const char *section, int32_t pos, const Term *features);

// Pushes a visit.  A continuation inherits the start of the segment from
// the visit below; the others start a segment at their own position.  A
// section entered again at the same position while it is still being
// walked there (through empty segments) would repeat itself without end:
// such a visit is refused.
bool pushVisit(LookupState &st, int16_t kind, int32_t pos, const char *section) {
  if (kind != kVisitStart) {
    for (const SectionVisit &v : st.stack) {
      if (v.section == section && v.position == pos) {
        traceWrite("$$$ section '%s' entered again at %d\n", section, pos);
        return false;
      }
    }
  }
  int32_t start = pos;
  if (kind == kVisitContin && !st.stack.empty()) start = st.stack.back().start;
  st.stack.push_back(SectionVisit{kind, pos, start, section});
  return true;
}

void popVisit(LookupState &st) {
  if (!st.stack.empty()) st.stack.pop_back();
}

void traceTerm(const Term *term) {
  if (!traceOn) return;
  std::string text = term != nullptr ? drlCompactText(term) : std::string();
  traceWrite("    %s\n", text.c_str());
}

// The code unit at index i of the input.
uint16_t charAt(const LookupSource &src, int32_t i) {
  if (i < 0 || i >= src.inpEnd) return 0;
  return Utf_decodeChar(reinterpret_cast<const unsigned char *>(src.text()) + i,
                        src.inpEnd - i, nullptr);
}

// A complete segment of one entry ends at pos - 1: appends its reading
// (unless the case features of its first letter clash) and follows the
// entry's reentry section (if any).  Takes over unified.
void appendReading(LookupState &st, const char *reentry, int32_t pos, Term *unified) {
  const SectionVisit top = st.stack.back();
  int32_t start = top.start;
  int32_t end = pos - 1;
  if (end < start) {
    // A segment of zero length where a segment starts covers nothing; as
    // a reading it would end before it starts and the cut could never
    // move past it.
    traceWrite("$$$ empty segment at %d in section '%s' gives no reading\n", pos, top.section);
    Lst_freeList(unified);
    return;
  }
  DraviHandle handle = st.handle;
  const Term *caseTerm =
      Uni_isUpper(charAt(*st.source, start)) ? handle->upperCaseTerm : handle->lowerCaseTerm;
  Term *term = unified;
  if (caseTerm != nullptr && unified != nullptr && caseTerm->son == nullptr &&
      caseTerm->brother == nullptr) {
    if (!Lst_mergeInto(caseTerm, unified)) {
      Lst_freeList(unified);
      traceWrite("$$$ incompatible case features\n");
      return;
    }
  } else if (caseTerm != nullptr) {
    term = Lst_mergeTerms(caseTerm, unified);
    bool clash = term == nullptr && unified != nullptr;
    Lst_freeList(unified);
    if (clash) {
      traceWrite("$$$ incompatible case features\n");
      return;
    }
  }
  LookupResult result;
  result.start = start;
  result.end = end;
  result.drl = term;
  result.valid = top.kind == kVisitReentry ? kValidCompound : kValidComplete;
  result.utterance = 0;
  st.results->push_back(result);
  size_t index = st.results->size() - 1;

  if (reentry != nullptr) {
    (*st.results)[index].valid = kValidCompound;
    size_t before = st.results->size();
    if (pushVisit(st, kVisitReentry, pos, reentry)) visitSection(st, reentry, pos, nullptr);
    // The results may have moved: reach the reading by its index.
    if (st.results->size() == before) (*st.results)[index].valid = kValidRejected;
  }
}

// One entry of a segment whose text ends at pos - 1.
void followEntry(LookupState &st, const Term *drl, const char *contin, const char *reentry,
                 int32_t pos, const Term *features) {
  if (features == nullptr && contin != nullptr) {
    // Nothing to unify yet: the continuation reads the entry's own term,
    // which the shared block keeps alive, instead of a copy of it.
    if (pushVisit(st, kVisitContin, pos, contin)) visitSection(st, contin, pos, drl);
    return;
  }
  Term *unified = Lst_mergeTerms(features, drl);
  if (unified == nullptr && features != nullptr) {
    traceWrite("$$$ incompatible features:\n");
    traceTerm(features);
    traceTerm(drl);
    return;
  }
  if (contin != nullptr) {
    if (pushVisit(st, kVisitContin, pos, contin)) visitSection(st, contin, pos, unified);
    Lst_freeList(unified);
  } else {
    appendReading(st, reentry, pos, unified);
  }
}

// A terminal node: the text matched so far is a complete segment string
// ending at pos - 1.  A segment with one entry is followed from the copy
// in the terminal's slot, without reaching into its information.
void terminal(LookupState &st, TerminalSlot *slot, int32_t pos, const Term *features) {
  const SegmentInfo *info = ms_terminalInfo(st.handle, slot);
  if (info == nullptr) {
    if (!st.source->failed) ms_reportSegmentInfoFault(st.handle, slot->offset);
    st.source->failed = true;
    return;
  }
  if (slot->entryCount == 1) {
    followEntry(st, slot->drl, slot->contin, slot->reentry, pos, features);
    return;
  }
  for (const SegmentInfoEntry &entry : info->entries)
    followEntry(st, entry.drl.get(), entry.contin, entry.reentry, pos, features);
}

// Walks the level of the tree that starts at node index `first` (its count
// word as the parent node has it) at pos, and below it as far as the input
// matches.  The nodes are visited in their order; searching a sorted level
// by halves, or the root level by lower case letters, visits the same
// nodes in the same order as going through the whole level would.
void walk(LookupState &st, SectionTree *tree, uint32_t first, uint32_t countWord, int32_t pos,
          const Term *features) {
  LookupSource &src = *st.source;
  if (pos < 0 || pos > src.inpEnd) return;
  if (st.depth >= kMaxWalkDepth) {
    traceWrite("$$$ walk deeper than %d levels given up at %d\n", kMaxWalkDepth, pos);
    return;
  }
  st.depth++;
  if (src.input[pos] == '\0') ms_readChar(&src);
  int used = 0;
  uint16_t uc = Utf_decodeChar(reinterpret_cast<const unsigned char *>(src.text()) + pos,
                               src.inpEnd - pos, &used);
  // The first character of a segment matches without regard to case.
  const bool firstChar = pos == st.stack.back().start;
  const uint16_t lower = firstChar ? Uni_toLower(uc) : uc;
  const TreeNode *nodes = tree->nodes.data();
  const uint32_t count = countWord & kLevelCountMask;
  const uint32_t end = first + count;
  if ((countWord & kSortedLevel) == 0 || (firstChar && first != 0)) {
    for (uint32_t i = first; i < end; i++) {
      const TreeNode &n = nodes[i];
      if (n.character == 0) {
        terminal(st, &tree->terminals[n.link], pos, features);
      } else if (used > 0) {
        bool match = n.character == uc || (firstChar && n.lower == lower);
        if (match) walk(st, tree, n.link, n.count, pos + used, features);
      }
    }
    st.depth--;
    return;
  }
  // A sorted level: its terminal, if any, comes first.  The node that
  // matches is searched before the terminal is followed, so that the level
  // below it can be on its way from memory meanwhile.
  uint32_t from = first;
  const bool hasTerminal = count > 0 && nodes[first].character == 0;
  if (hasTerminal) from++;
  const TreeNode *hit = nullptr;
  if (used > 0 && !firstChar) {
    hit = std::lower_bound(nodes + from, nodes + end, uc,
                           [](const TreeNode &n, uint16_t c) { return n.character < c; });
    if (hit == nodes + end || hit->character != uc) {
      hit = nullptr;
    } else if ((hit->count & kLevelCountMask) > 0) {
      __builtin_prefetch(nodes + hit->link);
    }
  }
  if (hasTerminal) terminal(st, &tree->terminals[nodes[first].link], pos, features);
  if (hit != nullptr) {
    walk(st, tree, hit->link, hit->count, pos + used, features);
  } else if (used > 0 && firstChar) {
    // The root level: every node whose lower case letter is the input's
    // (the node of the input's own character among them), in order.
    const std::vector<LowerIndexEntry> &byLower = tree->rootByLower;
    auto at = std::lower_bound(byLower.begin(), byLower.end(), lower,
                               [](const LowerIndexEntry &e, uint16_t c) { return e.lower < c; });
    for (; at != byLower.end() && at->lower == lower; ++at) {
      const TreeNode &n = nodes[at->node];
      walk(st, tree, n.link, n.count, pos + used, features);
    }
  }
  st.depth--;
}

void visitSection(LookupState &st, const char *section, int32_t pos, const Term *features) {
  bool indexFault = false;
  SectionTree *tree = ms_getSection(st.handle, section, &indexFault);
  if (indexFault) st.source->failed = true;
  if (tree == nullptr) {
    debugMessage(st.handle, kModMorphosyntax, kLevelError, "Cannot load section '%s'", section);
    traceWrite("$$$ Cannot load section '%s'\n", section);
    // The visit ends here like every other, so that the visits below it
    // are on top again for the readings that follow.
    popVisit(st);
    return;
  }
  if (tree->rootCount == 0) traceWrite("$$$ root pointer=NULL");
  walk(st, tree, 0, tree->rootCount, pos, features);
  popVisit(st);
  ms_releaseTree(tree);
}

}  // namespace

void ms_scanAt(DraviHandle handle, LookupSource *source, int32_t pos,
               std::vector<LookupResult> *results) {
  if (!source->startSectionsRead) {
    source->startSectionsRead = true;
    const char **sections = ms_getStartSections(handle);
    if (sections == nullptr) {
      setErrorMessage(handle, "Can't read the start sections from index file '%s.idx'",
                      handle->db->stem.c_str());
      source->failed = true;
      return;
    }
    for (const char **s = sections; s != nullptr && *s != nullptr; s++)
      source->startSections.push_back(*s);
    free(sections);
  }
  if (source->startSections.empty()) {
    debugMessage(handle, kModMorphosyntax, kLevelError, "No root section found");
    traceWrite("$$$ no root section found\n");
    return;
  }
  source->visits.clear();
  LookupState st{handle, results, source->visits, source};
  for (const char *section : source->startSections) {
    if (pushVisit(st, kVisitStart, pos, section)) visitSection(st, section, pos, nullptr);
  }
}
