// btree_delete.cpp -- deletion: removing an entry from its leaf, joining
// underfull nodes into their left neighbour, removing the separators of
// released children, and shrinking the root.
#include "btree/btree_error.h"
#include "btree/btree_tree.h"

namespace btree {
namespace {

// A node is underfull below three quarters of its usable bytes.
int underfullLimit(int B) {
  // Rounds down: with 492 usable bytes the limit is 1476 / 4 = 369. The same limit decides when a
  // leaf seeks a join and how large a joined node may be.
  return static_cast<int>((3u * static_cast<unsigned>(B - kNodeHeaderSize)) / 4u);
}

// Joins C into A, its left neighbour, when the pair qualifies (context 47).
bool tryJoin(TreeOp& op, int32_t a, int32_t c, bool* joined) {
  *joined = false;
  // The return value tells of failure only. A pair that does not qualify returns true with *joined
  // false, so callers must look at both.
  bool aFree = false, cFree = false;
  if (!op.released(a, kCtxJoin, &aFree) || !op.released(c, kCtxJoin, &cFree)) return false;
  if (aFree || cFree) return true;
  Node* A = op.get(a, kCtxJoin);
  Node* C = op.get(c, kCtxJoin);
  if (!A || !C) return false;
  // Only nodes that name each other as siblings are joined; otherwise the pair is left as it is.
  if (A->right() != c || C->left() != a) return true;
  if (A->isLeaf() != C->isLeaf()) {
    setError(kCtxJoin, CB_ERR_CORRUPT);
    return false;
  }
  const bool leaf = A->isLeaf();
  Entry sep;
  // C's low_path child has no key of its own in C. Once it sits in the middle of A it needs a
  // separator, which is the first entry of that child's subtree.
  if (!leaf && !op.firstEntryBelow(C->lowPath(), &sep)) return false;
  // Two internal nodes without keys are joined whatever the size limit says.
  const bool bothBare = !leaf && A->count() == 0 && C->count() == 0;
  if (!bothBare) {
    int adj = 0;
    if (leaf) {
      // If A's last key equals C's first, the joined leaf stores those bytes once, so one copy
      // comes off the total.
      if (A->count() > 0 && C->count() > 0 &&
          C->sameKey(0, A->key(A->count() - 1), A->keyLen(A->count() - 1)))
        adj = -C->keyLen(0);
    } else {
      // The separator costs a slot plus its key, less one key length for each neighbour it equals.
      // If it equals both, three copies become one and the adjustment is the slot size minus one
      // key length.
      adj = kInternalSlotSize + sep.len();
      if (A->count() > 0 && A->sameKey(A->count() - 1, sep.key.data(), sep.len()))
        adj -= sep.len();
      if (C->count() > 0 && C->sameKey(0, sep.key.data(), sep.len())) adj -= sep.len();
    }
    int total = A->spanAll() + C->spanAll() + adj + kNodeHeaderSize;
    // The joined node must stay strictly under the limit: with a limit of 369, a total of 368
    // joins and 369 does not.
    if (!(total < underfullLimit(op.B()))) return true;
  }
  // Move C's entries to the end of A (context 35).
  const int base = A->count();
  if (!leaf) {
    // The separator goes in ahead of C's own entries and carries C's low_path child, which keeps
    // A's children in key order.
    if (!A->insertSlot(A->count(), sep.key.data(), sep.len(), sep.item, C->lowPath())) {
      setError(kCtxMoveLeft, CB_ERR_CORRUPT);
      return false;
    }
  }
  for (int i = 0; i < C->count(); ++i) {
    if (!A->insertSlot(A->count(), C->key(i), C->keyLen(i), C->item(i), leaf ? 0 : C->child(i))) {
      setError(kCtxMoveLeft, CB_ERR_CORRUPT);
      return false;
    }
  }
  // Cursors on C's entry i now belong at base + i in A: if A held 3 entries, C's entry 0 becomes
  // entry 3. They are moved before C is freed.
  if (leaf) op.cursorsMoveRange(c, 0, a, base);
  if (!op.freeBlock(C)) return false;
  *joined = true;
  return true;
}

// The joins at parent pblk around its child at slot s.
bool joinsAt(TreeOp& op, int32_t pblk, int s, bool* joined) {
  *joined = false;
  // Slot -1 stands for the low_path child. The parent's separators are not touched here: joins
  // only release blocks, and removeUnused drops the matching slots when treeDelete goes up a
  // level.
  Node* P = op.get(pblk, kCtxJoin);
  if (!P) return false;
  if (P->keyCnt() < 0 || s > P->keyCnt() - 1) {
    setError(kCtxJoin, CB_ERR_CORRUPT);
    return false;
  }
  bool j = false;
  if (s >= 0) {
    int32_t a = P->child(s - 1);
    int32_t c = P->child(s);
    bool cFree = false;
    if (!op.released(c, kCtxJoin, &cFree)) return false;
    if (!cFree) {
      if (!tryJoin(op, a, c, &j)) return false;
      // If the child did not fit into its left neighbour, the right neighbour is not tried.
      if (!j) return true;
      *joined = true;
    }
    // With the child gone, its right neighbour borders on a and may join it too. For s = 1, child
    // 1 goes into child 0 and then child 2 may follow.
    if (s + 1 <= P->keyCnt() - 1) {
      if (!tryJoin(op, a, P->child(s + 1), &j)) return false;
      if (j) *joined = true;
    }
  } else if (P->keyCnt() >= 1) {
    if (!tryJoin(op, P->lowPath(), P->child(0), &j)) return false;
    *joined = j;
  }
  return true;
}

// Removes the separators of released children around slot s (context 46).
bool removeUnused(TreeOp& op, Node* P, int s) {
  // -2 means no released child was found, since -1 is already the low_path position.
  int start = -2;
  for (int c : {s - 1, s, s + 1}) {
    if (c < -1 || c > P->keyCnt() - 1) continue;
    bool isFree = false;
    if (!op.released(P->child(c), kCtxRemoveUnused, &isFree)) return false;
    if (isFree) {
      start = c;
      break;
    }
  }
  if (start == -2) return true;
  int pos = start;
  // pos does not advance, because removing an entry brings the next one to the same position. The
  // loop thus clears a run of released children and stops at the first one in use.
  while (P->keyCnt() >= 0 && pos <= P->keyCnt() - 1) {
    bool isFree = false;
    if (!op.released(P->child(pos), kCtxRemoveUnused, &isFree)) return false;
    if (!isFree) break;
    if (!op.removeAt(P, pos, kCtxRemoveUnused)) return false;
  }
  return true;
}

}  // namespace

bool treeDelete(TreeOp& op, const Entry& e) {
  if (op.ctl(kCtlRoot) == 0) {
    setError(kCtxDeleteEmpty, CB_ERR_EMPTY);
    return false;
  }
  // Holds the steps from the root to the leaf, each with its block and the slot taken there, so
  // the way back up needs no parent pointers.
  std::vector<Step> path;
  if (!op.descend(e, &path, kCtxDeleteKey, kCtxDeleteUnused)) return false;
  const int depth = static_cast<int>(path.size());
  Node* leaf = op.get(path.back().blk, kCtxDeleteKey);
  if (!leaf) return false;
  int i;
  if (op.search(*leaf, e, &i) != 0) {
    setError(kCtxDeleteKey, CB_ERR_NOT_FOUND);
    return false;
  }
  bool released = false;
  // A leaf that holds only this entry is released whole, so deletion leaves no empty leaf behind.
  if (leaf->count() > 1) {
    if (!op.removeAt(leaf, i, kCtxDeleteKey)) return false;
    // A leaf that is itself the root has no parent and no siblings, so it may shrink without a
    // join.
    if (depth > 1 && leaf->bytesInUse() < underfullLimit(op.B())) {
      if (!joinsAt(op, path[depth - 2].blk, path[depth - 2].idx, &released)) return false;
    }
  } else {
    if (!op.freeBlock(leaf)) return false;
    released = true;
  }
  // Climbs only while the level below released a block; otherwise the parents have no separator to
  // remove.
  for (int level = depth - 2; level >= 0 && released; --level) {
    Node* P = op.get(path[level].blk, kCtxRemoveUnused);
    if (!P) return false;
    if (!removeUnused(op, P, path[level].idx)) return false;
    // A negative count means that even the low_path child is gone, so the node is released and its
    // own parent must be tidied next.
    if (P->keyCnt() < 0) {
      if (!op.freeBlock(P)) return false;
      released = true;
    } else if (level > 0) {
      // No underfull test is needed first: tryJoin decides from the combined size of the two
      // nodes.
      if (!joinsAt(op, path[level - 1].blk, path[level - 1].idx, &released)) return false;
    } else {
      released = false;
    }
  }
  // The top: an empty tree, or a root left with its low_path child alone.
  Node* root = op.getRaw(op.ctl(kCtlRoot), kCtxRemoveRoot);
  if (!root) return false;
  if (root->isFree()) {
    op.ctl(kCtlRoot) = 0;
    op.ctl(kCtlFirstLeaf) = 0;
    op.ctl(kCtlLastLeaf) = 0;
    op.ctl(kCtlDepth) = 0;
  } else if (!root->isLeaf() && root->keyCnt() == 0) {
    // A root without keys sends every search to its low_path child, so that child becomes the
    // root. Its number is read before the old root is freed.
    int32_t child = root->lowPath();
    if (!op.freeBlock(root)) return false;
    op.ctl(kCtlRoot) = child;
    op.ctl(kCtlDepth)--;
  }
  return true;
}

}  // namespace btree
