// features.cpp -- feature and value declarations and the handle shortcuts
// built from them (see features.h).
#include "treebase/features.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/trace.h"
#include "btree/btree.h"
#include "dravidb/database.h"
#include "dravidb/key_walk.h"
#include "dravidb/keys.h"
#include "dravidb/symbols.h"
#include "drl/drl_writer.h"
#include "drl/term.h"

namespace {

// Byte length of the sub-range prefixes: type and sub-type, and for value
// declarations also the feature's number.
constexpr int kFeatureRangePrefix = 2;
// Two type bytes plus the four bytes of the feature's number, so the value's number starts at byte
// 6, where the walks below read it.
constexpr int kValueRangePrefix = 6;

// The value numbers declared for a feature number, in index order; false
// when the index cannot be read.
bool declaredValues(Database *db, int32_t featureSym, std::vector<int32_t> *values,
                    std::vector<int32_t> *kinds = nullptr) {
  WalkResult r = walkKeys(db->tree, keys::featureValue(featureSym, 0), kValueRangePrefix,
                          [&](const uint8_t *key, int length, int32_t item) {
                            int32_t value = 0;
                            if (keyInt32(key, length, 6, &value)) {
                              values->push_back(value);
                              if (kinds != nullptr) kinds->push_back(item);
                            }
                            return true;
                          });
  return r == WalkResult::kDone;
}

// A one-term list whose term carries the case feature with one value.
Term *caseTerm(const char *caseFeature, const char *value) {
  Term *term = Lst_newTerm(kTermOrdinary);
  Feature *feature = Lst_newFeature(kTypeCs, caseFeature);
  // The feature joins the term only after this test, so on failure the two are still separate and
  // each needs its own release.
  if (term == nullptr || feature == nullptr || !Lst_addValue(feature, stringWord(value))) {
    Lst_freeList(term);
    Lst_freeFeatures(feature);
    return nullptr;
  }
  Lst_appendFeature(term, feature);
  return term;
}

void logCaseTerm(const char *which, const Term *term) {
  if (!traceOn || term == nullptr) return;
  std::string text = drlCompactText(term);
  traceWrite("    %s case representation %s\n", which, text.c_str());
}

}  // namespace

int dbfs_setFeatureType(DraviHandle handle, const char *name, int type) {
  Database *db = handle->db;
  if (db == nullptr) return 0;
  int32_t sym = sdb_symbolNumber(handle, name);
  if (sym <= 0) return 0;
  IndexKey key = keys::feature(sym);
  int32_t item = 0;
  // The type is the item stored under the feature's key. An equal type needs no write; a different
  // one has its old entry removed before the new one goes in.
  if (cbfind(db->tree, key.data(), key.length(), &item) == CB_FOUND) {
    if (item == type) return 1;
    cbdelete(db->tree, key.data(), key.length(), item);
  }
  return cbinsert(db->tree, key.data(), key.length(), type, 0) == 1 ? 1 : 0;
}

int dbfs_getFeatureType(DraviHandle handle, const char *name) {
  Database *db = handle->db;
  if (db == nullptr) {
    traceWrite("$$$ no database associated\n");
    return kUndeclaredFeature;
  }
  int32_t sym = sdb_symbolNumber(handle, name);
  if (sym <= 0) return kUndeclaredFeature;
  IndexKey key = keys::feature(sym);
  int32_t item = 0;
  if (cbfind(db->tree, key.data(), key.length(), &item) != CB_FOUND) return kUndeclaredFeature;
  return item;
}

// A value already declared keeps its kind, which is returned. For a new value the result is the
// number of values the feature had before it: the first gives 0, the third gives 2. A missing
// database, an unusable symbol number or a failed insertion gives -1.
int dbfs_addValue(DraviHandle handle, const char *feature, const char *value, int kind) {
  Database *db = handle->db;
  if (db == nullptr) return -1;
  int32_t featureSym = sdb_symbolNumber(handle, feature);
  int32_t valueSym = sdb_symbolNumber(handle, value);
  if (featureSym <= 0 || valueSym <= 0) return -1;
  IndexKey key = keys::featureValue(featureSym, valueSym);
  int32_t item = 0;
  if (cbfind(db->tree, key.data(), key.length(), &item) == CB_FOUND) return item;
  std::vector<int32_t> values;
  declaredValues(db, featureSym, &values);
  if (cbinsert(db->tree, key.data(), key.length(), kind, 0) != 1) return -1;
  return static_cast<int>(values.size());
}

