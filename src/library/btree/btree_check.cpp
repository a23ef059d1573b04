// btree_check.cpp -- independent verification of an index file.
#include "btree/btree_check.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace {

// Assembles four bytes least significant first, so 2C 01 00 00 reads as 300 on a host of either
// byte order. An offset whose four bytes would run past the end yields 0 instead of reading
// outside the vector.
uint32_t u32(const std::vector<uint8_t>& f, size_t off) {
  if (off + 4 > f.size()) return 0;
  return static_cast<uint32_t>(f[off]) | (static_cast<uint32_t>(f[off + 1]) << 8) |
         (static_cast<uint32_t>(f[off + 2]) << 16) | (static_cast<uint32_t>(f[off + 3]) << 24);
}
int32_t s32(const std::vector<uint8_t>& f, size_t off) { return static_cast<int32_t>(u32(f, off)); }

// Compares as unsigned bytes over the shorter length, then lets the length decide: "ab" sorts
// before "abc". It stands in when the caller passes no comparison function.
int bytewise(const void* a, int alen, const void* b, int blen) {
  int n = std::min(alen, blen);
  int c = n > 0 ? std::memcmp(a, b, static_cast<size_t>(n)) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  return alen < blen ? -1 : (alen > blen ? 1 : 0);
}

// An entry is ordered by bytes first and by item second, so equal keys may repeat as long as their
// items rise.
struct Key {
  std::string bytes;
  int32_t item = 0;
};

// off counts from the start of the block, not of the file. A leaf's slots have no child word on
// disk, and child is 0 for them.
struct Slot {
  int32_t off, len, item, child;
};

struct Checker {
  Checker(const std::vector<uint8_t>& bytes, CbCompareFn compare) : file(bytes), cmp(compare) {}

  // Held by reference, so the vector must outlive the checker.
  const std::vector<uint8_t>& file;
  CbCompareFn cmp;
  int32_t B = 0;
  int32_t root = 0, last = 0, firstLeaf = 0, lastLeaf = 0, freeList = 0, depth = 0;
  std::vector<std::string> problems;
  std::set<int32_t> inTree;
  // Block numbers by level, root level first, each list in left-to-right order because walk visits
  // children in that order. checkChains takes these lists as the expected sibling order.
  std::vector<std::vector<int32_t>> levels;
  std::vector<Key> leafEntries;  // in tree (DFS) order

  template <class... T>
  void report(T&&... parts) {
    std::ostringstream os;
    (os << ... << parts);
    problems.push_back(os.str());
  }

  // The caller's comparison may return any magnitude, so its sign is reduced to -1, 0 or 1. A
  // result of 0 means same key and same item, which the order checks reject by testing for >= 0.
  int cmpKeys(const Key& a, const Key& b) const {
    int c = cmp(a.bytes.data(), static_cast<int>(a.bytes.size()), b.bytes.data(),
                static_cast<int>(b.bytes.size()));
    c = c < 0 ? -1 : (c > 0 ? 1 : 0);
    if (c != 0) return c;
    return a.item < b.item ? -1 : (a.item > b.item ? 1 : 0);
  }

  size_t base(int32_t blk) const { return static_cast<size_t>(blk) * static_cast<size_t>(B); }
  // Block 0 holds the control record and is no valid node. Requiring the whole block to lie in the
  // file is what lets decode and the chain checks index it directly.
  bool blockInFile(int32_t blk) const {
    return blk >= 1 && blk <= last && base(blk) + static_cast<size_t>(B) <= file.size();
  }

