// btree_search.cpp -- cursor movement, reading at the cursor, searches and
// the mark: cbhead, cbtail, cbnext, cbprev, cbcurr, cbkey, cbkeylen,
// cbfind, cbfindprefix, cbfinditem, cbmark, cbfindmark.
#include <algorithm>
#include <cstring>

#include "btree/btree.h"
#include "btree/btree_error.h"
#include "btree/btree_lock.h"
#include "btree/btree_tree.h"

using namespace btree;

namespace {

// Moves a handle's cursor over the leaf chain, places it by search and reads items and keys under
// it. Public entry points record their function, take the library lock, check the handle and
// cursor state, and then run a step inside runOp, which supplies the TreeOp that reads the blocks.
// A cursor is either on an entry, named by leaf block and index, or before the first or after the
// last entry; stepping off one end and back goes through head or tail. Helpers such as head, tail,
// nextStep and keyStep take no lock themselves, because the callers already hold it.
void setItem(int32_t* item, int32_t v) {
  if (item) *item = v;
}

// The leaf under a cursor on an entry, or null (error 16 in ctx when the
// index lies outside the block, or the block read error).
Node* cursorLeaf(TreeOp& op, const Cursor& c, int ctx) {
  Node* n = op.get(c.block, ctx);
  if (!n) return nullptr;
  if (!n->isLeaf() || c.index < 0 || c.index >= n->count()) {
    setError(ctx, CB_ERR_CURSOR);
    return nullptr;
  }
  return n;
}

// A leaf reached through a sibling link must hold entries.
Node* siblingLeaf(TreeOp& op, int32_t blk, int ctx) {
  Node* n = op.get(blk, ctx);
  if (!n) return nullptr;
  if (!n->isLeaf() || n->count() == 0) {
    setError(ctx, CB_ERR_CORRUPT);
    return nullptr;
  }
  return n;
}

// The leaf beside leaf n, to the right or to the left (that link of n is
// not 0), on a walk that has crossed |*crossed| leaves (positive to the
// right, negative to the left).  The neighbour must link back to n and its
// entries must continue n's in order, and no walk crosses more leaves than
// the file has blocks: a stale block or a cycle in the chain is error 20,
// so that no walk over a damaged file goes on for ever.
Node* besideLeaf(TreeOp& op, Node* n, bool toRight, int32_t* crossed, int ctx) {
  // Counts only leaves crossed in the present direction. Going right with crossed = 3 gives 4
  // hops; going right with crossed = -3 gives sameWay = -3 and starts again at 1. Turning round
  // therefore never adds up to a false cycle.
  int32_t sameWay = toRight ? *crossed : -*crossed;
  int32_t hops = sameWay > 0 ? sameWay + 1 : 1;
  Node* m = siblingLeaf(op, toRight ? n->right() : n->left(), ctx);
  if (!m) return nullptr;
  Node* lower = toRight ? n : m;
  Node* upper = toRight ? m : n;
  // The tests run in this order because cmpNodes needs a last entry in both leaves: siblingLeaf
  // has ensured one in m, and n->count() is tested just before the comparison.
  if (hops > op.ctl(kCtlLastBlock) || upper->left() != lower->blk() ||
      lower->right() != upper->blk() || n->count() == 0 ||
      op.cmpNodes(*lower, lower->count() - 1, *upper, 0) >= 0) {
    setError(ctx, CB_ERR_CORRUPT);
    return nullptr;
  }
  *crossed = toRight ? hops : -hops;
  return m;
}

// An empty tree puts the cursor after the last entry and leaves item untouched. The first leaf
// must have no left neighbour, otherwise the control record and the chain disagree and the cursor
// stays where it was.
int head(TreeOp& op, TreeHandle* h, int32_t* item) {
  if (op.ctl(kCtlRoot) == 0) {
    h->cursor = Cursor{CB_AFTER_LAST, -1, -1};
    return CB_AFTER_LAST;
  }
  Node* n = op.get(op.ctl(kCtlFirstLeaf), kCtxGetItem);
  if (!n) return -1;
  if (!n->isLeaf() || n->left() != 0) {
    setError(kCtxGetItem, CB_ERR_CORRUPT);
    return -1;
  }
  if (n->count() == 0) {
    h->cursor = Cursor{CB_AFTER_LAST, -1, -1};
    return CB_AFTER_LAST;
  }
  h->cursor = Cursor{CB_OK, n->blk(), 0};
  setItem(item, n->item(0));
  return 1;
}

// Mirror of head: on an empty tree the cursor goes before the first entry, so a following cbnext
// starts again at head.
int tail(TreeOp& op, TreeHandle* h, int32_t* item) {
  if (op.ctl(kCtlRoot) == 0) {
    h->cursor = Cursor{CB_BEFORE_FIRST, -1, -1};
    return CB_BEFORE_FIRST;
  }
  Node* n = op.get(op.ctl(kCtlLastLeaf), kCtxLastLeaf);
  if (!n) return -1;
  if (!n->isLeaf() || n->right() != 0) {
    setError(kCtxLastLeaf, CB_ERR_CORRUPT);
    return -1;
  }
  if (n->count() == 0) {
    h->cursor = Cursor{CB_BEFORE_FIRST, -1, -1};
    return CB_BEFORE_FIRST;
  }
  h->cursor = Cursor{CB_OK, n->blk(), n->count() - 1};
  setItem(item, n->item(n->count() - 1));
  return 1;
}

bool badStatus(const Cursor& c, int ctx) {
  if (c.status == CB_OK || c.status == CB_BEFORE_FIRST || c.status == CB_AFTER_LAST) return false;
  setError(ctx, CB_ERR_CURSOR);
  return true;
}

enum class FindMode { kKey, kPrefix, kItem };

// Searches for the smallest entry not below (key, probe item) and leaves the cursor there even
// when the result is CB_NOT_FOUND, so that a caller can walk on from the insertion point. Only
// that one entry is tested for a match. The cursor is after the last entry when there is none.
int find(TreeHandle* h, const void* key, int length, int32_t* item, FindMode mode) {
  if (!validHandle(h) || !validKeyArg(key, length)) return -1;
  if (mode == FindMode::kItem && !item) {
    setError(kCtxArgs, CB_ERR_CURSOR);
    return -1;
  }
  return runOp(h, kCtxFindLeaf, [&](TreeOp& op) -> int {
    if (op.ctl(kCtlRoot) == 0) {
      h->cursor = Cursor{CB_AFTER_LAST, -1, -1};
      return CB_AFTER_LAST;
    }
    Entry probe;
    const uint8_t* k = static_cast<const uint8_t*>(key);
    if (length > 0) probe.key.assign(k, k + length);
    // Entries are ordered by key and then item, so for the key and prefix modes the search lands
    // on the first entry at or after (key, 0).
    probe.item = mode == FindMode::kItem ? *item : 0;
    std::vector<Step> path;
    if (!op.descend(probe, &path, kCtxFindLeaf, kCtxFindLeaf)) return -1;
    Node* n = op.get(path.back().blk, kCtxFindLeaf);
    if (!n) return -1;
    int pos = path.back().idx;
    // The probe can lie above all entries of its leaf yet below the separator of the next. For a
    // leaf holding 10 and 20 followed by one starting at 30, a probe of 25 gives pos = 2, and the
    // answer is entry 0 of the right neighbour.
    if (pos >= n->count()) {
      if (n->right() == 0) {
        h->cursor = Cursor{CB_AFTER_LAST, -1, -1};
        return CB_AFTER_LAST;
      }
      int32_t crossed = 0;
      n = besideLeaf(op, n, true, &crossed, kCtxFindLeaf);
      if (!n) return -1;
      pos = 0;
    }
    h->cursor = Cursor{CB_OK, n->blk(), pos};
    const uint8_t* fk = n->key(pos);
    const int fl = n->keyLen(pos);
    int result = CB_NOT_FOUND;
    switch (mode) {
      case FindMode::kKey:
        if (op.cmpKey(probe.key.data(), length, fk, fl) == 0) result = CB_FOUND;
        break;
      case FindMode::kPrefix:
        // The prefix is compared as raw bytes, not with the handle's comparison function, and an
        // empty prefix matches nothing.
        if (length > 0 && fl > 0 && fl >= length &&
            std::memcmp(fk, probe.key.data(), static_cast<size_t>(length)) == 0)
          result = CB_FOUND;
        break;
      case FindMode::kItem:
        if (op.cmpKey(probe.key.data(), length, fk, fl) == 0 && n->item(pos) == *item)
          result = CB_FOUND;
        break;
    }
    // In item mode *item is also the input, so it may be overwritten only after the comparison
    // above. A miss stores the item of the entry the cursor now stands on.
    setItem(item, n->item(pos));
    return result;
  });
}

}  // namespace

