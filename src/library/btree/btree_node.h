// btree_node.h -- one node block held in memory, with bounds-checked field
// access and the raw slot primitives (insert a slot with its key bytes,
// remove a slot and cut its key out of the heap).
//
// A Node is validated when it is decoded from a block (validate()); the
// primitives keep it valid, so field access after validation never leaves
// the block.  The primitives know nothing of key order: callers choose the
// position.
#ifndef DRAVI_BTREE_BTREE_NODE_H
#define DRAVI_BTREE_BTREE_NODE_H

#include <cstdint>
#include <vector>

#include "btree/btree_format.h"

namespace btree {

// An entry being placed (key_info): key bytes, item and, for separators,
// the child block.
struct Entry {
  std::vector<uint8_t> key;
  int32_t item = 0;
  int32_t child = 0;
  int len() const { return static_cast<int>(key.size()); }
};

class Node {
 public:
  Node(int32_t blk, const uint8_t* bytes, int blockSize)
      : blk_(blk), d_(bytes, bytes + blockSize) {}

  // Makes the node a fresh copy of another block (its memory is reused).
  void reset(int32_t blk, const uint8_t* bytes, int blockSize) {
    blk_ = blk;
    d_.assign(bytes, bytes + blockSize);
    dirty_ = false;
  }
  int32_t blk() const { return blk_; }
  int size() const { return static_cast<int>(d_.size()); }
  const std::vector<uint8_t>& bytes() const { return d_; }
  bool dirty() const { return dirty_; }
  void touch() { dirty_ = true; }

  int32_t lowPath() const { return get32(&d_[kOffLowPath]); }
  int32_t left() const { return get32(&d_[kOffLeft]); }
  int32_t right() const { return get32(&d_[kOffRight]); }
  int32_t keyCnt() const { return get32(&d_[kOffKeyCnt]); }
  int32_t heapEnd() const { return get32(&d_[kOffHeapEnd]); }
  void setLowPath(int32_t v) { set(kOffLowPath, v); }
  void setLeft(int32_t v) { set(kOffLeft, v); }
  void setRight(int32_t v) { set(kOffRight, v); }
  void setKeyCnt(int32_t v) { set(kOffKeyCnt, v); }
  void setHeapEnd(int32_t v) { set(kOffHeapEnd, v); }

  bool isFree() const { return lowPath() == 0; }
  bool isLeaf() const { return lowPath() == kLeafMark; }
  int slotSize() const { return isLeaf() ? kLeafSlotSize : kInternalSlotSize; }
  // Number of slots (an internal key_cnt of -1 counts as 0).
  int count() const { return keyCnt() < 0 ? 0 : keyCnt(); }

  int32_t keyOff(int i) const { return get32(&d_[slotAt(i)]); }
  int32_t keyLen(int i) const { return get32(&d_[slotAt(i) + 4]); }
  int32_t item(int i) const { return get32(&d_[slotAt(i) + 8]); }
  // Child of slot i; -1 names the low_path child.
  int32_t child(int i) const {
    return i < 0 ? lowPath() : get32(&d_[slotAt(i) + 12]);
  }
  const uint8_t* key(int i) const { return d_.data() + keyOff(i); }
  void setChild(int i, int32_t v) { set(slotAt(i) + 12, v); }

  // Slot i's entry (key bytes, item, child for an internal node).
  Entry entry(int i) const;
  // True when slot i holds exactly these key bytes.
  bool sameKey(int i, const uint8_t* key, int len) const;
  // True when slots i and i+1 share one copy of their key.
  bool shared(int i) const;

  // Span over slots i..j: slot bytes plus key bytes, shared keys once.
  int span(int i, int j) const;
  int spanAll() const { return count() == 0 ? 0 : span(0, count() - 1); }
  // 20 + slots + key heap.
  int bytesInUse() const {
    return kNodeHeaderSize + count() * slotSize() + (size() - heapEnd());
  }
  // Unused bytes between the slot array and the heap.
  int freeBytes() const { return heapEnd() - (kNodeHeaderSize + count() * slotSize()); }

  // Inserts a slot at position p (0..count) with the key bytes placed as
  // the packed heap requires; a key identical to slot p's (checked first)
  // or slot p-1's shares that copy.  Returns false, leaving the node
  // unchanged, when the bytes do not fit.
  bool insertSlot(int p, const uint8_t* key, int len, int32_t item, int32_t child);
  // Removes slot i, zero-filling the freed slot and, unless the key was
  // shared, cutting its bytes out of the heap.  Returns false (node
  // unchanged, anomaly traced) when the node is inconsistent.
  bool removeSlot(int i);

  // Structural check of a block read from disk: header words, slot array
  // and heap inside the block, heap packed in slot order.
  bool validate() const;

  // Re-initialises the node header (a fresh or reused block).
  void initHeader(int32_t lowPath, int32_t left, int32_t right, int32_t keyCnt);

 private:
  int slotAt(int i) const { return kNodeHeaderSize + i * slotSize(); }
  void set(int off, int32_t v) {
    put32(&d_[off], v);
    dirty_ = true;
  }

  int32_t blk_;
  std::vector<uint8_t> d_;
  bool dirty_ = false;
};

}  // namespace btree

#endif  // DRAVI_BTREE_BTREE_NODE_H