// A declared value gives its kind. An undeclared one gives -1 when the feature has other values,
// but 0 when it has none or they cannot be read. A value declared with kind 0 also gives 0.
int dbfs_checkValue(DraviHandle handle, const char *feature, const char *value) {
  Database *db = handle->db;
  if (db == nullptr) return 0;
  int32_t featureSym = sdb_symbolNumber(handle, feature);
  int32_t valueSym = sdb_symbolNumber(handle, value);
  if (featureSym <= 0 || valueSym <= 0) return 0;
  IndexKey key = keys::featureValue(featureSym, valueSym);
  int32_t item = 0;
  if (cbfind(db->tree, key.data(), key.length(), &item) == CB_FOUND) return item;
  std::vector<int32_t> values;
  if (!declaredValues(db, featureSym, &values)) return 0;
  return values.empty() ? 0 : -1;
}

const char **dbfs_getFeatureList(DraviHandle handle, bool *failed) {
  // The local stands in for an omitted argument, so the writes below need no test. Failure is
  // assumed until the walk completes: null with failed false means that no features are declared.
  bool ignored = false;
  if (failed == nullptr) failed = &ignored;
  *failed = true;
  Database *db = handle->db;
  if (db == nullptr) return nullptr;
  std::vector<int32_t> numbers;
  WalkResult r = walkKeys(db->tree, keys::feature(0), kFeatureRangePrefix,
                          [&](const uint8_t *key, int length, int32_t) {
                            int32_t sym = 0;
                            if (keyInt32(key, length, 2, &sym)) numbers.push_back(sym);
                            return true;
                          });
  if (r != WalkResult::kDone) return nullptr;
  *failed = false;
  if (numbers.empty()) return nullptr;
  const char **names = sdb_nameArray(handle, numbers);
  *failed = names == nullptr;
  return names;
}

const char **dbfs_getValues(DraviHandle handle, const char *feature) {
  Database *db = handle->db;
  if (db == nullptr) return nullptr;
  int32_t featureSym = sdb_symbolNumber(handle, feature);
  if (featureSym <= 0) return nullptr;
  std::vector<int32_t> values;
  if (!declaredValues(db, featureSym, &values)) return nullptr;
  return sdb_nameArray(handle, values);
}

// Gives the member's address so that a caller can set it. The case feature (kTypeCs) has no member
// here; dbfs_initFeatures passes it to dbfs_setCaseTerms instead.
const char **dbfs_shortcutMember(DraviHandle handle, int type) {
  switch (type) {
    case kTypeLx: return &handle->lxFeature;
    case kTypeRl: return &handle->rlFeature;
    case kTypeMc: return &handle->mcFeature;
    case kTypeCh: return &handle->chFeature;
    case kTypeLt: return &handle->ltFeature;
    case kTypeRt: return &handle->rtFeature;
    case kTypeTp: return &handle->tpFeature;
    case kTypeTc: return &handle->tcFeature;
    case kTypeYy: return &handle->yyFeature;
    default: return nullptr;
  }
}

// The feature names are only dropped, since they are not owned here, while the two arrays and the
// two terms are released. Each pointer is nulled, so a repeated call frees nothing twice.
void dbfs_clearShortcuts(DraviHandle handle) {
  handle->mcFeature = handle->lxFeature = handle->tpFeature = nullptr;
  handle->chFeature = handle->ltFeature = handle->rtFeature = nullptr;
  handle->rlFeature = handle->tcFeature = handle->yyFeature = nullptr;
  free(handle->mcValues);
  handle->mcValues = nullptr;
  Lst_freeList(handle->upperCaseTerm);
  Lst_freeList(handle->lowerCaseTerm);
  handle->upperCaseTerm = handle->lowerCaseTerm = nullptr;
  free(handle->fixedValues);
  handle->fixedValues = nullptr;
}

