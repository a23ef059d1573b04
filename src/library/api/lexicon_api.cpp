// lexicon_api.cpp -- listing sections and segments, and the section
// cache limit.

#include "api/objects.h"
#include "base/trace.h"
#include "mslex/lexicon_store.h"
#include "mslex/segment_cache.h"
#include "mslex/segment_info.h"

namespace {

// The state of one Dravi_GetSegments walk.
struct SegmentsWalk {
  DraviHandle handle;
  void *userData;
  DraviSegmentProc proc;
  bool failed;  // an object could not be made
};

// A segment object with one segment-info object per entry, each holding a
// list object with a copy of the entry's term (none without a term) and
// the entry's section names.  Null when memory runs out.
DraviObject makeSegmentObject(const char *text, const SegmentInfo &info) {
  DraviObject segment = newSegmentObj(text, info.count());
  if (segment == nullptr) return nullptr;
  SegmentObject *s = asSegment(segment);
  for (size_t i = 0; i < info.entries.size(); i++) {
    const SegmentInfoEntry &e = info.entries[i];
    DraviObject list = nullptr;
    if (e.drl != nullptr && (list = newListObj(e.drl.get())) == nullptr) {
      deleteObject(segment);
      return nullptr;
    }
    // The segment-info object takes over the list object's reference, the
    // segment that of the segment-info object.
    DraviObject seginfo = newSeginfoObj(list, e.contin, e.reentry);
    if (seginfo == nullptr) {
      if (list != nullptr) deleteObject(list);
      deleteObject(segment);
      return nullptr;
    }
    s->entries[i] = seginfo;
  }
  return segment;
}

int dumpSectionCb(void *clientData, const char *text, const SegmentInfo *info) {
  traceWrite("*** draviApi/dumpSectionCb\n");
  SegmentsWalk *walk = static_cast<SegmentsWalk *>(clientData);
  DraviObject segment = makeSegmentObject(text, *info);
  if (segment == nullptr) {
    walk->failed = true;
    setErrorMessage(walk->handle, "Out of memory for segment '%s'", text);
    return 0;
  }
  // The callback owns the segment object from here on.
  return walk->proc(walk->userData, segment) != 0 ? 1 : 0;
}

}  // namespace

extern "C" {

char **Dravi_GetSectionNames(DraviHandle handle) {
  traceWrite("*** draviApi/Dravi_GetSectionNames\n");
  if (handle == nullptr || !requireDatabase(handle)) return nullptr;
  const char **names = ms_getSectionNames(handle);
  if (names == nullptr) setErrorMessage(handle, "Can't list the sections");
  return const_cast<char **>(names);
}

char **Dravi_GetSectionStrings(DraviHandle handle, const char *section) {
  traceWrite("*** draviApi/Dravi_GetSectionStrings\n");
  if (handle == nullptr || !requireDatabase(handle)) return nullptr;
  char **texts = ms_getSectionStrings(handle, section);
  if (texts == nullptr)
    setErrorMessage(handle, "Can't list the segments of section '%s'",
                    section != nullptr ? section : "");
  return texts;
}

char **Dravi_GetStartSections(DraviHandle handle) {
  traceWrite("*** draviApi/Dravi_GetStartSections\n");
  if (handle == nullptr || !requireDatabase(handle)) return nullptr;
  const char **names = ms_getStartSections(handle);
  if (names == nullptr) setErrorMessage(handle, "Can't list the start sections");
  return const_cast<char **>(names);
}

int Dravi_GetSegments(DraviHandle handle, const char *section, void *userData,
                      DraviSegmentProc proc) {
  traceWrite("*** draviApi/Dravi_GetSegments\n");
  if (handle == nullptr || !requireDatabase(handle)) return 0;
  if (proc == nullptr) {
    setErrorMessage(handle, "No segment callback given");
    return 0;
  }
  SegmentsWalk walk{handle, userData, proc, false};
  int result = ms_dumpSection(handle, section, &walk, dumpSectionCb);
  if (walk.failed) return 0;  // the message is stored already
  if (result == 0)
    setErrorMessage(handle, "Can't read the segments of section '%s'",
                    section != nullptr ? section : "");
  return result;
}

int Dravi_SetSectionCacheLimit(DraviHandle handle, int maximum) {
  traceWrite("*** draviApi/Dravi_SetSectionCacheLimit\n");
  if (handle == nullptr) return 0;
  if (maximum < 0) {
    setErrorMessage(handle, "Invalid section cache limit %d", maximum);
    return 0;
  }
  return ms_setCacheMaximum(handle, maximum);
}

int Dravi_GetSectionCacheLimit(DraviHandle handle) {
  traceWrite("*** draviApi/Dravi_GetSectionCacheLimit\n");
  return handle != nullptr ? handle->segCacheMaximum : 0;
}

}  // extern "C"
