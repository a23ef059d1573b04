// Entities cannot make a small resource file big: a document whose entity
// references expand to far more than the file holds is refused with a
// loader error, quickly and in memory of the order of the file.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dravi/dravi.h"
#include "dravidb/symbols.h"
#include "support/debug_messages.h"
#include "support/temp_dir.h"

namespace {

// The resident set of the process now, in kB (0 when unknown).
long residentKb() {
  FILE *status = fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long kb = 0;
  while (fgets(line, sizeof line, status) != nullptr)
    if (sscanf(line, "VmRSS: %ld", &kb) == 1) break;
  fclose(status);
  return kb;
}

// The peak resident set so far, in kB.
long peakKb() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Nested entities, each ten references of the one before: "e9" stands for
// 10^9 bytes.
std::string billionLaughs() {
  std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY e0 \"lol\">\n";
  for (int i = 1; i <= 9; i++) {
    doc += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; j++) doc += "&e" + std::to_string(i - 1) + ";";
    doc += "\">\n";
  }
  return doc + "]>\n<r><catdef><lx><name>&e9;</name></lx></catdef></r>\n";
}

// One entity of 100 kB referenced 20,000 times: a file of 160 kB that
// stands for 2 GB.
std::string wideEntity() {
  std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY big \"" +
                    std::string(100 * 1024, 'x') + "\">\n]>\n<r>\n";
  doc += "<catdef><lx><name>lemma</name></lx></catdef>\n<paradigm id=\"p\" root=\"yes\">";
  doc += "<form><char>";
  for (int i = 0; i < 20000; i++) doc += "&big;";
  return doc + "</char><drl>(lemma[a])</drl></form></paradigm>\n</r>\n";
}

// The same number of references, each in an attribute of its own element.
std::string entityInAttributes() {
  std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY big \"" +
                    std::string(100 * 1024, 'x') + "\">\n]>\n<r>\n";
  for (int i = 0; i < 20000; i++) doc += "<subset partition=\"&big;\"/>\n";
  return doc + "</r>\n";
}

struct Case {
  const char *name;
  std::string (*document)();
};

class EntityLimit : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    handle = Dravi_Init();
    ASSERT_EQ(Dravi_Open(handle, dir.file("gram").c_str(), "w"), 1);
    Dravi_SetDebugProc(handle, &messages, collect);
    Dravi_SetDebugLevel(handle, "Loader", "Error");
  }
  void TearDown() override { Dravi_Exit(handle); }

  TempDir dir;
  DraviHandle handle = nullptr;
  std::vector<Message> messages;
};

}  // namespace

TEST_P(EntityLimit, RefusesTheDocumentQuicklyInBoundedMemory) {
  std::string path = dir.file("bomb.xml");
  std::string document = GetParam().document();
  std::ofstream(path) << document;
  long before = residentKb();
  long peakBefore = peakKb();
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(Dravi_Load(handle, path.c_str()), 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_LT(seconds, 5.0);
  // The peak grew by no more than a small multiple of the file (the peak
  // of earlier cases may hide part of this one's, never more).
  long grown = peakKb() - std::max(before, peakBefore);
  EXPECT_LT(grown, 20 * static_cast<long>(document.size() / 1024) + 8 * 1024);
  std::string error = Dravi_ErrorMessage(handle);
  EXPECT_EQ(error.rfind(path + ":", 0), 0u) << error;
  EXPECT_NE(error.find("entit"), std::string::npos) << error;
  bool reported = false;
  for (const Message &m : messages)
    if (m.text == error) reported = true;
  EXPECT_TRUE(reported) << "the debug channel has not seen: " << error;
}

INSTANTIATE_TEST_SUITE_P(Documents, EntityLimit,
                         ::testing::Values(Case{"BillionLaughs", billionLaughs},
                                           Case{"WideEntity", wideEntity},
                                           Case{"EntityInAttributes", entityInAttributes}),
                         [](const ::testing::TestParamInfo<Case> &i) {
                           return std::string(i.param.name);
                         });

// Entities that expand to about what the file holds load as before.
TEST(EntityLimitSmall, ModestEntitiesStillLoad) {
  TempDir dir;
  DraviHandle handle = Dravi_Init();
  ASSERT_EQ(Dravi_Open(handle, dir.file("gram").c_str(), "w"), 1);
  std::string path = dir.file("small.xml");
  std::ofstream(path) << "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY n \"lem\">"
                         "<!ENTITY m \"&n;ma\">]>\n"
                         "<r><catdef><lx><name>&m;</name></lx></catdef></r>\n";
  EXPECT_EQ(Dravi_Load(handle, path.c_str()), 1) << Dravi_ErrorMessage(handle);
  EXPECT_NE(sdb_findSymbol(handle, "lemma"), -1);
  Dravi_Exit(handle);
}
