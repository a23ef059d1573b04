// btree_insert.cpp -- insertion: placing an entry in a node, shifting
// entries to siblings under the same parent, splitting a node by the byte
// balance rule, re-synchronising a parent's separators with its children,
// and growing a new root.
//
// Level results: 1 placed in the node; 2 the node was split; 4 entries were
// shifted to a sibling and the entry placed in the node; 5 a shift placed
// the entry in a sibling; -1 failure.  2, 4 and 5 ask the parent to
// re-synchronise.
#include <cstdlib>

#include "btree/btree_error.h"
#include "btree/btree_tree.h"

namespace btree {
namespace {

constexpr int kFail = -1;
constexpr int kPlacedHere = 1;
constexpr int kSplitDone = 2;
constexpr int kShiftedHere = 4;
constexpr int kPlacedInSibling = 5;
// Nested splits of one insertion (a split may need another split of the
// part that receives the entry); far above what any valid node needs.
constexpr int kMaxNesting = 16;

bool needsResync(int r) { return r == kSplitDone || r == kShiftedHere || r == kPlacedInSibling; }

// A split anywhere in a re-synchronisation must reach the grandparent, so
// the strongest result wins: 2 over 4/5 over 1.
int combine(int acc, int r) {
  if (acc == kSplitDone || r == kSplitDone) return kSplitDone;
  if (r == kShiftedHere || r == kPlacedInSibling) return r;
  return acc;
}

int insertNode(TreeOp& op, int32_t blk, const Entry& e, ParentRef par, int nest);

bool positionIn(TreeOp& op, Node* n, const Entry& e, int* p) {
  if (n->isLeaf()) {
    if (op.search(*n, e, p) == 0) {
      setError(kCtxInsertKey, CB_ERR_DUP_PAIR);
      return false;
    }
    return true;
  }
  return op.internalPosition(n, e, p);
}

bool holdsChild(const Node& n, int32_t x) {
  if (n.isLeaf() || n.keyCnt() < 0) return false;
  if (n.lowPath() == x) return true;
  for (int i = 0; i < n.count(); ++i)
    if (n.child(i) == x) return true;
  return false;
}

// Shift to the right sibling (context 28), tried only when that sibling is
// the next child of the same parent.  Entries move from the node's end down
// to the insertion position, each into the sibling's first position, until
// the new entry fits into the node (or, when everything from p on moved,
// into the sibling).  The sibling's separator then leaves the parent; the
// re-synchronisation puts it back with the sibling's new first entry.
bool shiftRight(TreeOp& op, Node* n, int p, const Entry& e, ParentRef par, bool* moved,
                bool* placed) {
  Node* P = op.get(par.blk, kCtxShiftRight);
  if (!P) return false;
  int s = par.idx;
  if (!(s < P->keyCnt() - 1) || n->right() == 0 || n->right() != P->child(s + 1)) return true;
  Node* S = op.get(n->right(), kCtxShiftRight);
  if (!S) return false;
  if (S->isLeaf() != n->isLeaf()) {
    setError(kCtxShiftRight, CB_ERR_CORRUPT);
    return false;
  }
  const bool leaf = n->isLeaf();
  const int front = leaf ? 0 : -1;
  bool ok = false;
  bool inSibling = false;
  for (int i = TreeOp::lastPos(*n); i >= p; --i) {
    Entry m;
    if (!op.entryAt(n, i, &m)) return false;
    if (!op.roomFor(S, front, m, &ok)) return false;
    if (!ok) break;
    if (!op.insertAt(S, front, m, kCtxMoveRight)) return false;
    if (leaf) op.cursorsMove(n->blk(), i, S->blk(), 0);
    if (!op.removeAt(n, i, kCtxMoveRight)) return false;
    *moved = true;
    if (!op.roomFor(n, p, e, &ok)) return false;
    if (ok) {
      if (!op.insertAt(n, p, e, kCtxShiftRight)) return false;
      *placed = true;
      break;
    }
  }
  if (!*placed && TreeOp::lastPos(*n) < p) {
    if (!op.roomFor(S, front, e, &ok)) return false;
    if (ok) {
      if (!op.insertAt(S, front, e, kCtxShiftRight)) return false;
      *placed = true;
      inSibling = true;
    }
  }
  // The sibling's first entry changed: its separator is refreshed by the
  // re-synchronisation of the parent.
  if (*moved || inSibling) {
    if (!op.removeAt(P, s + 1, kCtxShiftRight)) return false;
    *moved = true;
  }
  return true;
}

// Shift to the left sibling (context 29), tried only when the node is not
// its parent's low_path child and its left sibling is the previous child.
// The node's first entries are appended to the sibling while the insertion
// position runs down (to 0 in a leaf, to -1, the low_path, in an internal
// node).  The node's own separator then leaves the parent.
bool shiftLeft(TreeOp& op, Node* n, int* p, const Entry& e, ParentRef par, bool* moved,
               bool* placed) {
  Node* P = op.get(par.blk, kCtxShiftLeft);
  if (!P) return false;
  int s = par.idx;
  if (s < 0 || s > P->keyCnt() - 1) return true;
  int32_t lc = P->child(s - 1);
  if (n->left() == 0 || n->left() != lc) return true;
  Node* Lf = op.get(lc, kCtxShiftLeft);
  if (!Lf) return false;
  if (Lf->isLeaf() != n->isLeaf()) {
    setError(kCtxShiftLeft, CB_ERR_CORRUPT);
    return false;
  }
  const bool leaf = n->isLeaf();
  const int minPos = leaf ? 0 : -1;
  bool ok = false;
  bool inSibling = false;
  while (*p > minPos) {
    Entry m;
    if (!op.entryAt(n, minPos, &m)) return false;
    int at = Lf->keyCnt();
    if (!op.roomFor(Lf, at, m, &ok)) return false;
    if (!ok) break;
    if (!op.insertAt(Lf, at, m, kCtxMoveLeft)) return false;
    if (leaf) op.cursorsMove(n->blk(), 0, Lf->blk(), at);
    if (!op.removeAt(n, minPos, kCtxMoveLeft)) return false;
    --*p;
    *moved = true;
    if (!op.roomFor(n, *p, e, &ok)) return false;
    if (ok) {
      if (!op.insertAt(n, *p, e, kCtxShiftLeft)) return false;
      *placed = true;
      break;
    }
  }
  if (!*placed && *p == minPos) {
    int at = Lf->keyCnt();
    if (!op.roomFor(Lf, at, e, &ok)) return false;
    if (ok) {
      if (!op.insertAt(Lf, at, e, kCtxShiftLeft)) return false;
      *placed = true;
      inSibling = true;
    }
  }
  // The node's first entry changed (or the entry that was routed to it now
  // lies in the left sibling): its separator must be recomputed.
  if (*moved || inSibling) {
    if (!op.removeAt(P, s, kCtxShiftLeft)) return false;
    *moved = true;
  }
  return true;
}

// Splits n for the entry e at position p; the new node becomes n's right
// sibling and the entry goes to the side the balance rule chose.
int split(TreeOp& op, Node* n, int p, const Entry& e, ParentRef par, int nest) {
  const bool leaf = n->isLeaf();
  const int cnt = n->count();
  const int ss = n->slotSize();
  const int limit = op.B() - kNodeHeaderSize;
  // An entry below the low_path stays in this node.
  const bool forceStay = p < 0;
  const int pp = p < 0 ? 0 : p;
  const uint8_t* ek = e.key.data();
  const int el = e.len();
  const bool eqPrev = pp > 0 && n->sameKey(pp - 1, ek, el);
  const int esize = ss + (eqPrev ? 0 : el);

  int L = n->span(0, pp - 1);
  int R = leaf ? n->span(pp, cnt - 1) : n->span(pp + 1, cnt - 1);
  const bool stays = forceStay || (R >= L && L + esize < limit);
  int k = pp;
  if (stays) {
    L = n->span(0, pp - 1) + kLeafSlotSize + (eqPrev ? 0 : el);
    while (L < R && k < cnt) {
      bool eq = k == pp ? n->sameKey(k, ek, el) : n->shared(k - 1);
      int L2 = L + ss + (eq ? 0 : n->keyLen(k));
      if (L2 >= limit || std::abs(R - L2) >= std::abs(R - L)) break;
      ++k;
      L = L2;
      R = leaf ? n->span(k, cnt - 1) : n->span(k + 1, cnt - 1);
    }
    // The node keeping the entry must give at least one slot away.
    if (k >= cnt) k = cnt - 1;
  } else {
    L = n->span(0, pp - 1);
    const bool eqAt = pp < cnt && n->sameKey(pp, ek, el);
    R = n->span(pp, cnt - 1) + (leaf ? kLeafSlotSize + (eqAt ? 0 : el) : 0);
    while (R < L && k > 1) {
      bool eq = k == pp ? n->sameKey(k - 1, ek, el) : n->shared(k - 1);
      int R2 = R + ss + (eq ? 0 : n->keyLen(k - 1));
      if (R2 >= limit || std::abs(L - R2) >= std::abs(L - R)) break;
      --k;
      R = R2;
      L = n->span(0, k - 1);
    }
  }
  if (k < 0) k = 0;

  Node* m = op.allocate();
  if (!m) return kFail;
  const int32_t oldRight = n->right();
  // An internal node given no slot starts with the new entry's child.
  bool consumed = false;
  int32_t low = kLeafMark;
  if (!leaf) {
    if (k < cnt) {
      low = n->child(k);
    } else {
      low = e.child;
      consumed = true;
    }
  }
  m->initHeader(low, n->blk(), oldRight, 0);
  if (oldRight != 0) {
    Node* r = op.get(oldRight, kCtxFixLeft);
    if (!r) return kFail;
    r->setLeft(m->blk());
  }
  n->setRight(m->blk());
  if (leaf && op.ctl(kCtlLastLeaf) == n->blk()) op.ctl(kCtlLastLeaf) = m->blk();

  // Move slots k.. to the new node (an internal node's slot k gives its
  // child as low_path and drops its key), then compact n.
  for (int i = leaf ? k : k + 1; i < cnt; ++i) {
    if (!m->insertSlot(m->count(), n->key(i), n->keyLen(i), n->item(i),
                       leaf ? 0 : n->child(i))) {
      setError(kCtxMoveRight, CB_ERR_CORRUPT);
      return kFail;
    }
  }
  if (leaf) op.cursorsMoveRange(n->blk(), k, m->blk(), -k);
  for (int i = cnt - 1; i >= k; --i) {
    if (!n->removeSlot(i)) {
      setError(kCtxMoveRight, CB_ERR_CORRUPT);
      return kFail;
    }
  }
  if (!consumed) {
    int r = stays ? insertNode(op, n->blk(), e, par, nest + 1)
                  : insertNode(op, m->blk(), e, ParentRef{}, nest + 1);
    if (r < 0) return kFail;
  }
  return kSplitDone;
}

// Node insertion: into the node when it has room, else after shifts to
// the siblings, else by a split.
int insertNode(TreeOp& op, int32_t blk, const Entry& e, ParentRef par, int nest) {
  if (nest > kMaxNesting) {
    setError(kCtxInsertKey, CB_ERR_CORRUPT);
    return kFail;
  }
  Node* n = op.get(blk, kCtxInsertKey);
  if (!n) return kFail;
  int p;
  if (!positionIn(op, n, e, &p)) return kFail;
  bool ok = false;
  if (!op.roomFor(n, p, e, &ok)) return kFail;
  if (ok) return op.insertAt(n, p, e, kCtxInsertKey) ? kPlacedHere : kFail;
  bool moved = false, placed = false;
  if (par.blk != 0) {
    if (!shiftRight(op, n, p, e, par, &moved, &placed)) return kFail;
    if (placed) return kPlacedInSibling;
    if (!shiftLeft(op, n, &p, e, par, &moved, &placed)) return kFail;
    if (placed) return kPlacedInSibling;
    if (!op.roomFor(n, p, e, &ok)) return kFail;
    if (ok) return op.insertAt(n, p, e, kCtxInsertKey) ? (moved ? kShiftedHere : kPlacedHere) : kFail;
  }
  return split(op, n, p, e, par, nest);
}

// Finds the node on target's level that now holds child x, looking at
// target, then rightwards along the sibling chain, then at its left
// sibling; updates target and its parent reference.
bool followChild(TreeOp& op, int32_t x, int32_t* target, ParentRef* tpar) {
  Node* t = op.get(*target, kCtxResync);
  if (!t) return false;
  if (holdsChild(*t, x)) return true;
  int32_t found = 0;
  int32_t guard = op.ctl(kCtlLastBlock);
  for (int32_t r = t->right(); r != 0 && guard-- > 0;) {
    Node* rn = op.get(r, kCtxRightSibling);
    if (!rn) return false;
    if (holdsChild(*rn, x)) {
      found = r;
      break;
    }
    r = rn->right();
  }
  if (found == 0 && t->left() != 0) {
    Node* ln = op.get(t->left(), kCtxLeftSibling);
    if (!ln) return false;
    if (holdsChild(*ln, x)) found = t->left();
  }
  if (found == 0) {
    setError(kCtxResync, CB_ERR_CORRUPT);
    return false;
  }
  ParentRef next;
  if (tpar->blk != 0) {
    Node* gp = op.get(tpar->blk, kCtxSameParent);
    if (!gp) return false;
    for (int i = -1; i <= gp->keyCnt() - 1; ++i)
      if (gp->child(i) == found) next = ParentRef{tpar->blk, i};
  }
  *target = found;
  *tpar = next;
  return true;
}

// Re-synchronises parent pblk after its child at slot s changed (context
// 42): walks the children's sibling chain from the child left of s and
// inserts a separator for every child the parent does not hold yet, up to
// the child the parent already has at that position.
int resync(TreeOp& op, int32_t pblk, int s, ParentRef parP, int nest) {
  Node* P = op.get(pblk, kCtxResync);
  if (!P) return kFail;
  int j = s - 1 < -1 ? -1 : s - 1;
  if (j > P->keyCnt() - 1 || P->keyCnt() < 0) {
    setError(kCtxResync, CB_ERR_CORRUPT);
    return kFail;
  }
  Node* C = op.get(P->child(j), kCtxResync);
  if (!C) return kFail;
  int32_t x = C->right();
  int pos = j + 1;
  if (x != 0 && pos < P->keyCnt() && P->child(pos) == x) {
    Node* xn = op.get(x, kCtxRightSibling);
    if (!xn) return kFail;
    x = xn->right();
    ++pos;
  }
  int32_t stop = 0;
  if (pos < P->keyCnt()) {
    stop = P->child(pos);
  } else if (P->right() != 0) {
    Node* pr = op.get(P->right(), kCtxRightSibling);
    if (!pr) return kFail;
    stop = pr->lowPath();
  }
  int result = kPlacedHere;
  int32_t target = pblk;
  ParentRef tpar = parP;
  int32_t guard = op.ctl(kCtlLastBlock);
  while (x != stop && x != 0) {
    if (--guard < 0) {
      setError(kCtxResync, CB_ERR_CORRUPT);
      return kFail;
    }
    Entry sep;
    if (!op.firstEntryBelow(x, &sep)) return kFail;
    sep.child = x;
    int r = insertNode(op, target, sep, tpar, nest);
    if (r < 0) return kFail;
    result = combine(result, r);
    if (needsResync(r)) {
      // The separator may now lie beyond this node's last slot (a split or
      // shift moved it on): the following ones go where this one went.
      if (!followChild(op, x, &target, &tpar)) return kFail;
    }
    Node* xn = op.get(x, kCtxRightSibling);
    if (!xn) return kFail;
    x = xn->right();
  }
  return result;
}

// Grows a new root above a root that was split (context 38), and again
// above the new root while it is split in turn.
bool growRoot(TreeOp& op, int nest) {
  for (int guard = 0; guard < 64; ++guard) {
    int32_t old = op.ctl(kCtlRoot);
    Node* o = op.get(old, kCtxNewRoot);
    if (!o) return false;
    if (o->right() == 0) return true;
    int32_t x = o->right();
    Node* r = op.allocate();
    if (!r) return false;
    r->initHeader(old, 0, 0, 0);
    op.ctl(kCtlRoot) = r->blk();
    op.ctl(kCtlDepth)++;
    int32_t target = r->blk();
    int32_t chain = op.ctl(kCtlLastBlock);
    while (x != 0) {
      if (--chain < 0) {
        setError(kCtxNewRoot, CB_ERR_CORRUPT);
        return false;
      }
      Entry sep;
      if (!op.firstEntryBelow(x, &sep)) return false;
      sep.child = x;
      int res = insertNode(op, target, sep, ParentRef{}, nest);
      if (res < 0) return false;
      // Separators arrive in ascending order: after a split the rightmost
      // node of the new level receives the next one.
      for (;;) {
        Node* t = op.get(target, kCtxNewRoot);
        if (!t) return false;
        if (t->right() == 0) break;
        target = t->right();
      }
      Node* xn = op.get(x, kCtxRightSibling);
      if (!xn) return false;
      x = xn->right();
    }
  }
  setError(kCtxNewRoot, CB_ERR_CORRUPT);
  return false;
}

}  // namespace

bool treeInsert(TreeOp& op, const Entry& e, bool duplicates) {
  if (op.ctl(kCtlRoot) == 0) {
    Node* n = op.allocate();
    if (!n) {
      setError(kCtxFirstNode, cberror());
      return false;
    }
    n->initHeader(kLeafMark, 0, 0, 0);
    op.ctl(kCtlRoot) = n->blk();
    op.ctl(kCtlFirstLeaf) = n->blk();
    op.ctl(kCtlLastLeaf) = n->blk();
    op.ctl(kCtlDepth) = 1;
  }
  std::vector<Step> path;
  if (!op.descend(e, &path, kCtxFindLeaf, kCtxFindLeaf)) return false;
  Node* leaf = op.get(path.back().blk, kCtxInsertKey);
  if (!leaf) return false;
  int pos;
  if (op.search(*leaf, e, &pos) == 0) {
    setError(kCtxInsertKey, CB_ERR_DUP_PAIR);
    return false;
  }
  if (!duplicates) {
    bool exists = false;
    if (!treeKeyExists(op, e, nullptr, &exists)) return false;
    if (exists) {
      setError(kCtxInsertKey, CB_ERR_DUP_KEY);
      return false;
    }
  }
  const int depth = static_cast<int>(path.size());
  int r = insertNode(op, path.back().blk, e, TreeOp::parentOf(path, depth - 1), 0);
  int level = depth - 2;
  while (r > 0 && level >= 0 && needsResync(r)) {
    r = resync(op, path[level].blk, path[level].idx, TreeOp::parentOf(path, level), 0);
    --level;
  }
  if (r < 0) return false;
  if (level < 0 && r == kSplitDone) return growRoot(op, 0);
  return true;
}

}  // namespace btree
