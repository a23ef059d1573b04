// feature_types.cpp -- the tables of feature types, symbol values and term
// operator words.
#include "drl/feature_types.h"

#include <cstring>

namespace {

// A row's position is its only link to its type number: "lt" is type 17 because it is the
// eighteenth row. Inserting or moving a row renumbers the types behind it, and stored lists hold
// those numbers.
struct FeatureTypeEntry {
  const char *name;
  int kind;
};

// Indexed by feature type.
const FeatureTypeEntry kFeatureTypes[kMaxFeatureType + 1] = {
    {"lx", kKindString},  {"rd", kKindString},  {"hy", kKindString},
    {"ut", kKindString},  {"rl", kKindString},  {"mc", kKindString},
    {"df", kKindString},  {"cf", kKindString},  {"ef", kKindString},
    {"of", kKindString},  {"ch", kKindString},  {"qu", kKindString},
    {"lp", kKindString},  {"rp", kKindString},  {"cs", kKindString},
    {"ud", kKindString},  {"ne", kKindString},  {"lt", kKindInteger},
    {"rt", kKindInteger}, {"sc", kKindInteger}, {"aj", kKindSymbol},
    {"mg", kKindSymbol},  {"os", kKindInteger}, {"le", kKindInteger},
    {"no", kKindNone},    {"tr", kKindNone},    {"fl", kKindNone},
    {"tp", kKindString},  {"sl", kKindSymbol},  {"cp", kKindString},
    {"ad", kKindString},  {"ea", kKindString},  {"co", kKindString},
    {"nc", kKindString},  {"rs", kKindString},  {"rr", kKindString},
    {"er", kKindString},  {"vv", kKindString},  {"av", kKindNone},
    {"tv", kKindNone},    {"tc", kKindNone},    {"yy", kKindNone},
    {"zz", kKindString},
};

// Indexed by symbol value.
const char *const kSymbolValueNames[kMaxSymbolValue + 1] = {
    "dummy",     "yes",       "no",       "left",          "right",
    "complement", "adjunct",  "conjunct", "prejunct",      "postjunct",
    "select",    "quote",     "multiple", "discontinuous", "elliptic",
    "orphan",    "remove",    "nucleus",  "special1",
};

}  // namespace

// The type is unsigned, so one upper bound guards the table. 43 lies just past the last row and is
// answered without an index.
const char *featureTypeName(uint32_t type) {
  if (type <= kMaxFeatureType) return kFeatureTypes[type].name;
  if (type == kUndeclaredType) return "--";
  return nullptr;
}

// Compares row by row, exactly and with case: "tp" stops at row 27, while "--" matches no row and
// so gives 43 again.
uint32_t featureTypeByName(const char *name) {
  if (name == nullptr) return kUndeclaredType;
  for (uint32_t type = 0; type <= kMaxFeatureType; type++) {
    if (strcmp(kFeatureTypes[type].name, name) == 0) return type;
  }
  return kUndeclaredType;
}

// The undeclared type 43 has a name but no row here, so its kind is kKindUnknown.
int featureTypeKind(uint32_t type) {
  if (type > kMaxFeatureType) return kKindUnknown;
  return kFeatureTypes[type].kind;
}

const char *symbolValueName(intptr_t index) {
  // The index is signed, so a negative one must be turned away as well before it reaches the
  // table.
  if (index < 0 || index > kMaxSymbolValue) return nullptr;
  return kSymbolValueNames[index];
}

const char *termTypeWord(int32_t type) {
  switch (type) {
    case kTermCon:
      return "CON ";
    case kTermAut:
      return "AUT ";
    case kTermNil:
      return "NIL ";
    // Ordinary and group terms land here; the empty string lets a caller append the result without
    // a null test.
    default:
      return "";
  }
}
