// catdef.cpp -- feature declarations from catdef elements.
//
//   <catdef><lx><name>lemma</name></lx></catdef>
//   <catdef><mc><name>cat</name><val>N</val><val kind="left">L</val></mc></catdef>
//
// Only the first element child of a catdef counts: a feature-type element
// whose first child is the feature's name, followed (for the types that
// take values) by its declared values.
#include <cstring>

#include "base/trace.h"
#include "dravidb/symbols.h"
#include "drl/feature_types.h"
#include "loader/element_table.h"
#include "loader/load_state.h"
#include "treebase/features.h"

namespace {

// The types whose element holds a name only.
bool takesNameOnly(int type) {
  switch (type) {
    case 17: case 18: case 24: case 25: case 26: case 40: case 41:
      return true;  // lt, rt, no, tr, fl, tc, yy
    default:
      return false;
  }
}

// The kind 1 to 18 of a kind name, or 0.
int kindOf(const std::string &name) {
  for (int k = 1; k <= kMaxSymbolValue; k++)
    if (name == symbolValueName(k)) return k;
  traceWrite("$$$ invalid value kind '%s'\n", name.c_str());
  return 0;
}

void declareValues(LoadState &state, xmlNode *nameElement, const char *feature) {
  for (xmlNode *e = nextElement(nameElement); e != nullptr; e = nextElement(e)) {
    int code = elementCode(nodeName(e));
    if (code == kElUnknown) {
      loaderMessage(state, kLevelError, nodeLine(e), "unknown element '%s'", nodeName(e));
      continue;
    }
    if (code == kElUnrestricted) continue;
    if (code != kElVal) {
      loaderMessage(state, kLevelError, nodeLine(e), "unexpected element '%s'", nodeName(e));
      continue;
    }
    bool hasKind = false;
    std::string kindName = attribute(e, "kind", &hasKind);
    int kind = hasKind ? kindOf(kindName) : 0;
    bool present = false;
    std::string value = content(e, &present);
    if (!present) {
      loaderMessage(state, kLevelError, nodeLine(e), "empty 'val' in element");
      continue;
    }
    if (value.empty()) {
      loaderMessage(state, kLevelError, nodeLine(e), "empty 'name' in element");
      continue;
    }
    const char *interned = sdb_intern(state.handle, value.c_str());
    if (interned != nullptr) dbfs_addValue(state.handle, feature, interned, kind);
  }
}

// Points the handle's shortcut for a special type at the declared name; a
// case feature gives the case representation terms.
void fillShortcut(DraviHandle handle, int type, const char *name) {
  if (type == kTypeCs) {
    dbfs_setCaseTerms(handle, name);
  } else if (const char **member = dbfs_shortcutMember(handle, type)) {
    *member = name;
  }
}

}  // namespace

void ld_processCatdef(LoadState &state, xmlNode *catdef) {
  xmlNode *typeElement = firstElement(catdef);
  if (typeElement == nullptr) {
    loaderMessage(state, kLevelError, nodeLine(catdef), "Missing feature type in element");
    return;
  }
  int type = elementFeatureType(nodeName(typeElement));
  if (type < 0) {
    loaderMessage(state, kLevelError, nodeLine(typeElement), "unknown element '%s'",
                  nodeName(typeElement));
    return;
  }
  xmlNode *nameElement = firstElement(typeElement);
  if (nameElement == nullptr) {
    loaderMessage(state, kLevelError, nodeLine(typeElement), "missing 'name' in element");
    return;
  }
  if (strcmp(nodeName(nameElement), "name") != 0) {
    loaderMessage(state, kLevelError, nodeLine(nameElement),
                  "expected 'name' element but found '%s'", nodeName(nameElement));
    if (takesNameOnly(type))
      traceWrite("$$$ missing name in %s line %ld\n", state.fileName, nodeLine(nameElement));
    return;
  }
  std::string name = content(nameElement);
  if (name.empty()) {
    loaderMessage(state, kLevelError, nodeLine(nameElement), "empty 'name' in element");
    return;
  }
  const char *feature = sdb_intern(state.handle, name.c_str());
  if (feature == nullptr) {
    loaderMessage(state, kLevelError, nodeLine(nameElement), "%s",
                  Dravi_ErrorMessage(state.handle));
    return;
  }
  dbfs_setFeatureType(state.handle, feature, type);
  if (!takesNameOnly(type)) declareValues(state, nameElement, feature);
  fillShortcut(state.handle, type, feature);
}