int cbhead(TreeHandle* h, int32_t* item) {
  setFunction(kFnHead);
  LibraryLock lock;
  if (!validHandle(h)) return -1;
  return runOp(h, kCtxGetItem, [&](TreeOp& op) { return head(op, h, item); });
}

int cbtail(TreeHandle* h, int32_t* item) {
  setFunction(kFnTail);
  LibraryLock lock;
  if (!validHandle(h)) return -1;
  return runOp(h, kCtxLastLeaf, [&](TreeOp& op) { return tail(op, h, item); });
}

namespace {

// The step of cbnext inside an operation.
int nextStep(TreeOp& op, TreeHandle* h, int32_t* item) {
  if (h->cursor.status == CB_BEFORE_FIRST) return head(op, h, item);
  Node* n = cursorLeaf(op, h->cursor, kCtxNextKey);
  if (!n) return -1;
  if (h->cursor.index + 1 < n->count()) {
    h->cursor.index++;
    setItem(item, n->item(h->cursor.index));
    return 1;
  }
  if (n->right() == 0) {
    h->cursor = Cursor{CB_AFTER_LAST, -1, -1};
    return CB_AFTER_LAST;
  }
  // Worked on as a copy, so that the cursor keeps its block, index and count together when the
  // neighbour is rejected.
  int32_t crossed = h->cursor.crossed;
  Node* r = besideLeaf(op, n, true, &crossed, kCtxNextKey);
  if (!r) return -1;
  h->cursor = Cursor{CB_OK, r->blk(), 0, crossed};
  setItem(item, r->item(0));
  return 1;
}

// The step of cbkeyat inside an operation (the cursor is on an entry).
int keyStep(TreeOp& op, TreeHandle* h, void* buffer, int size, int* length) {
  Node* n = cursorLeaf(op, h->cursor, kCtxCurrLeaf);
  if (!n) return -1;
  int len = n->keyLen(h->cursor.index);
  if (length) *length = len;
  int copy = std::max(0, std::min(len, size));
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (copy > 0) std::memcpy(out, n->key(h->cursor.index), static_cast<size_t>(copy));
  if (len < size) out[len] = 0;
  return 1;
}

}  // namespace

