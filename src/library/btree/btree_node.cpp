// btree_node.cpp -- node field access and the raw slot primitives.
#include "btree/btree_node.h"

#include <algorithm>
#include <cstring>

#include "btree/btree_error.h"


namespace btree {

// Edits and checks one block image in which fixed-size slots grow upward after the header and the
// key bytes are packed against the end of the block in slot order. Adjacent slots with the same
// key point at one copy of it, and insertSlot, removeSlot, span and validate depend on that
// packing. A block must pass validate first; the two slot primitives then preserve the layout it
// checked.
Entry Node::entry(int i) const {
  Entry e;
  const uint8_t* k = key(i);
  e.key.assign(k, k + keyLen(i));
  e.item = item(i);
  e.child = isLeaf() ? 0 : child(i);
  return e;
}

bool Node::sameKey(int i, const uint8_t* k, int len) const {
  if (keyLen(i) != len) return false;
  return len == 0 || std::memcmp(key(i), k, static_cast<size_t>(len)) == 0;
}

bool Node::shared(int i) const {
  return keyOff(i) == keyOff(i + 1) && keyLen(i) == keyLen(i + 1);
}

// Because the heap is packed in slot order, the keys of slots i..j form one contiguous run. With
// offsets 100, 100, 102 and lengths 2, 2, 3 the run is 102 + 3 - 100 = 5 bytes, the shared key
// counted once.
int Node::span(int i, int j) const {
  if (i > j) return 0;
  return (j - i + 1) * slotSize() + (keyOff(j) + keyLen(j) - keyOff(i));
}

void Node::initHeader(int32_t low, int32_t l, int32_t r, int32_t cnt) {
  setLowPath(low);
  setLeft(l);
  setRight(r);
  setKeyCnt(cnt);
  setHeapEnd(size());
}

bool Node::validate() const {
  const int B = size();
  if (B < kMinBlockSize) return false;
  int32_t low = lowPath();
  if (low == 0 || low < -1) return false;
  int32_t cnt = keyCnt();
  int ss = slotSize();
  if (cnt < (isLeaf() ? 0 : -1)) return false;
  int n = cnt < 0 ? 0 : cnt;
  // Bounding n by a division first keeps n * ss from overflowing in the heap check below.
  if (n > (B - kNodeHeaderSize) / ss) return false;
  int32_t he = heapEnd();
  if (he < kNodeHeaderSize + n * ss || he > B) return false;
  if (n == 0) return he == B;
  int32_t expect = he;
  for (int i = 0; i < n; ++i) {
    int32_t off = keyOff(i), len = keyLen(i);
    if (len < 0 || off < he || off > B || len > B - off) return false;
    bool share = i > 0 && off == keyOff(i - 1) && len == keyLen(i - 1);
    if (!share) {
      if (off != expect) return false;
      expect = off + len;
    }
  }
  return expect == B;
}

bool Node::insertSlot(int p, const uint8_t* k, int len, int32_t itm, int32_t chld) {
  const int n = count();
  const int ss = slotSize();
  const int B = size();
  if (p < 0 || p > n || len < 0) return false;
  int share = -1;
  if (p < n && sameKey(p, k, len)) share = p;
  else if (p > 0 && sameKey(p - 1, k, len)) share = p - 1;
  int need = ss + (share < 0 ? len : 0);
  if (freeBytes() < need) return false;
  int32_t off;
  if (share >= 0) {
    off = keyOff(share);
  } else {
    // The key goes immediately before the key of the slot now at p.
    int32_t at = p < n ? keyOff(p) : B;
    // With he = 90, at = 96 and len = 4, bytes 90..95 move down to 86..91, the key lands at 92..95
    // and the heap then starts at 86. The moved bytes belong to slots before p, so only their
    // offsets drop by 4. k must not point into this node, since the move comes before the copy.
    int32_t he = heapEnd();
    if (at - he > 0)
      std::memmove(&d_[he - len], &d_[he], static_cast<size_t>(at - he));
    off = at - len;
    if (len > 0) std::memcpy(&d_[off], k, static_cast<size_t>(len));
    setHeapEnd(he - len);
    for (int i = 0; i < p; ++i) put32(&d_[slotAt(i)], keyOff(i) - len);
  }
  // Open the slot at p.
  if (n - p > 0)
    std::memmove(&d_[slotAt(p + 1)], &d_[slotAt(p)], static_cast<size_t>((n - p) * ss));
  uint8_t* s = &d_[slotAt(p)];
  put32(s, off);
  put32(s + 4, len);
  put32(s + 8, itm);
  if (ss == kInternalSlotSize) put32(s + 12, chld);
  setKeyCnt(n + 1);
  dirty_ = true;
  return true;
}

bool Node::removeSlot(int i) {
  const int n = count();
  const int ss = slotSize();
  if (i < 0 || i >= n) {
    btreeTrace("$$$ rmv_overhead: overhead=%d, len=%d, offset=%d, key_len=%d\n",
               kNodeHeaderSize + n * ss, (n - 1 - i) * ss, i, 0);
    return false;
  }
  int32_t off = keyOff(i), len = keyLen(i);
  bool isShared = (i > 0 && keyOff(i - 1) == off && keyLen(i - 1) == len) ||
                  (i + 1 < n && keyOff(i + 1) == off && keyLen(i + 1) == len);
  int32_t he = heapEnd();
  if (!isShared && off - he < 0) {
    btreeTrace("$$$ rmv_key: node->heap_end=%d, len=%d, offset=%d, key_len=%d\n", he,
               off - he, off, len);
    return false;
  }
  if (n - 1 - i > 0)
    std::memmove(&d_[slotAt(i)], &d_[slotAt(i + 1)], static_cast<size_t>((n - 1 - i) * ss));
  std::fill(d_.begin() + slotAt(n - 1), d_.begin() + slotAt(n - 1) + ss, 0);
  setKeyCnt(n - 1);
  // The reverse of the insertion: with he = 86, off = 92 and len = 4, bytes 86..91 move up to
  // 90..95, 86..89 are zeroed and slots before i gain 4.
  if (!isShared && len > 0) {
    if (off - he > 0)
      std::memmove(&d_[he + len], &d_[he], static_cast<size_t>(off - he));
    std::fill(d_.begin() + he, d_.begin() + he + len, 0);
    setHeapEnd(he + len);
    for (int j = 0; j < i; ++j) put32(&d_[slotAt(j)], keyOff(j) + len);
  }
  dirty_ = true;
  return true;
}

}  // namespace btree
