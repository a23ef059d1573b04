// The order of releasing handles, databases and objects: a second
// Dravi_Exit of a handle is ignored, and objects may be given back after
// their database is closed or their handle released (built with the
// sanitizers, these cases would report a use after free).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dravi/dravi.h"
#include "support/temp_dir.h"

namespace {

const char kLexicon[] = R"(<?xml version="1.0"?>
<r>
  <catdef><lx><name>lemma</name></lx></catdef>
  <paradigm id="w" root="yes">
    <form><char>abc</char><drl>(lemma[abc])</drl><contin paradigm="e"/></form>
  </paradigm>
  <paradigm id="e"><form><char></char><drl>(lemma[abc])</drl></form></paradigm>
</r>
)";

int keepSegment(void *clientData, DraviObject segment) {
  static_cast<std::vector<DraviObject> *>(clientData)->push_back(segment);
  return 1;
}

// A handle with a loaded database and objects of every kind taken from
// it: a list, a term of it, a segment, its information and the list
// inside that.
struct Taken {
  TempDir dir;
  DraviHandle handle = nullptr;
  std::vector<DraviObject> objects;

  Taken() {
    handle = Dravi_Init();
    EXPECT_EQ(Dravi_Open(handle, dir.file("lex").c_str(), "w"), 1);
    std::ofstream(dir.file("l.xml")) << kLexicon;
    EXPECT_EQ(Dravi_Load(handle, dir.file("l.xml").c_str()), 1);
    DraviObject list = Dravi_MakeList(handle, "(lemma[abc] (lemma[x]))");
    EXPECT_NE(list, nullptr);
    objects.push_back(list);
    DraviObject term = Dravi_GetFirstTerm(list);
    EXPECT_NE(term, nullptr);
    objects.push_back(term);
    objects.push_back(Dravi_GetSonTerm(term));
    std::vector<DraviObject> segments;
    EXPECT_EQ(Dravi_GetSegments(handle, "w", &segments, keepSegment), 1);
    EXPECT_EQ(segments.size(), 1u);
    for (DraviObject s : segments) {
      objects.push_back(s);
      DraviObject info = Dravi_GetSegmentInfo(s, 0);
      objects.push_back(info);
      objects.push_back(Dravi_GetList(info));
    }
  }
};

}  // namespace

TEST(Lifetime, ASecondExitOfAHandleIsIgnored) {
  DraviHandle first = Dravi_Init();
  DraviHandle second = Dravi_Init();
  Dravi_Exit(first);
  Dravi_Exit(first);
  // The other handle still works, and the storage layer with it.
  TempDir dir;
  EXPECT_EQ(Dravi_Open(second, dir.file("db").c_str(), "w"), 1) << Dravi_ErrorMessage(second);
  EXPECT_EQ(Dravi_Close(second), 1);
  Dravi_Exit(second);
  Dravi_Exit(second);
}

TEST(Lifetime, ObjectsAreGivenBackAfterTheirDatabaseCloses) {
  Taken taken;
  ASSERT_EQ(Dravi_Close(taken.handle), 1);
  for (DraviObject o : taken.objects) Dravi_FreeObject(o);
  Dravi_Exit(taken.handle);
}

TEST(Lifetime, ObjectsAreGivenBackAfterTheirHandleIsReleased) {
  Taken taken;
  Dravi_Exit(taken.handle);
  for (DraviObject o : taken.objects) Dravi_FreeObject(o);
}
