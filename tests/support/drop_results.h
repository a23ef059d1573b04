// drop_results.h -- callbacks and readers that take whatever the library
// hands out, touch its texts and give it back: for tests and fuzz targets
// that only ask that every call returns.
#ifndef DRAVI_TESTS_DROP_RESULTS_H
#define DRAVI_TESTS_DROP_RESULTS_H

#include <cstddef>

#include "dravi/dravi.h"

// A NUL-terminated text read one byte at a time (a DraviReadProc).
struct TextInput {
  const char *bytes;
  size_t at;
};
inline int readTextInput(void *data) {
  TextInput *text = static_cast<TextInput *>(data);
  char c = text->bytes[text->at];
  if (c != '\0') text->at++;
  return static_cast<int>(static_cast<unsigned char>(c));
}

// A DraviResultProc: the text of every reading of the cut, then the cut.
inline int dropCut(void *, DraviObject cut) {
  for (int i = 0;; i++) {
    DraviObject list = Dravi_GetResult(cut, i);
    if (list == nullptr) break;
    Dravi_Free(Dravi_GetString(list));
    Dravi_FreeObject(list);
  }
  Dravi_FreeObject(cut);
  return 1;
}

// A DraviSegmentProc: the list text of every entry, then the segment.
inline int dropSegment(void *, DraviObject segment) {
  for (int i = 0;; i++) {
    DraviObject info = Dravi_GetSegmentInfo(segment, i);
    if (info == nullptr) break;
    DraviObject list = Dravi_GetList(info);
    if (list != nullptr) Dravi_Free(Dravi_GetString(list));
    Dravi_FreeObject(list);
    Dravi_FreeObject(info);
  }
  Dravi_FreeObject(segment);
  return 1;
}

// The text of every list of a vector, then the vector (null: nothing).
inline void dropVector(DraviObject vector) {
  for (int i = 0; vector != nullptr; i++) {
    DraviObject entry = Dravi_GetVectorEntry(vector, i);
    if (entry == nullptr) break;
    Dravi_Free(Dravi_GetString(entry));
    Dravi_FreeObject(entry);
  }
  Dravi_FreeObject(vector);
}

#endif  // DRAVI_TESTS_DROP_RESULTS_H
