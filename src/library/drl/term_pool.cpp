// term_pool.cpp -- per-thread free lists of term and feature blocks (see
// term_pool.h).
#include "drl/term_pool.h"

#include <cstdlib>
#include <cstring>

#include "drl/term.h"

namespace {

constexpr size_t kBlockSize = kPoolBlockSize;
static_assert(sizeof(Term) <= kBlockSize && sizeof(Feature) <= kBlockSize,
              "terms and features must fit a pool block");

#if defined(__SANITIZE_ADDRESS__)
#define DRAVI_POOL_DISABLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRAVI_POOL_DISABLED 1
#endif
#endif

#ifndef DRAVI_POOL_DISABLED

struct FreeBlock {
  FreeBlock *next;
};

// Trivially destructible, so that it may be used while the thread's other
// objects are destroyed.
struct FreeList {
  FreeBlock *first;
  size_t count;
  bool closed;  // the thread is ending: no more blocks are kept
};

// The initial-exec model reaches the list without a call; the few bytes
// it takes come out of the room the loader keeps for such libraries.
__attribute__((tls_model("initial-exec"))) thread_local FreeList freeList = {nullptr, 0, false};

// Releases the thread's free list when the thread ends.
struct FreeListGuard {
  bool armed = false;
  ~FreeListGuard() {
    freeList.closed = true;
    while (freeList.first != nullptr) {
      FreeBlock *next = freeList.first->next;
      free(freeList.first);
      freeList.first = next;
    }
    freeList.count = 0;
  }
};

thread_local FreeListGuard guard;

#endif

}  // namespace

void *pool_allocBlock() {
#ifndef DRAVI_POOL_DISABLED
  if (FreeBlock *block = freeList.first) {
    freeList.first = block->next;
    freeList.count--;
    memset(static_cast<void *>(block), 0, kBlockSize);
    return block;
  }
#endif
  return calloc(1, kBlockSize);
}

void pool_releaseBlock(void *block) {
  if (block == nullptr) return;
#ifndef DRAVI_POOL_DISABLED
  if (!freeList.closed && freeList.count < kMaxPooledBlocks) {
    // Touching the guard registers its destructor for this thread.
    if (freeList.first == nullptr) guard.armed = true;
    FreeBlock *b = static_cast<FreeBlock *>(block);
    b->next = freeList.first;
    freeList.first = b;
    freeList.count++;
    return;
  }
#endif
  free(block);
}