int cbnext(TreeHandle* h, int32_t* item) {
  setFunction(kFnNext);
  LibraryLock lock;
  if (!validHandle(h)) return -1;
  if (badStatus(h->cursor, kCtxNextKey)) return -1;
  if (h->cursor.status == CB_AFTER_LAST) return CB_AFTER_LAST;
  return runOp(h, kCtxNextKey, [&](TreeOp& op) -> int { return nextStep(op, h, item); });
}

// Steps and reads the key under one hold of the lock, so no other thread can move the cursor or
// change the entry between the two. At the end of the tree neither buffer nor length is written.
int cbnextkey(TreeHandle* h, int32_t* item, void* buffer, int size, int* length) {
  setFunction(kFnNext);
  LibraryLock lock;
  if (!validHandle(h)) return -1;
  if (badStatus(h->cursor, kCtxNextKey)) return -1;
  if (h->cursor.status == CB_AFTER_LAST) return CB_AFTER_LAST;
  // Tested before the step, so a bad buffer argument does not move the cursor.
  if (size > 0 && !buffer) {
    setError(kCtxArgs, CB_ERR_CURSOR);
    return -1;
  }
  return runOp(h, kCtxNextKey, [&](TreeOp& op) -> int {
    int r = nextStep(op, h, item);
    if (r != 1) return r;
    return keyStep(op, h, buffer, size, length);
  });
}

int cbkeyat(TreeHandle* h, void* buffer, int size, int* length) {
  setFunction(kFnKey);
  LibraryLock lock;
  if (!validHandle(h)) return -1;
  if (badStatus(h->cursor, kCtxCurrLeaf)) return -1;
  if (h->cursor.status != CB_OK) return h->cursor.status;
  if (size > 0 && !buffer) {
    setError(kCtxArgs, CB_ERR_CURSOR);
    return -1;
  }
  return runOp(h, kCtxCurrLeaf,
               [&](TreeOp& op) -> int { return keyStep(op, h, buffer, size, length); });
}

