// paradigms.cpp -- paradigms and forms of the lexicon.
//
//   <paradigm id="noun" root="yes" generate="no">
//     <form><char>house</char><drl>(house[N])</drl><contin paradigm="plural"/></form>
//   </paradigm>
//
// A paradigm is a section of the lexicon; each form is a segment of it with
// one or more entries.  After the form's char element, each drl (or list)
// element gives the current tree; each contin or reentry element closes an
// entry with the current tree and the section it names.  Without any
// contin or reentry the form has one entry per element after char, the
// first of which holds the tree read last.
#include <strings.h>

#include <cstring>

#include "base/trace.h"
#include "dravidb/symbols.h"
#include "drl/feature_types.h"
#include "loader/drl_reader.h"
#include "loader/element_table.h"
#include "loader/load_state.h"
#include "dravidb/database.h"
#include "mslex/lexicon_store.h"
#include "mslex/segment_info.h"

namespace {

// The lexeme a tree names: the first value of the last lx feature of its
// first term that has a value; null when there is none.
const char *lexemeOf(const Term *list) {
  const char *lexeme = nullptr;
  if (list == nullptr) return nullptr;
  for (const Feature *f = list->features; f != nullptr; f = f->next)
    if (f->type == kTypeLx && f->count > 0) lexeme = wordString(f->values[0]);
  return lexeme;
}

// The interned value of an attribute; null (with a message) when it cannot
// be stored.
const char *internedAttribute(const LoadState &state, xmlNode *node, const char *name,
                              bool *present) {
  std::string value = attribute(node, name, present);
  if (!*present) return nullptr;
  const char *interned = sdb_intern(state.handle, value.c_str());
  if (interned == nullptr) {
    loaderMessage(state, kLevelError, nodeLine(node), "%s", Dravi_ErrorMessage(state.handle));
    *present = false;
  }
  return interned;
}

// Closes the current entry with the current tree and a section.
void closeEntry(SegmentInfo *info, size_t *current, const Term *list, const char *contin,
                const char *reentry, size_t *count) {
  if (*current >= info->entries.size()) return;
  SegmentInfoEntry &entry = info->entries[*current];
  entry.drl.reset(Lst_copyList(list));
  entry.contin = contin;
  entry.reentry = reentry;
  *count = *current + 1;
  ++*current;
}

// Reports a store that failed (the index or the data file could not be
// written): the file loads on, but without this piece.
void notStored(const LoadState &state, xmlNode *node, const char *what, const char *text,
               const char *section) {
  loaderMessage(state, kLevelError, nodeLine(node), "%s '%s' of section '%s' not stored", what,
                text, section);
}

int processForm(LoadState &state, xmlNode *form, const char *section, int flags) {
  traceWrite("*** processForm - flags=%d\n", flags);
  xmlNode *charElement = firstElement(form);
  if (charElement == nullptr) {
    loaderMessage(state, kLevelError, nodeLine(form), "required 'char' element not found in 'form'");
    return 0;
  }
  if (strcmp(nodeName(charElement), "char") != 0) {
    loaderMessage(state, kLevelError, nodeLine(charElement),
                  "expected 'char' element but found '%s'", nodeName(charElement));
    return 0;
  }
  std::string text = content(charElement);
  if (text.size() > static_cast<size_t>(kMaxSegmentText)) {
    loaderMessage(state, kLevelError, nodeLine(charElement),
                  "segment text of %zu bytes is longer than %d bytes", text.size(),
                  static_cast<int>(kMaxSegmentText));
    return 0;
  }

  size_t n = 0;
  for (xmlNode *e = nextElement(charElement); e != nullptr; e = nextElement(e)) n++;
  SegmentInfoPtr info = ms_newSegmentInfo(n == 0 ? 1 : static_cast<int>(n));
  if (info == nullptr) return 0;
  info->flags = flags;
  if (n == 0) {
    if (ms_addSegmentInfo(state.handle, section, text.c_str(), info.get()) == 1) return 1;
    notStored(state, form, "form", text.c_str(), section);
    return 0;
  }

  size_t current = 0, count = n;
  TermTree currentList;
  const char *lexeme = nullptr;
  for (xmlNode *e = nextElement(charElement); e != nullptr; e = nextElement(e)) {
    int code = elementCode(nodeName(e));
    long line = nodeLine(e);
    if (code == kElUnknown) continue;
    if (code == kElDrl || code == kElList) {
      std::string drl = content(e);
      Term *list = drlRead(state.handle, drl.c_str(), state.fileName,
                           static_cast<int32_t>(line), kModLoader);
      currentList.reset(list);
      if (list != nullptr) {
        if (current < info->entries.size()) info->entries[current].drl.reset(Lst_copyList(list));
        if (const char *l = lexemeOf(list)) lexeme = l;
      }
    } else if (code == kElContin || code == kElReentry) {
      bool present = false;
      const char *target = internedAttribute(state, e, "paradigm", &present);
      if (!present) {
        loaderMessage(state, kLevelError, line, code == kElContin
                                                    ? "contin requires 'paradigm' attribute "
                                                    : "reentry requires 'paradigm' attribute ");
        continue;
      }
      closeEntry(info.get(), &current, currentList.get(), code == kElContin ? target : nullptr,
                 code == kElReentry ? target : nullptr, &count);
    } else {
      loaderMessage(state, kLevelError, line, "unexpected XML element ");
      traceWrite("$$$ %s:%ld unexpected XML element\n", state.fileName, line);
    }
  }
  info->entries.resize(count);

  if (ms_addSegmentInfo(state.handle, section, text.c_str(), info.get()) != 1) {
    notStored(state, form, "form", text.c_str(), section);
    return 0;
  }
  if (lexeme != nullptr && ms_addLexemeInfo(state.handle, text.c_str(), lexeme, info.get()) != 1) {
    notStored(state, form, "lexeme of form", text.c_str(), section);
    return 0;
  }
  return 1;
}

}  // namespace

