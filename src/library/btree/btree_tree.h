// btree_tree.h -- the working context of one key operation on a tree.
//
// A TreeOp gathers the node blocks an operation touches in memory (read
// once through the pool, validated on the way in), and gives the
// structural steps their common services: comparison, node search, block
// allocation and release, entry placement at any position of a node
// (including the low_path position -1 of an internal node) and the cursor
// upkeep of every handle on the header.
//
// When the operation succeeds, commit() writes the changed nodes back into
// the pool (dirty, written lazily).  When it fails, rollback() drops them
// and restores the header words and all cursors, so a failed operation
// leaves the tree as it was (blocks appended to the file meanwhile stay as
// unused zero blocks beyond the last-block word).
#ifndef DRAVI_BTREE_BTREE_TREE_H
#define DRAVI_BTREE_BTREE_TREE_H

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "btree/btree_error.h"
#include "btree/btree_internal.h"
#include "btree/btree_node.h"

namespace btree {

// One level of a descent: the node and the slot index taken in it (-1 for
// the low_path; in the leaf the search position).
struct Step {
  int32_t blk;
  int idx;
};

// Where a node hangs in its parent, for shifts to siblings; blk 0 = none.
struct ParentRef {
  int32_t blk = 0;
  int idx = 0;
};

class TreeOp {
 public:
  explicit TreeOp(TreeHandle* h);
  ~TreeOp();
  TreeOp(const TreeOp&) = delete;
  TreeOp& operator=(const TreeOp&) = delete;

  TreeHeader& hdr() { return *hdr_; }
  int B() const { return B_; }
  int32_t& ctl(int w) { return hdr_->ctl[w]; }

  // ---- blocks ----
  // A node in use (leaf or internal); error 20 in ctx when the block is out
  // of range, free or malformed, error 6 when it cannot be read.
  Node* get(int32_t blk, int ctx);
  // The block whatever its state; only its header words may be trusted
  // when it is free (low_path 0).
  Node* getRaw(int32_t blk, int ctx);
  // True when blk is a released block (after getRaw succeeded).
  bool released(int32_t blk, int ctx, bool* isFree);
  // cbt_getEmptyBlock: a block from the free list or appended to the file;
  // the caller initialises its node header.
  Node* allocate();
  // cbt_freeBlock: unlinks the node from its level and puts it on the free
  // list.  Cursors on a released leaf go to the entry that followed it.
  bool freeBlock(Node* n);
  // Writes every changed node into the pool; false with error 8.
  bool commit();
  // Drops the changed nodes; restores header words and cursors.
  void rollback();

  // ---- order ----
  int cmpKey(const uint8_t* a, int alen, const uint8_t* b, int blen) const;
  int cmpEntry(const Entry& e, const Node& n, int i) const;
  int cmpEntries(const Entry& a, const Entry& b) const;
  // Slot i of a against slot j of b, by key and then item.
  int cmpNodes(const Node& a, int i, const Node& b, int j) const;
  // Binary search of (key, item): 0 at an equal slot, else the first slot
  // above (-1) or count() with result 1.
  int search(const Node& n, const Entry& e, int* pos) const;

  // ---- entries ----
  // The first key and item of the leftmost leaf below blk (context 31).
  bool firstEntryBelow(int32_t blk, Entry* out);
  // The entry at position i of n; i = -1 is the low_path child with its
  // separator.
  bool entryAt(Node* n, int i, Entry* out);
  // The position of a separator in an internal node: error 18 when equal to
  // an existing separator, -1 when below the low_path's first entry.
  bool internalPosition(Node* n, const Entry& e, int* pos);
  // The entry that would be inserted in slot 0 when e goes to position -1.
  bool lowPathSeparator(Node* n, Entry* out);
  // Room for e at position p (-1 = low_path position of an internal node).
  bool roomFor(Node* n, int p, const Entry& e, bool* ok);
  // Inserts e at position p of n; for a leaf, cursors at p and above move
  // up.  Fails with error 20 when it does not fit.
  bool insertAt(Node* n, int p, const Entry& e, int ctx);
  // Removes position p of n (-1 = low_path); for a leaf, cursors follow.
  bool removeAt(Node* n, int p, int ctx);
  // Position of the last entry of n (count-1; -1 for an internal node with
  // its low_path only; -2 when it has nothing).
  static int lastPos(const Node& n) { return n.keyCnt() - 1; }

