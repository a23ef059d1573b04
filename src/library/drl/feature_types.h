// feature_types.h -- the fixed tables of the term model.
//
// Contract: the one place that names the feature types 0 to 42 with their
// two-letter names and value kinds, the operator flags of a feature, the
// term types and the names of the symbol values 0 to 18.  Every other
// module asks these functions instead of keeping its own copy.
//
// The value kind of a type tells how the feature's value words are read:
//   string  -- each word holds a pointer to an interned string;
//   integer -- each word holds a signed 32-bit number;
//   symbol  -- each word holds a symbol value index 1 to 18 (0 "dummy");
//   none    -- the feature carries no values.
// Types 17 ("lt") and 18 ("rt") are integer features when they carry
// values and kind none when they carry none; Lst_valueKind (term.h) looks
// at the feature to decide, featureTypeKind reports them as integer.
#ifndef DRAVI_DRL_FEATURE_TYPES_H
#define DRAVI_DRL_FEATURE_TYPES_H

#include <cstdint>

// Value kinds.  0 is the answer for a type outside the table.
enum ValueKind {
  kKindUnknown = 0,
  kKindString = 1,
  kKindInteger = 2,
  kKindSymbol = 3,
  kKindNone = 4
};

// Term types.
enum TermType {
  kTermOrdinary = 0,
  kTermCon = 1,  // "CON"
  kTermAut = 2,  // "AUT"
  kTermNil = 3,  // "NIL": as a replacement it deletes the replaced term
  kTermGroup = 4  // made without parentheses of its own in compact text
};

// Highest term type; types run from 0 to this.
constexpr int32_t kMaxTermType = kTermGroup;

// Operator flags of a feature, written in this order as "C", "A", "N".
enum FeatureFlag : uint32_t {
  kFlagC = 1,
  kFlagA = 2,
  kFlagN = 4
};

// Feature types that other modules single out.
enum FeatureTypeCode : uint32_t {
  kTypeLx = 0,
  kTypeRd = 1,
  kTypeRl = 4,
  kTypeMc = 5,
  kTypeCh = 10,
  kTypeQu = 11,
  kTypeCs = 14,
  kTypeLt = 17,
  kTypeRt = 18,
  kTypeTp = 27,
  kTypeValueVariable = 37,    // "vv": a string value that begins with '*'
  kTypeFeatureVariable = 38,  // "av": a feature name that begins with '*'
  kTypeTermVariable = 39,     // "tv": a lone variable on a leaf term
  kTypeTc = 40,
  kTypeYy = 41,
  kTypeZz = 42
};

// Highest type of the table; the declarations answer kUndeclaredType
// ("--") for a name they do not know.
constexpr uint32_t kMaxFeatureType = 42;
constexpr uint32_t kUndeclaredType = 43;

// Highest symbol value index (18 "special1").
constexpr int kMaxSymbolValue = 18;

// The two-letter name of a type, "--" for 43, null above.
const char *featureTypeName(uint32_t type);

// The type of a two-letter name, or kUndeclaredType when it is none.
uint32_t featureTypeByName(const char *name);

// The value kind of a type by the table (17 and 18 count as integer),
// kKindUnknown above 42.  Writes nothing.
int featureTypeKind(uint32_t type);

// The name of a symbol value index 0 to 18 ("dummy", "yes", ...), or null
// for an index outside that range.
const char *symbolValueName(intptr_t index);

// The operator word of a term type with its trailing blank ("CON ", "AUT ",
// "NIL "), or "" for every other type.
const char *termTypeWord(int32_t type);

#endif  // DRAVI_DRL_FEATURE_TYPES_H
