// element_table.cpp -- the table of known element names.
#include "loader/element_table.h"

#include <cstring>

#include "drl/feature_types.h"

namespace {

// Turns an element name into its fixed code by binary search in a table sorted by name, and a
// two-letter name into its feature type. The feature-type lookup first needs the name to be in
// this table. Codes are stored with the names, not derived from position: "tc" has 74 yet stands
// between 63 and 64.
struct Element {
  const char *name;
  int code;
};

// Sorted by name, for binary search.
const Element kElements[] = {
    {"ad", 1},          {"aj", 2},          {"aut", 3},         {"av", 4},
    {"cardlform", 5},   {"cardlpat", 6},    {"cardlterm", 7},   {"catdef", 8},
    {"cf", 9},          {"ch", 10},         {"char", 11},       {"co", 12},
    {"complete", 13},   {"con", 14},        {"contin", 15},     {"cp", 16},
    {"cs", 17},         {"derivation", 18}, {"df", 19},         {"drl", 20},
    {"dug", 21},        {"ea", 22},         {"ef", 23},         {"er", 24},
    {"expand", 25},     {"fl", 26},         {"form", 27},       {"hy", 28},
    {"inflection", 29}, {"instance", 30},   {"le", 31},         {"list", 32},
    {"lp", 33},         {"lt", 34},         {"lx", 35},         {"mc", 36},
    {"mg", 37},         {"morphclass", 38}, {"morphunit", 39},  {"name", 40},
    {"nc", 41},         {"ne", 42},         {"nil", 43},        {"no", 44},
    {"of", 45},         {"os", 46},         {"paradigm", 47},   {"partition", 48},
    {"qu", 49},         {"rd", 50},         {"reentry", 51},    {"replace", 52},
    {"rl", 53},         {"rp", 54},         {"rr", 55},         {"rs", 56},
    {"rt", 57},         {"sc", 58},         {"sl", 59},         {"source", 60},
    {"stem", 61},       {"subset", 62},     {"synframe", 63},   {"tc", 74},
    {"template", 64},   {"term", 65},       {"tp", 66},         {"tr", 67},
    {"tv", 68},         {"unrestricted", 69}, {"ut", 71},       {"val", 72},
    {"vv", 73},         {"yy", 75},         {"zz", 76},
};

}  // namespace

int elementCode(const char *name) {
  if (name == nullptr) return kElUnknown;
  size_t length = strlen(name);
  // The bounds match the table's shortest names and its longest, "unrestricted" with 12
  // characters; a longer entry would never be found unless the upper bound grew.
  if (length < 2 || length > 12) return kElUnknown;
  // The search range includes low and excludes high. With 75 entries the first probe is index 37,
  // "morphclass", so "drl" continues in 0 to 36.
  size_t low = 0, high = sizeof kElements / sizeof kElements[0];
  while (low < high) {
    size_t mid = (low + high) / 2;
    int c = strcmp(name, kElements[mid].name);
    if (c == 0) return kElements[mid].code;
    if (c < 0)
      high = mid;
    else
      low = mid + 1;
  }
  return kElUnknown;
}

int elementFeatureType(const char *name) {
  // A null name already yields kElUnknown, so strlen never sees it.
  if (elementCode(name) == kElUnknown || strlen(name) != 2) return -1;
  uint32_t type = featureTypeByName(name);
  // Being a known two-letter element is not enough: a number above kMaxFeatureType also gives -1.
  return type <= kMaxFeatureType ? static_cast<int>(type) : -1;
}