// The old terms go first, so a null feature or one without values leaves both members null.
void dbfs_setCaseTerms(DraviHandle handle, const char *caseFeature) {
  Lst_freeList(handle->upperCaseTerm);
  Lst_freeList(handle->lowerCaseTerm);
  handle->upperCaseTerm = handle->lowerCaseTerm = nullptr;
  const char **caseValues = caseFeature != nullptr ? dbfs_getValues(handle, caseFeature) : nullptr;
  if (caseValues == nullptr) return;
  // Upper case is the value named first: the one with the lower symbol
  // number.  Index order follows the little-endian bytes of the numbers,
  // which is not their numeric order once they pass 255.
  size_t n = 0;
  while (caseValues[n] != nullptr) n++;
  // For example, symbols 255 and 256 are stored as FF 00 00 00 and 00 01 00 00, so the index
  // yields 256 first; sorting puts 255 back in front as upper case.
  std::stable_sort(caseValues, caseValues + n, [&](const char *a, const char *b) {
    return sdb_findSymbol(handle, a) < sdb_findSymbol(handle, b);
  });
  // A single value gives only the upper-case term, and values after the second are ignored.
  if (caseValues[0] != nullptr) {
    handle->upperCaseTerm = caseTerm(caseFeature, caseValues[0]);
    logCaseTerm("upper", handle->upperCaseTerm);
    if (caseValues[1] != nullptr) {
      handle->lowerCaseTerm = caseTerm(caseFeature, caseValues[1]);
      logCaseTerm("lower", handle->lowerCaseTerm);
    }
  }
  free(caseValues);
}

// Only members whose type occurs in the list are written; the others keep their value, and an
// empty or failed list returns before anything changes. If two features share a type, the later
// one in the list wins.
void dbfs_initFeatures(DraviHandle handle) {
  traceWrite("*** dbfs_initFeatures()\n");
  const char **names = dbfs_getFeatureList(handle);
  if (names == nullptr) return;
  const char *caseFeature = nullptr;
  for (const char **p = names; *p != nullptr; p++) {
    int type = dbfs_getFeatureType(handle, *p);
    if (type == kTypeCs) caseFeature = *p;
    const char **member = dbfs_shortcutMember(handle, type);
    if (member != nullptr) {
      *member = *p;
      traceWrite("    %s\n", *p);
    }
  }
  // Frees the array alone: the names themselves are still in use through the handle's members and
  // caseFeature.
  free(names);

  free(handle->mcValues);
  handle->mcValues = handle->mcFeature != nullptr ? dbfs_getValues(handle, handle->mcFeature)
                                                  : nullptr;

  dbfs_setCaseTerms(handle, caseFeature);
}

void dbfs_getFixedValues(DraviHandle handle) {
  traceWrite("*** dbfs_getFixedValues\n");
  Database *db = handle->db;
  free(handle->fixedValues);
  handle->fixedValues = nullptr;
  if (db == nullptr) return;
  int32_t slots[kFixedValueSlots] = {};
  bool any = false;
  // The two-byte prefix takes in the values of all features, so the table is filled by kind across
  // features.
  WalkResult r = walkKeys(db->tree, keys::featureValue(0, 0), kFeatureRangePrefix,
                          [&](const uint8_t *key, int length, int32_t kind) {
                            int32_t value = 0;
                            // Kinds 1 to kFixedValueSlots - 2 are taken, which keeps the first and
                            // last slots empty. When several values share a kind, the last one
                            // walked stays.
                            if (kind > 0 && kind < kFixedValueSlots - 1 &&
                                keyInt32(key, length, 6, &value)) {
                              slots[kind] = value;
                              any = true;
                            }
                            return true;
                          });
  // The old table is already gone, so each return from here on leaves fixedValues null.
  if (r == WalkResult::kFindFailed) {
    traceWrite("$$$ no feature values found\n");
    return;
  }
  if (r == WalkResult::kKeyUnreadable) {
    traceWrite("$$$  key not retrieved\n");
    return;
  }
  if (!any) {
    traceWrite("    no fixed values found\n");
    return;
  }
  // calloc leaves slot 0 and the last slot null. A kind without a value is null too, so a null
  // entry does not mark the end of the table.
  const char **table =
      static_cast<const char **>(calloc(kFixedValueSlots, sizeof(const char *)));
  if (table == nullptr) return;
  for (int k = 1; k < kFixedValueSlots - 1; k++) {
    table[k] = slots[k] != 0 ? sdb_symbolName(handle, slots[k]) : nullptr;
    traceWrite("    %s\n", table[k] != nullptr ? table[k] : "(null)");
  }
  handle->fixedValues = table;
}
