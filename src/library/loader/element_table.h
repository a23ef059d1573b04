// element_table.h -- the element names the resource loader knows.
//
// Each known element name has a fixed code.  Names are matched exactly,
// with case; names shorter than 2 or longer than 12 characters are never
// known.  The feature-type elements ("ad" ... "zz") are also the two-letter
// names of the feature types.
#ifndef DRAVI_LOADER_ELEMENT_TABLE_H
#define DRAVI_LOADER_ELEMENT_TABLE_H

enum ElementCode {
  kElUnknown = 0,
  kElAut = 3,
  kElCatdef = 8,
  kElChar = 11,
  kElCon = 14,
  kElContin = 15,
  kElDrl = 20,
  kElForm = 27,
  kElInstance = 30,
  kElList = 32,
  kElName = 40,
  kElNil = 43,
  kElParadigm = 47,
  kElPartition = 48,
  kElReentry = 51,
  kElReplace = 52,
  kElSubset = 62,
  kElSynframe = 63,
  kElTemplate = 64,
  kElUnrestricted = 69,
  kElVal = 72
};

// The code of an element name, or kElUnknown (0).
int elementCode(const char *name);

// The feature type an element declares, or -1 when it is no feature-type
// element.
int elementFeatureType(const char *name);

#endif  // DRAVI_LOADER_ELEMENT_TABLE_H
