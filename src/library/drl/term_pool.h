// term_pool.h -- recycled memory for terms and features.
//
// Lookup makes and releases terms and features (and the objects that hand
// them out) by the million, a few dozen at a time; the general allocator spends more on that than the lookup
// spends on everything else.  Released blocks are kept on a free list of
// the releasing thread (at most kMaxPooledBlocks of them) and handed out
// again by the next allocation on that thread.  A block is plain calloc
// memory, so it may be given back with free() as well, and blocks may move
// between threads.  A thread's free list is
// released when the thread ends; blocks released after that go to free().
//
// Built with AddressSanitizer, the pool hands every request to calloc and
// free, so that a term used after its release is still reported.
#ifndef DRAVI_DRL_TERM_POOL_H
#define DRAVI_DRL_TERM_POOL_H

#include <cstddef>

// Bytes of every block: room for a Term or a Feature (checked where they
// are defined), and for other small records that come and go as often.
constexpr size_t kPoolBlockSize = 48;

// A zeroed block of kPoolBlockSize bytes, or null when memory runs out.
void *pool_allocBlock();

// Gives a block of pool_allocBlock back; null is accepted.
void pool_releaseBlock(void *block);

constexpr size_t kMaxPooledBlocks = 8192;

#endif  // DRAVI_DRL_TERM_POOL_H