  // Decodes and checks one node's layout; false when it cannot be walked.
  bool decode(int32_t blk, bool* leaf, std::vector<Slot>* slots, std::vector<Key>* keys) {
    size_t b = base(blk);
    // The first header word tells the kind of node: 0 is a free block, -1 a leaf, and a positive
    // value is an internal node's leftmost child.
    int32_t low = s32(file, b);
    int32_t cnt = s32(file, b + 12);
    int32_t he = s32(file, b + 16);
    if (low == 0) {
      report("block ", blk, ": free block reached in the tree");
      return false;
    }
    if (low < -1) {
      report("block ", blk, ": bad low_path ", low);
      return false;
    }
    *leaf = low == -1;
    // A leaf slot is three words (offset, length, item); an internal slot adds the child's block
    // number.
    int ss = *leaf ? 12 : 16;
    // Dividing instead of multiplying keeps a huge count from overflowing. With B = 48 there are
    // 28 bytes after the header, so at most 2 leaf slots or 1 internal slot fit.
    if (cnt < 0 || cnt > (B - 20) / ss) {
      report("block ", blk, ": bad key_cnt ", cnt);
      return false;
    }
    // The slot array grows up from byte 20 and the key heap fills the end of the block, so
    // heap_end may touch the last slot but not cut into it.
    if (he < 20 + cnt * ss || he > B) {
      report("block ", blk, ": heap_end ", he, " outside [", 20 + cnt * ss, ", ", B, "]");
      return false;
    }
    slots->clear();
    keys->clear();
    // The key bytes must fill [heap_end, B) in slot order without gaps. With B = 64, heap_end 56
    // and keys of 3, 3 (shared) and 5 bytes, the offsets are 56, 56 and 59, and the heap ends at
    // 64.
    int32_t expect = he;
    for (int i = 0; i < cnt; ++i) {
      size_t s = b + 20 + static_cast<size_t>(i) * ss;
      Slot sl{s32(file, s), s32(file, s + 4), s32(file, s + 8), *leaf ? 0 : s32(file, s + 12)};
      // The length is compared with B - off, since off + len could overflow on damaged values.
      if (sl.len < 0 || sl.off < he || sl.off > B || sl.len > B - sl.off) {
        report("block ", blk, ": slot ", i, " key (", sl.off, ", ", sl.len, ") outside the heap");
        return false;
      }
      Key k;
      k.bytes.assign(reinterpret_cast<const char*>(&file[b + sl.off]), static_cast<size_t>(sl.len));
      k.item = sl.item;
      // Equal neighbouring keys are stored once: the later slot repeats the offset and length of
      // the one before. Such a slot uses no heap bytes, so expect stays where it is.
      bool share = i > 0 && sl.off == (*slots)[i - 1].off && sl.len == (*slots)[i - 1].len;
      if (share) {
        if (sl.len > 0 &&
            cmp(k.bytes.data(), sl.len, (*keys)[i - 1].bytes.data(), sl.len) != 0)
          report("block ", blk, ": slot ", i, " shares bytes with an unequal key");
      } else {
        if (sl.off != expect) {
          report("block ", blk, ": slot ", i, " key at ", sl.off, ", expected ", expect);
          return false;
        }
        expect = sl.off + sl.len;
        // Repeated bytes waste space but leave the node readable, so this is reported and decoding
        // goes on.
        if (i > 0 && sl.len > 0 && (*keys)[i - 1].bytes == k.bytes)
          report("block ", blk, ": slot ", i, " repeats the key of slot ", i - 1,
                 " without sharing it");
      }
      slots->push_back(sl);
      keys->push_back(k);
    }
    if (expect != B) {
      report("block ", blk, ": key heap ends at ", expect, ", not at ", B);
      return false;
    }
    // Order faults do not make decode fail: the slots are intact, and the walk can still reach the
    // children.
    for (int i = 1; i < cnt; ++i)
      if (cmpKeys((*keys)[i - 1], (*keys)[i]) >= 0)
        report("block ", blk, ": slots ", i - 1, " and ", i, " out of order");
    return true;
  }

