// features.h -- feature declarations in the index.
//
// Every feature a DRL term may carry is declared with a feature type 0 to
// 42 (drl/feature_types.h); a feature may also declare values, each with a
// value kind: 0 for an ordinary value, 1 to 18 for a value the grammar binds
// to one of the symbol kinds ("yes", "no", "left", ...).  The declarations
// are type-5 keys (dravidb/keys.h).
//
// From the declarations the handle gets its shortcuts: the names of the
// features of the special types, the values of the "mc" feature, the upper-
// and lower-case representation terms built from the "cs" feature, and the
// table of fixed values (fixedValues[k] names the value bound to kind k).
#ifndef DRAVI_TREEBASE_FEATURES_H
#define DRAVI_TREEBASE_FEATURES_H

#include <cstdint>

#include "base/handle.h"

// The answer for a name that is not declared.
constexpr int kUndeclaredFeature = 43;  // same as kUndeclaredType

// Declares name with type (replacing a declaration of another type).
// Returns 1 when declared (or already so), else 0.
int dbfs_setFeatureType(DraviHandle handle, const char *name, int type);

// The declared type of name, or 43.  The name gets a symbol number.
int dbfs_getFeatureType(DraviHandle handle, const char *name);

// Declares a value of a feature with a kind.  An existing pair keeps its
// kind, which is returned.  Otherwise returns the number of values the
// feature had before, or -1 when the declaration fails.
int dbfs_addValue(DraviHandle handle, const char *feature, const char *value,
                  int kind);

// The kind of a declared value; 0 when the feature declares no values at
// all; -1 when it declares values and this is not one of them.
int dbfs_checkValue(DraviHandle handle, const char *feature, const char *value);

// Null-terminated array of the declared feature names in index order, one
// malloc'd block (the names stay the database's); null when there are
// none or the index cannot be read.  *failed (when given) tells the two
// apart: true when the index or memory failed.
const char **dbfs_getFeatureList(DraviHandle handle, bool *failed = nullptr);

// Null-terminated array of the declared values of a feature in index
// order; the terminator alone when there are none; null when the index
// cannot be read.  One malloc'd block.
const char **dbfs_getValues(DraviHandle handle, const char *feature);

// Fills the special feature names, the "mc" values and the case
// representation terms from the declarations.  Changes nothing when no
// feature is declared.
void dbfs_initFeatures(DraviHandle handle);

// Builds the upper- and lower-case representation terms from the first and
// second declared value of the case feature (none without them).
void dbfs_setCaseTerms(DraviHandle handle, const char *caseFeature);

// Builds the handle's fixedValues table; null when no value is bound to a
// kind.
void dbfs_getFixedValues(DraviHandle handle);

// The handle member that holds the name of the feature of a special type
// (lx, rl, mc, ch, lt, rt, tp, tc, yy), or null for other types.
const char **dbfs_shortcutMember(DraviHandle handle, int type);

// Drops every shortcut above (they point into the database's strings).
void dbfs_clearShortcuts(DraviHandle handle);

#endif  // DRAVI_TREEBASE_FEATURES_H