int cbprev(TreeHandle* h, int32_t* item) {
  setFunction(kFnPrev);
  LibraryLock lock;
  if (!validHandle(h)) return -1;
  if (badStatus(h->cursor, kCtxPrevKey)) return -1;
  if (h->cursor.status == CB_BEFORE_FIRST) return CB_BEFORE_FIRST;
  return runOp(h, kCtxPrevKey, [&](TreeOp& op) -> int {
    // From after the last entry, going back means taking the last entry itself, not the one before
    // it.
    if (h->cursor.status == CB_AFTER_LAST) return tail(op, h, item);
    Node* n = cursorLeaf(op, h->cursor, kCtxPrevKey);
    if (!n) return -1;
    if (h->cursor.index > 0) {
      h->cursor.index--;
      setItem(item, n->item(h->cursor.index));
      return 1;
    }
    if (n->left() == 0) {
      h->cursor = Cursor{CB_BEFORE_FIRST, -1, -1};
      return CB_BEFORE_FIRST;
    }
    int32_t crossed = h->cursor.crossed;
    Node* l = besideLeaf(op, n, false, &crossed, kCtxPrevKey);
    if (!l) return -1;
    h->cursor = Cursor{CB_OK, l->blk(), l->count() - 1, crossed};
    setItem(item, l->item(l->count() - 1));
    return 1;
  });
}

int cbcurr(TreeHandle* h, int32_t* item) {
  setFunction(kFnCurr);
  LibraryLock lock;
  if (!validHandle(h)) return -1;
  if (badStatus(h->cursor, kCtxCurrLeaf)) return -1;
  if (h->cursor.status != CB_OK) return h->cursor.status;
  return runOp(h, kCtxGetItem, [&](TreeOp& op) -> int {
    Node* n = cursorLeaf(op, h->cursor, kCtxGetItem);
    if (!n) return -1;
    setItem(item, n->item(h->cursor.index));
    return 1;
  });
}

// Takes no lock here: cbkeyat takes it, and the lock is not recursive.
int cbkey(TreeHandle* h, void* buffer, int size) { return cbkeyat(h, buffer, size, nullptr); }

int cbkeylen(TreeHandle* h, int* length) {
  setFunction(kFnKeyLen);
  LibraryLock lock;
  if (!validHandle(h)) return -1;
  if (badStatus(h->cursor, kCtxCurrLeaf)) return -1;
  if (h->cursor.status != CB_OK) return h->cursor.status;
  return runOp(h, kCtxCurrLeaf,
               [&](TreeOp& op) -> int { return keyStep(op, h, nullptr, 0, length); });
}

int cbfind(TreeHandle* h, const void* key, int length, int32_t* item) {
  setFunction(kFnFind);
  LibraryLock lock;
  return find(h, key, length, item, FindMode::kKey);
}

int cbfindprefix(TreeHandle* h, const void* key, int length, int32_t* item) {
  setFunction(kFnFind);
  LibraryLock lock;
  return find(h, key, length, item, FindMode::kPrefix);
}

int cbfinditem(TreeHandle* h, const void* key, int length, int32_t* item) {
  setFunction(kFnFindItem);
  LibraryLock lock;
  return find(h, key, length, item, FindMode::kItem);
}

// Copies the whole cursor, including a position before the first or after the last entry. No block
// is read, so no operation is needed. Later insertions and removals adjust the mark just as they
// adjust the cursor.
int cbmark(TreeHandle* h) {
  setFunction(kFnMark);
  LibraryLock lock;
  if (!validHandle(h)) return -1;
  h->mark = h->cursor;
  return 1;
}

int cbfindmark(TreeHandle* h, int32_t* item) {
  setFunction(kFnFindMark);
  LibraryLock lock;
  if (!validHandle(h)) return -1;
  if (h->mark.status == kNoMark) {
    setError(kCtxMark, CB_ERR_NO_MARK);
    return -1;
  }
  // The cursor takes the mark; rollback() restores it when the item
  // cannot be read.
  return runOp(h, kCtxMark, [&](TreeOp& op) -> int {
    h->cursor = h->mark;
    // A mark set off the entries is restored as that state, and its status code is returned
    // without touching item. The mark itself is kept and can be returned to again.
    if (h->cursor.status != CB_OK) return h->cursor.status;
    Node* n = cursorLeaf(op, h->cursor, kCtxGetItem);
    if (!n) return -1;
    setItem(item, n->item(h->cursor.index));
    return 1;
  });
}
