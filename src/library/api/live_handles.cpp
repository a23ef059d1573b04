// live_handles.cpp -- the set of live handles (see live_handles.h).
#include "api/live_handles.h"

#include <mutex>
#include <new>
#include <unordered_set>

namespace {

std::mutex liveMutex;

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
    return liveSet().insert(handle).second;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

bool removeLiveHandle(DraviHandle handle) {
  std::lock_guard<std::mutex> lock(liveMutex);
  return liveSet().erase(handle) == 1;
}