void ld_processParadigm(LoadState &state, xmlNode *paradigm) {
  bool present = false;
  const char *id = internedAttribute(state, paradigm, "id", &present);
  long line = nodeLine(paradigm);
  if (!present) {
    loaderMessage(state, kLevelError, line, "required attribute 'id' not found in 'paradigm'");
    return;
  }
  std::string root = attribute(paradigm, "root");
  std::string generate = attribute(paradigm, "generate");
  loaderMessage(state, kLevelTrace, line, "dravidbg-Processing paradigm '%s'", id);
  if (strcasecmp(root.c_str(), "yes") == 0) {
    if (ms_addStartSection(state.handle, id) != 1)
      notStored(state, paradigm, "start section", id, id);
    traceWrite("4   paradigm id:%s\n", id);
  }
  int flags = strcasecmp(generate.c_str(), "no") == 0 ? 1 : 0;
  for (xmlNode *e = firstElement(paradigm); e != nullptr; e = nextElement(e)) {
    if (strcmp(nodeName(e), "form") != 0) {
      loaderMessage(state, kLevelError, nodeLine(e), "expected 'form' element but found '%s'",
                    nodeName(e));
      continue;
    }
    processForm(state, e, id, flags);
    // After a failed write the load stops (see ld_load): so do the forms.
    if (db_writeError(state.handle) != 0) break;
  }
  state.paradigms++;
}

void ld_processLooseForm(LoadState &state, xmlNode *form) {
  bool present = false;
  const char *section = internedAttribute(state, form, "paradigm", &present);
  if (!present) {
    loaderMessage(state, kLevelError, nodeLine(form),
                  "'paradigm' attribut is required for 'form' elements occurring outside of "
                  "paradigm elements");
    return;
  }
  processForm(state, form, section, 0);
}
