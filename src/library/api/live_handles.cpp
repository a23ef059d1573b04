// live_handles.cpp -- the set of live handles and the life of the index
// buffer pool (see live_handles.h).
#include "api/live_handles.h"

#include <mutex>
#include <new>
#include <unordered_set>

#include "btree/btree.h"

namespace {

std::mutex liveMutex;  // constant-initialised, trivially destroyed

// Never destroyed: a handle may be released by a static destructor of the
// caller's after this file's statics are gone.
std::unordered_set<DraviHandle> &liveSet() {
  static auto *handles = new std::unordered_set<DraviHandle>();
  return *handles;
}

}  // namespace

bool addLiveHandle(DraviHandle handle) {
  std::lock_guard<std::mutex> lock(liveMutex);
  try {
    if (!liveSet().insert(handle).second) return false;
  } catch (const std::bad_alloc &) {
    return false;
  }
  // A failure to start the pool shows later, when a database cannot be
  // opened.
  if (liveSet().size() == 1) cbinit(0, 0);
  return true;
}

bool isLiveHandle(DraviHandle handle) {
  std::lock_guard<std::mutex> lock(liveMutex);
  return liveSet().count(handle) == 1;
}

void removeLiveHandle(DraviHandle handle) {
  std::lock_guard<std::mutex> lock(liveMutex);
  if (liveSet().erase(handle) == 1 && liveSet().empty()) cbexit();
}

int32_t liveHandleCount() {
  std::lock_guard<std::mutex> lock(liveMutex);
  return static_cast<int32_t>(liveSet().size());
}

int setPoolBufferCount(int count) {
  std::lock_guard<std::mutex> lock(liveMutex);
  int current = cbbufcnt();
  if (current == 0) return 0;  // no live handle, no pool
  if (count > current)
    cbaddbufs(count - current);
  else if (count < current)
    cbrmbufs(current - count);
  return cbbufcnt();
}
