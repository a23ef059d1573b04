// treebase_bench -- storing trees in an indexed partition and finding them
// again: stores per second and queries per second.
//
// usage: treebase_bench [trees]   (default 20000)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "base/handle.h"
#include "dravi/dravi.h"
#include "treebase/features.h"
#include "dravidb/symbols.h"
#include "treebase/treebase.h"
#include "drl/ptr_list.h"
#include "drl/term.h"

namespace {

// Generates random trees, stores them under index definitions made beforehand, then times two
// kinds of query on them. These four names tie the phases together: they name the features of each
// term, the indexed features and the prefixes of the values searched for, so a change here alters
// all of them alike.
const char *kFeatures[] = {"cat", "num", "case", "lemma"};
const int kValues = 50;

// Builds a head with 0 to 3 sons, all made by the same lambda. Each term skips a feature one time
// in three, so a term may have none. A value is the feature name plus a number below kValues, such
// as "cat17". The caller frees the tree.
Term *randomTree(DraviHandle h, std::mt19937 &rng) {
  auto term = [&]() {
    Term *t = Lst_newTerm(0);
    for (const char *name : kFeatures) {
      if (rng() % 3 == 0) continue;
      Feature *f = Lst_newFeature(1, sdb_intern(h, name));
      std::string value = std::string(name) + std::to_string(rng() % kValues);
      Lst_addValue(f, stringWord(sdb_intern(h, value.c_str())));
      Lst_appendFeature(t, f);
    }
    return t;
  };
  Term *head = term();
  for (int s = 0, n = rng() % 4; s < n; s++) Lst_appendSon(head, term());
  return head;
}

}  // namespace

int main(int argc, char **argv) {
  int trees = argc > 1 ? atoi(argv[1]) : 20000;
  if (trees <= 0) trees = 1;
  std::string dir = (std::filesystem::temp_directory_path() / "dravi-treebase-bench").string();
  std::filesystem::create_directories(dir);
  std::string stem = dir + "/bench";
  DraviHandle h = Dravi_Init();
  if (Dravi_Open(h, stem.c_str(), "w") != 1) {
    fprintf(stderr, "treebase_bench: %s\n", Dravi_ErrorMessage(h));
    return 1;
  }
  // The index definitions print their progress on standard output; the
  // figures go to standard error.
  fflush(stdout);
  FILE *quiet = freopen("/dev/null", "w", stdout);
  for (const char *f : kFeatures) {
    dbfs_setFeatureType(h, f, 1);
    for (int loc = 1; loc <= 4; loc++) trb_mkIndex(h, "bench", f, loc);
  }
  // Fetched once, after the 16 trb_mkIndex calls, and passed to every store; the array is released
  // with free() when storing ends.
  IndexDef *defs = getIndexDefs(h, "bench");

  // The fixed seed gives the same trees on every run, so runs with equal counts are comparable.
  std::mt19937 rng(1);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < trees; i++) {
    // Building, interning and freeing the tree fall inside the timed loop, so the store rate
    // includes them.
    Term *t = randomTree(h, rng);
    trb_storeList(h, defs, t);
    Lst_freeList(t);
  }
  double storeSeconds = secondsSince(start);
  free(defs);

  int queries = 0;
  long found = 0;
  start = std::chrono::steady_clock::now();
  // 4 features, 50 values and 4 locations make 800 queries, covering every value randomTree can
  // produce.
  for (const char *f : kFeatures)
    for (int v = 0; v < kValues; v++)
      for (int loc = 1; loc <= 4; loc++) {
        std::vector<int32_t> offsets;
        std::string value = std::string(f) + std::to_string(v);
        trb_findOffsets(h, "bench", f, loc, value.c_str(), kFindExact, &offsets);
        found += static_cast<long>(offsets.size());
        queries++;
      }
  double querySeconds = secondsSince(start);

  start = std::chrono::steady_clock::now();
  long fetched = 0;
  // With 20000 trees, about 20000 * 2/3 / 50 = 267 heads carry each value, so ten values fetch
  // roughly 2700 trees.
  for (int v = 0; v < 10; v++) {
    std::string value = "cat" + std::to_string(v);
    PtrList *lists = td_findLists(h, "bench", "cat", value.c_str(), kTrbHead);
    if (lists == nullptr) continue;
    fetched += lists->count;
    // The trees are freed before the list that holds their pointers; both count towards the fetch
    // time.
    PtrList_forEach(lists, [](void *item) { Lst_freeList(static_cast<Term *>(item)); });
    PtrList_free(lists);
  }
  double fetchSeconds = secondsSince(start);
  Dravi_Close(h);
  (void)quiet;

  fprintf(stderr, "stored %d trees: %.0f stores/s\n", trees, trees / storeSeconds);
  fprintf(stderr, "%d offset queries (%ld hits): %.0f queries/s\n", queries, found,
          queries / querySeconds);
  fprintf(stderr, "fetched %ld trees by query: %.0f trees/s\n", fetched, fetched / fetchSeconds);
  fprintf(stderr, "files: %.1f MB data, %.1f MB index; peak memory %.1f MB\n",
          std::filesystem::file_size(stem + ".dat") / 1e6,
          std::filesystem::file_size(stem + ".idx") / 1e6, peakKilobytes() / 1024.0);
  Dravi_Exit(h);
  std::filesystem::remove_all(dir);
  return 0;
}
