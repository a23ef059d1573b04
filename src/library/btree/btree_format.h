// btree_format.h -- the on-disk format of an index file.
//
// An index file is a sequence of blocks of one size B (48 <= B <= the pool's
// buffer size), fixed at creation.  Block n lies at file offset n * B.  All
// numbers are 32-bit little-endian words, encoded and decoded byte by byte
// (base/le_codec.h) so the format does not depend on the host.
//
// CONTROL RECORD (block 0; the rest of block 0 is zero)
//   OFFSET SIZE DESCRIPTION
//   0      4    block size B
//   4      4    root node block number (0 = tree without entries)
//   8      4    last block: highest block number ever allocated
//   12     4    first (leftmost) leaf, 0 when empty
//   16     4    last (rightmost) leaf, 0 when empty
//   20     4    first block of the free list, 0 when the list is empty
//   24     4    depth: number of node levels (0 empty, 1 root is a leaf)
//   28     4    parity: XOR of the fourteen 16-bit little-endian words at
//               offsets 0..27, zero-extended (upper 16 bits must be 0)
//
// NODE HEADER (every node block)
//   OFFSET SIZE DESCRIPTION
//   0      4    low_path: -1 for a leaf; for an internal node the child
//               holding every key below the first slot; 0 = free block
//   4      4    left sibling on the same level, 0 if none
//   8      4    right sibling on the same level, 0 if none
//   12     4    key_cnt: number of slots (internal node: 0 = low_path child
//               only, -1 = not even that)
//   16     4    heap_end: offset of the first key-heap byte (B when empty)
//   20     ...  slots, ascending by (key, item); then free space; then the
//               key heap, which ends at offset B
//
// LEAF SLOT (12 bytes)             INTERNAL SLOT (16 bytes)
//   OFFSET SIZE DESCRIPTION          OFFSET SIZE DESCRIPTION
//   0      4    key offset in block  0      4    key offset in block
//   4      4    key length           4      4    key length
//   8      4    item                 8      4    item
//                                    12     4    child holding the keys at
//                                                or above this separator
//
// KEY HEAP: key bytes without terminator, packed in slot order: slot 0's
// key starts at heap_end, each later key starts where the previous ends,
// the last one ends at B.  Adjacent slots with identical keys share one
// copy (same offset; the bytes are counted once).
//
// FREE BLOCK
//   OFFSET SIZE DESCRIPTION
//   0      4    0 (marks the block free)
//   4      4    next free block, 0 ends the list
//   8      ...  left as it was when the block was released
//
// INVARIANTS (verified by checkIndexImage, btree_check.h)
//   1. The control record's parity matches; its block size equals B.
//   2. Every node's slots are in strictly ascending (key, item) order, its
//      offsets and lengths lie inside [heap_end, B], the heap is packed as
//      above, and shared offsets occur only between identical adjacent keys.
//   3. 20 + key_cnt * slot size + (B - heap_end) <= B.
//   4. The sibling links of every level form one doubly linked chain; the
//      leaf chain runs from first leaf to last leaf.
//   5. Every entry lies in the range its ancestors' separators route to:
//      a separator is at or below the smallest entry of the subtree at its
//      right and above every entry at its left.
//   6. The leaf chain holds all entries in ascending order.
//   7. Every block on the free list has low_path 0; no block is both free
//      and in the tree.
//   8. All leaves are at level depth - 1; depth is 0 exactly when root is 0.
#ifndef DRAVI_BTREE_BTREE_FORMAT_H
#define DRAVI_BTREE_BTREE_FORMAT_H

#include <cstddef>
#include <cstdint>

#include "base/le_codec.h"

namespace btree {

constexpr int kDefaultBlockSize = 512;
constexpr int kMinBlockSize = 48;
constexpr int kControlSize = 32;
constexpr int kNodeHeaderSize = 20;
constexpr int kLeafSlotSize = 12;
constexpr int kInternalSlotSize = 16;
// A key must fit with one internal slot into an empty node.
constexpr int kKeyOverhead = kNodeHeaderSize + kInternalSlotSize;
// The most levels a descent follows: a tree whose internal nodes route to
// two children or more has at most 32 levels in 2^31 blocks, so a deeper
// depth word comes from a damaged control record (the check refuses the
// same depths).
constexpr int kMaxDepth = 64;

// Control record word indexes (word i lies at offset 4 * i).
enum ControlWord {
  kCtlBlockSize = 0,
  kCtlRoot = 1,
  kCtlLastBlock = 2,
  kCtlFirstLeaf = 3,
  kCtlLastLeaf = 4,
  kCtlFreeList = 5,
  kCtlDepth = 6,
  kCtlParity = 7,
  kCtlWords = 8
};

// Node header offsets.
constexpr int kOffLowPath = 0;
constexpr int kOffLeft = 4;
constexpr int kOffRight = 8;
constexpr int kOffKeyCnt = 12;
constexpr int kOffHeapEnd = 16;

constexpr int32_t kLeafMark = -1;  // low_path of a leaf

// Words of the format go through the shared little-endian codec.
using le::get32;
using le::getU16;
using le::getU32;
using le::put32;
using le::putU32;

// Parity of a control record: XOR of the 16-bit little-endian words in its
// first 28 bytes.
inline uint32_t controlParity(const uint8_t* rec) {
  uint32_t x = 0;
  for (int i = 0; i < 28; i += 2) x ^= getU16(rec + i);
  return x;
}

}  // namespace btree

#endif  // DRAVI_BTREE_BTREE_FORMAT_H