  // Walks the subtree at blk; every entry must lie in [lo, hi).
  void walk(int32_t blk, int level, const Key* lo, const Key* hi) {
    // A null lo or hi leaves that side unbounded, as at the root. Problems in one subtree do not
    // stop the walk of its siblings.
    if (!blockInFile(blk)) {
      report("block ", blk, " out of range at level ", level);
      return;
    }
    // Stops at a block seen before, so child pointers that form a cycle or share a subtree cannot
    // make the walk run on.
    if (!inTree.insert(blk).second) {
      report("block ", blk, " reached twice");
      return;
    }
    // The block is listed before it is decoded, so an unreadable node still takes its place among
    // its siblings in checkChains.
    if (level >= static_cast<int>(levels.size())) levels.resize(level + 1);
    levels[level].push_back(blk);
    bool leaf = false;
    std::vector<Slot> slots;
    std::vector<Key> keys;
    if (!decode(blk, &leaf, &slots, &keys)) return;
    if (leaf != (level == depth - 1))
      report("block ", blk, ": ", leaf ? "leaf" : "internal node", " at level ", level,
             " of depth ", depth);
    // Nothing is followed below the stated depth, which bounds the recursion. The extra level
    // already recorded makes run report the mismatch.
    if (level >= depth) return;
    for (size_t i = 0; i < keys.size(); ++i) {
      if ((lo && cmpKeys(keys[i], *lo) < 0) || (hi && cmpKeys(keys[i], *hi) >= 0))
        report("block ", blk, ": slot ", i, " lies outside the range its separators route to");
    }
    if (leaf) {
      if (keys.empty()) report("block ", blk, ": leaf without entries");
      leafEntries.insert(leafEntries.end(), keys.begin(), keys.end());
      return;
    }
    // The separators split [lo, hi) among the children. With keys 10 and 20 the low child gets
    // entries below 10, slot 0's child [10, 20) and slot 1's child 20 and up. The bounds point
    // into this call's keys, which stay unchanged while the children are walked.
    int32_t low = s32(file, base(blk));
    walk(low, level + 1, lo, keys.empty() ? hi : &keys[0]);
    for (size_t i = 0; i < slots.size(); ++i)
      walk(slots[i].child, level + 1, &keys[i], i + 1 < keys.size() ? &keys[i + 1] : hi);
  }

  void checkChains() {
    for (size_t lv = 0; lv < levels.size(); ++lv) {
      const auto& nodes = levels[lv];
      for (size_t i = 0; i < nodes.size(); ++i) {
        // Words 4 and 8 of the header name the left and right siblings; 0 marks the end of a
        // level.
        int32_t l = s32(file, base(nodes[i]) + 4), r = s32(file, base(nodes[i]) + 8);
        int32_t wantL = i > 0 ? nodes[i - 1] : 0, wantR = i + 1 < nodes.size() ? nodes[i + 1] : 0;
        if (l != wantL)
          report("level ", lv, " block ", nodes[i], ": left sibling ", l, ", expected ", wantL);
        if (r != wantR)
          report("level ", lv, " block ", nodes[i], ": right sibling ", r, ", expected ", wantR);
      }
    }
    // Only when the level count matches the depth is the last list known to be the leaf level.
    if (!levels.empty() && static_cast<int>(levels.size()) == depth) {
      const auto& leaves = levels.back();
      if (firstLeaf != leaves.front())
        report("first leaf ", firstLeaf, ", expected ", leaves.front());
      if (lastLeaf != leaves.back()) report("last leaf ", lastLeaf, ", expected ", leaves.back());
    }
    // decode compares entries within one node; this pass also covers the pairs that straddle two
    // leaves.
    for (size_t i = 1; i < leafEntries.size(); ++i)
      if (cmpKeys(leafEntries[i - 1], leafEntries[i]) >= 0)
        report("leaf chain entries ", i - 1, " and ", i, " out of order");
  }