  // ---- cursors ----
  void cursorsMove(int32_t fromBlk, int fromIdx, int32_t toBlk, int toIdx);
  void cursorsMoveRange(int32_t fromBlk, int firstIdx, int32_t toBlk, int delta);
  void cursorsToNext(int32_t blk, int32_t right);

  // ---- descent ----
  // From the root to a leaf for e, recording each level (context ctx for
  // failures; a free block at the root reports rootCtx).
  bool descend(const Entry& e, std::vector<Step>* path, int ctx, int rootCtx);
  // Parent reference of level L of a path (none at the root).
  static ParentRef parentOf(const std::vector<Step>& path, int level) {
    ParentRef r;
    if (level > 0) {
      r.blk = path[level - 1].blk;
      r.idx = path[level - 1].idx;
    }
    return r;
  }

 private:
  Node* load(int32_t blk, int ctx);
  // True when the slots of n ascend strictly by key and item.
  bool inOrder(const Node& n) const;

  TreeHandle* h_;
  TreeHeader* hdr_;
  int B_;
  // The nodes this operation has read, by block number: an operation
  // touches few, so a list searched from the end serves best.
  std::vector<std::pair<int32_t, std::unique_ptr<Node>>> cache_;
  int32_t savedCtl_[kCtlWords];
  struct SavedCursor {
    TreeHandle* h;
    Cursor cursor;
    Cursor mark;
  };
  // The cursors of the handles on this file as they were: in place for
  // the usual few handles, on the heap (all of them) beyond that.
  class SavedCursors {
   public:
    void push_back(const SavedCursor& s) {
      if (more_.empty() && n_ < kInline) {
        inline_[n_++] = s;
        return;
      }
      if (more_.empty()) more_.assign(inline_, inline_ + n_);
      more_.push_back(s);
      n_ = more_.size();
    }
    SavedCursor* begin() { return more_.empty() ? inline_ : more_.data(); }
    SavedCursor* end() { return begin() + n_; }

   private:
    static constexpr size_t kInline = 4;
    SavedCursor inline_[kInline];
    size_t n_ = 0;
    std::vector<SavedCursor> more_;
  };
  SavedCursors savedCursors_;

  // Gives the operation's nodes back for later operations to reuse.
  void recycleNodes();
};

// ---- operations built on TreeOp (insert.cpp, delete.cpp) ----

// Inserts e into the tree; the error state is set on failure.
bool treeInsert(TreeOp& op, const Entry& e, bool duplicates);
// Deletes exactly e from the tree.
bool treeDelete(TreeOp& op, const Entry& e);
// True when the tree holds an entry with e's key other than `except`
// (if given); used for the duplicate-key rule.
bool treeKeyExists(TreeOp& op, const Entry& e, const Entry* except, bool* exists);
// Longest key accepted by cbinsert and cbmodify.
int maxKeyLength(const TreeHeader& hdr);

// Checks a (key, length) argument: a non-negative length, and bytes unless
// the length is 0.  Sets error 16 in context 10 when it fails.
bool validKeyArg(const void* key, int length);

// Runs body(op) as one operation on h: commits unless it failed (result
// -1; statuses -2 and -3 are not failures), rolls back on failure or when
// memory runs out (error 5 in context ctx).
template <class Body>
int runOp(TreeHandle* h, int ctx, Body body) {
  int r;
  try {
    TreeOp op(h);
    try {
      r = body(op);
      if (r != -1 && !op.commit()) r = -1;
    } catch (const std::bad_alloc&) {
      setError(ctx, CB_ERR_MEMORY);
      r = -1;
    }
    if (r == -1) op.rollback();
  } catch (const std::bad_alloc&) {
    setError(ctx, CB_ERR_MEMORY);
    r = -1;
  }
  return r;
}

}  // namespace btree

#endif  // DRAVI_BTREE_BTREE_TREE_H