  void checkFreeList() {
    std::set<int32_t> seen;
    // Free blocks are linked through the word at offset 4, the left sibling field of a node in
    // use, and 0 ends the list.
    for (int32_t blk = freeList; blk != 0;) {
      if (!blockInFile(blk)) {
        report("free list names block ", blk, " out of range");
        return;
      }
      if (!seen.insert(blk).second) {
        report("free list loops at block ", blk);
        return;
      }
      if (s32(file, base(blk)) != 0) report("free block ", blk, " has low_path ", s32(file, base(blk)));
      if (inTree.count(blk)) report("block ", blk, " is both free and in the tree");
      blk = s32(file, base(blk) + 4);
    }
    // Each block from 1 to last must be accounted for. Blocks below a node that could not be
    // decoded show up here as well, so one damaged node can bring many lines.
    for (int32_t blk = 1; blk <= last; ++blk)
      if (!inTree.count(blk) && !seen.count(blk)) report("block ", blk, " is neither in the tree nor free");
  }

  void run() {
    if (file.size() < 32) {
      report("file shorter than a control record");
      return;
    }
    // The parity is the exclusive or of the fourteen 16-bit words in the first 28 bytes, kept in a
    // 32-bit word, so its upper half must be 0. A mismatch is reported, but the fields are still
    // examined.
    uint32_t parity = 0;
    for (size_t i = 0; i < 28; i += 2) parity ^= static_cast<uint32_t>(file[i]) | (static_cast<uint32_t>(file[i + 1]) << 8);
    if (u32(file, 28) != parity) report("control record parity ", u32(file, 28), ", expected ", parity);
    B = s32(file, 0);
    root = s32(file, 4);
    last = s32(file, 8);
    firstLeaf = s32(file, 12);
    lastLeaf = s32(file, 16);
    freeList = s32(file, 20);
    depth = s32(file, 24);
    // Every block offset is a multiple of B, so nothing further can be located with an unusable
    // size.
    if (B < 48) {
      report("block size ", B, " below 48");
      return;
    }
    if (last < 0 || file.size() < base(last) + static_cast<size_t>(B)) {
      report("file of ", file.size(), " bytes cannot hold last block ", last);
      return;
    }
    for (int32_t i = 32; i < B; ++i)
      if (file[static_cast<size_t>(i)] != 0) {
        report("block 0 not zero after the control record at ", i);
        break;
      }
    // Root 0 stands for an empty tree, whose depth and leaf pointers must be 0 too.
    if (root == 0) {
      if (depth != 0 || firstLeaf != 0 || lastLeaf != 0)
        report("empty tree with depth ", depth, ", leaves ", firstLeaf, "/", lastLeaf);
    } else if (depth <= 0 || depth > 64) {
      report("depth ", depth, " with root ", root);
    } else {
      walk(root, 0, nullptr, nullptr);
      if (static_cast<int>(levels.size()) != depth)
        report("tree has ", levels.size(), " levels, depth says ", depth);
      if (!levels.empty() && levels[0].size() != 1) report("root level holds ", levels[0].size(), " nodes");
      checkChains();
    }
    // Runs for an empty tree as well, where each block from 1 to last must then be on the free
    // list.
    checkFreeList();
  }
};

// Fails only when the file cannot be opened. An empty file is read as no bytes, and run then
// reports it as too short.
bool readFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

std::vector<std::string> checkIndexImage(const std::vector<uint8_t>& file, CbCompareFn compare,
                                         IndexEntryList* entries) {
  Checker c(file, compare ? compare : bytewise);
  c.run();
  // Clearing first means that entries from an earlier call do not survive, even when the walk
  // reaches nothing.
  if (entries != nullptr) {
    entries->clear();
    entries->reserve(c.leafEntries.size());
    for (const Key& k : c.leafEntries) entries->emplace_back(k.bytes, k.item);
  }
  return c.problems;
}

std::vector<std::string> checkIndexFile(const std::string& path, CbCompareFn compare) {
  std::vector<uint8_t> file;
  if (!readFile(path, &file)) return {"cannot read " + path};
  return checkIndexImage(file, compare, nullptr);
}

IndexEntryList indexFileEntries(const std::string& path) {
  std::vector<uint8_t> file;
  IndexEntryList out;
  if (!readFile(path, &file)) return out;
  // The default order is enough here: the comparison only affects which problems are reported, and
  // those are dropped, not which entries are collected.
  checkIndexImage(file, nullptr, &out);
  return out;
}
