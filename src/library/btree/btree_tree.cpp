// btree_tree.cpp -- the working context of a key operation: node cache,
// block allocation and release, entry placement and cursor upkeep.
#include "btree/btree_tree.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "btree/btree_error.h"

namespace btree {

// Carries one key operation from its first block read to commit or rollback. Blocks are copied
// from the buffer pool into private nodes and changed there; commit writes the changed ones back
// to the pool, while rollback drops them and restores the control words, cursors and marks saved
// at construction. On top of this cache sit descent, block allocation and release, and entry
// placement. Every handle open on the same header has its cursor and mark adjusted as entries
// move, so an edit must go through insertAt and removeAt or be matched by the cursorsMove
// functions.
TreeOp::TreeOp(TreeHandle* h) : h_(h), hdr_(h->header), B_(h->header->blockSize()) {
  std::copy(hdr_->ctl, hdr_->ctl + kCtlWords, savedCtl_);
  for (auto& p : handleList())
    if (p->header == hdr_) savedCursors_.push_back({p.get(), p->cursor, p->mark});
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define DRAVI_NO_SPARE_NODES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRAVI_NO_SPARE_NODES 1
#endif
#endif

// Nodes of finished operations, kept for the next ones on the same thread:
// every operation reads a few blocks, and a node's memory is as large as a
// block.  The list is trivially destructible, so that operations that run
// while the thread ends (a handle closed by an exit handler) may still use
// it; a guard releases its nodes when the thread ends and closes it.
// Under AddressSanitizer nodes are not kept, so that a node used after its
// operation is still reported.
#ifndef DRAVI_NO_SPARE_NODES
constexpr int kSpareNodes = 64;

struct SpareNodes {
  Node* nodes[kSpareNodes];
  int count;
  bool closed;
};

thread_local SpareNodes spare = {{}, 0, false};

struct SpareNodesGuard {
  bool armed = false;
  ~SpareNodesGuard() {
    // Set before the list is emptied, so that an operation running later in the thread's end
    // deletes its nodes instead of refilling a list that nobody empties again.
    spare.closed = true;
    while (spare.count > 0) delete spare.nodes[--spare.count];
  }
};

thread_local SpareNodesGuard spareGuard;
#endif

// A node for block blk with the given bytes: a spare one when there is one.
std::unique_ptr<Node> makeNode(int32_t blk, const uint8_t* bytes, int blockSize) {
#ifndef DRAVI_NO_SPARE_NODES
  if (spare.count > 0) {
    std::unique_ptr<Node> node(spare.nodes[--spare.count]);
    node->reset(blk, bytes, blockSize);
    return node;
  }
#endif
  return std::make_unique<Node>(blk, bytes, blockSize);
}

// Takes ownership either way: a node that finds the list full or closed is deleted when the
// parameter goes out of scope.
void keepSpare(std::unique_ptr<Node> node) {
#ifndef DRAVI_NO_SPARE_NODES
  if (!spare.closed && spare.count < kSpareNodes) {
    // Touching the guard constructs it on this thread, which is what gets its destructor run at
    // thread end. Doing so on the change from empty is enough, since a list that holds nodes has
    // been through here.
    if (spare.count == 0) spareGuard.armed = true;  // registers the guard
    spare.nodes[spare.count++] = node.release();
  }
#else
  node.reset();
#endif
}

}  // namespace

TreeOp::~TreeOp() { recycleNodes(); }

void TreeOp::recycleNodes() {
  for (auto& kv : cache_) keepSpare(std::move(kv.second));
  cache_.clear();
}

Node* TreeOp::load(int32_t blk, int ctx) {
  // Block 0 is refused too, as 0 stands for no block in links and control words.
  if (blk < 1 || blk > hdr_->ctl[kCtlLastBlock]) {
    setError(ctx, CB_ERR_CORRUPT);
    return nullptr;
  }
  LruStatus st;
  LruBuffer* buf = lru_getBlock(hdr_->file, blk, &st);
  if (!buf) {
    setError(ctx, CB_ERR_GET_BLOCK);
    return nullptr;
  }
  std::unique_ptr<Node> node = makeNode(blk, buf->data.data(), B_);
  // A block is checked once after it is read; the pool forgets the check
  // whenever the block is written.  Searches and walks rely on its slots
  // being in ascending order: a block whose slots are not is damaged.
  bool valid = node->isFree() || buf->checked || (node->validate() && inOrder(*node));
  // A free block passes without validate() and stays unmarked, so the mark means that slots were
  // really checked.
  if (valid && !node->isFree()) buf->checked = true;
  // The node holds its own copy of the bytes, so the buffer goes back before the verdict is acted
  // on and a damaged block does not keep it held.
  if (lru_releaseBlock(hdr_->file, buf) != LruStatus::kOk) {
    setError(ctx, CB_ERR_RELEASE_BLOCK);
    return nullptr;
  }
  if (!valid) {
    setError(ctx, CB_ERR_CORRUPT);
    return nullptr;
  }
  // The cache owns nodes through pointers, so this address stays good while later loads grow the
  // cache. It ends with commit, rollback or the destructor, after which the same memory may serve
  // another operation.
  Node* raw = node.get();
  cache_.emplace_back(blk, std::move(node));
  return raw;
}

bool TreeOp::inOrder(const Node& n) const {
  for (int i = 1; i < n.count(); ++i)
    if (cmpNodes(n, i - 1, n, i) >= 0) return false;
  return true;
}

Node* TreeOp::getRaw(int32_t blk, int ctx) {
  for (auto it = cache_.rbegin(); it != cache_.rend(); ++it)
    if (it->first == blk) return it->second.get();
  return load(blk, ctx);
}

// The normal way to reach a block in use. Meeting a free block through a tree link means damage;
// getRaw is for callers that expect free blocks.
Node* TreeOp::get(int32_t blk, int ctx) {
  Node* n = getRaw(blk, ctx);
  if (n && n->isFree()) {
    setError(ctx, CB_ERR_CORRUPT);
    return nullptr;
  }
  return n;
}

bool TreeOp::released(int32_t blk, int ctx, bool* isFree) {
  Node* n = getRaw(blk, ctx);
  if (!n) return false;
  *isFree = n->isFree();
  return true;
}

Node* TreeOp::allocate() {
  int32_t head = hdr_->ctl[kCtlFreeList];
  if (head != 0) {
    Node* n = getRaw(head, kCtxEmptyBlock);
    if (!n) return nullptr;
    if (!n->isFree()) {
      setError(kCtxEmptyBlock, CB_ERR_CORRUPT);
      return nullptr;
    }
    // The free list is chained through the left link. The node returned keeps its old bytes and a
    // low_path of 0, so the caller must initialise the header before get() will accept the block.
    hdr_->ctl[kCtlFreeList] = n->left();
    n->touch();
    return n;
  }
  int32_t last = hdr_->ctl[kCtlLastBlock];
  // The upper test keeps last + 1 from overflowing.
  if (last < 0 || last == INT32_MAX) {
    setError(kCtxEmptyBlock, CB_ERR_CORRUPT);
    return nullptr;
  }
  int32_t nb = last + 1;
  LruStatus st;
  LruBuffer* buf = lru_newBlock(hdr_->file, nb, &st);
  if (!buf) {
    setError(kCtxEmptyBlock, CB_ERR_EMPTY_BLOCK);
    return nullptr;
  }
  // The file grows by one zero block at once.
  if (lru_putBlock(hdr_->file, buf, true) != LruStatus::kOk) {
    lru_discardBlock(buf);
    setError(kCtxEmptyBlock, CB_ERR_PUT_BLOCK);
    return nullptr;
  }
  // Raised only after the block has been written, and before getRaw, because load refuses numbers
  // above it. The fresh zero block reads as free, hence getRaw and not get.
  hdr_->ctl[kCtlLastBlock] = nb;
  Node* n = getRaw(nb, kCtxEmptyBlock);
  if (n) n->touch();
  return n;
}

bool TreeOp::freeBlock(Node* n) {
  // Both links are read first because the left one is reused below for the free list. The leaf
  // test must likewise come before low_path becomes 0, which erases the leaf mark. Root and depth
  // are not changed here; they are the caller's concern.
  int32_t l = n->left(), r = n->right();
  if (n->isLeaf()) {
    // Cursors still on this leaf go to the first entry of its right neighbour, or after the last
    // entry when there is none.
    cursorsToNext(n->blk(), r);
    if (l == 0) hdr_->ctl[kCtlFirstLeaf] = r;
    if (r == 0) hdr_->ctl[kCtlLastLeaf] = l;
  }
  if (l != 0) {
    Node* ln = get(l, kCtxFixRight);
    if (!ln) return false;
    ln->setRight(r);
  }
  if (r != 0) {
    Node* rn = get(r, kCtxFixLeft);
    if (!rn) return false;
    rn->setLeft(l);
  }
  n->setLeft(hdr_->ctl[kCtlFreeList]);
  n->setLowPath(0);
  hdr_->ctl[kCtlFreeList] = n->blk();
  return true;
}

bool TreeOp::commit() {
  // Changed blocks go to the pool in block order.
  std::sort(cache_.begin(), cache_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& kv : cache_) {
    Node& n = *kv.second;
    if (!n.dirty()) continue;
    LruStatus st;
    LruBuffer* buf = lru_claimBlock(hdr_->file, n.blk(), &st);
    if (!buf) {
      setError(kCtxFlush, CB_ERR_PUT_BLOCK);
      return false;
    }
    std::copy(n.bytes().begin(), n.bytes().end(), buf->data.begin());
    if (lru_putBlock(hdr_->file, buf, false) != LruStatus::kOk) {
      setError(kCtxFlush, CB_ERR_PUT_BLOCK);
      return false;
    }
  }
  recycleNodes();
  return true;
}

void TreeOp::rollback() {
  recycleNodes();
  std::copy(savedCtl_, savedCtl_ + kCtlWords, hdr_->ctl);
  for (auto& s : savedCursors_) {
    // Handles are looked up in the live list, so a saved record is applied only to a handle that
    // is still open.
    for (auto& p : handleList()) {
      if (p.get() != s.h) continue;
      p->cursor = s.cursor;
      p->mark = s.mark;
    }
  }
}

// ---- order ----

int TreeOp::cmpKey(const uint8_t* a, int alen, const uint8_t* b, int blen) const {
  CbCompareFn f = h_->compare ? h_->compare : defaultCompare;
  int c = f(a, alen, b, blen);
  // A comparison function may return any int; reducing it to -1, 0 or 1 gives callers one fixed
  // set of results.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int TreeOp::cmpEntry(const Entry& e, const Node& n, int i) const {
  int c = cmpKey(e.key.data(), e.len(), n.key(i), n.keyLen(i));
  if (c != 0) return c;
  int32_t it = n.item(i);
  return e.item < it ? -1 : (e.item > it ? 1 : 0);
}

int TreeOp::cmpEntries(const Entry& a, const Entry& b) const {
  int c = cmpKey(a.key.data(), a.len(), b.key.data(), b.len());
  if (c != 0) return c;
  return a.item < b.item ? -1 : (a.item > b.item ? 1 : 0);
}

// Returns 0 on an exact match, -1 when pos is the slot e would go before, and 1 when e lies above
// all slots. For entries 10, 20, 30 a probe of 25 ends with lo = 2 and returns -1; 35 gives pos =
// 3 and returns 1.
int TreeOp::search(const Node& n, const Entry& e, int* pos) const {
  int lo = 0, hi = n.count() - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = cmpEntry(e, n, mid);
    if (c == 0) {
      *pos = mid;
      return 0;
    }
    if (c < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  *pos = lo;
  return lo < n.count() ? -1 : 1;
}

// ---- entries ----

bool TreeOp::firstEntryBelow(int32_t blk, Entry* out) {
  int32_t depth = std::min(hdr_->ctl[kCtlDepth], kMaxDepth);
  // The level limit stops the walk when damaged child links form a loop.
  for (int level = 0; level <= depth + 1; ++level) {
    Node* n = get(blk, kCtxLowPathLeaf);
    if (!n) return false;
    if (n->isLeaf()) {
      if (n->count() == 0) break;
      *out = n->entry(0);
      out->child = 0;
      return true;
    }
    if (n->keyCnt() < 0) break;
    blk = n->lowPath();
  }
  setError(kCtxLowPathLeaf, CB_ERR_CORRUPT);
  return false;
}

bool TreeOp::entryAt(Node* n, int i, Entry* out) {
  if (i >= 0) {
    *out = n->entry(i);
    return true;
  }
  // The low_path child has no stored separator, so the first entry of its leftmost leaf stands in
  // for one, with the child number added.
  if (!firstEntryBelow(n->lowPath(), out)) return false;
  out->child = n->lowPath();
  return true;
}

bool TreeOp::lowPathSeparator(Node* n, Entry* out) { return entryAt(n, -1, out); }

bool TreeOp::internalPosition(Node* n, const Entry& e, int* pos) {
  // A count of -1 means that not even low_path names a child, so the new child goes there.
  if (n->keyCnt() < 0) {
    *pos = -1;
    return true;
  }
  int p;
  if (search(*n, e, &p) == 0) {
    setError(kCtxInsertKey, CB_ERR_DUP_PAIR);
    return false;
  }
  // Position 0 only says that e is below the first stored separator. Whether it belongs before or
  // after the low_path child is decided by that subtree's first entry: below it gives -1, above it
  // leaves 0.
  if (p == 0) {
    Entry first;
    if (!firstEntryBelow(n->lowPath(), &first)) return false;
    int c = cmpEntries(e, first);
    if (c == 0) {
      setError(kCtxInsertKey, CB_ERR_DUP_PAIR);
      return false;
    }
    if (c < 0) p = -1;
  }
  *pos = p;
  return true;
}

// The return value tells whether the needed blocks could be read; ok tells whether the entry fits.
bool TreeOp::roomFor(Node* n, int p, const Entry& e, bool* ok) {
  if (n->isLeaf() && n->count() == 0) {
    *ok = true;
    return true;
  }
  if (!n->isLeaf() && n->keyCnt() < 0) {
    *ok = true;
    return true;
  }
  int need;
  // Placing a child at the front pushes the old low_path child into slot 0, so the room needed is
  // for that child's separator and not for e's key.
  if (p < 0) {
    Entry sep;
    if (!lowPathSeparator(n, &sep)) return false;
    bool share = n->count() > 0 && n->sameKey(0, sep.key.data(), sep.len());
    need = kInternalSlotSize + (share ? 0 : sep.len());
  } else {
    // The same sharing test as in insertSlot; the two must agree, or an entry reported to fit
    // could be refused.
    bool share = (p < n->count() && n->sameKey(p, e.key.data(), e.len())) ||
                 (p > 0 && n->sameKey(p - 1, e.key.data(), e.len()));
    need = n->slotSize() + (share ? 0 : e.len());
  }
  *ok = n->freeBytes() >= need;
  return true;
}

bool TreeOp::insertAt(Node* n, int p, const Entry& e, int ctx) {
  if (p < 0) {
    if (n->isLeaf()) {
      setError(ctx, CB_ERR_CORRUPT);
      return false;
    }
    if (n->keyCnt() < 0) {
      n->setLowPath(e.child);
      n->setKeyCnt(0);
      return true;
    }
    Entry sep;
    if (!lowPathSeparator(n, &sep)) return false;
    // With low_path 7 and a new child 9, slot 0 receives child 7 under its own first entry, and
    // low_path then becomes 9. The separator has to be found while low_path still names 7.
    if (!n->insertSlot(0, sep.key.data(), sep.len(), sep.item, n->lowPath())) {
      setError(ctx, CB_ERR_CORRUPT);
      return false;
    }
    n->setLowPath(e.child);
    return true;
  }
  if (!n->insertSlot(p, e.key.data(), e.len(), e.item, e.child)) {
    setError(ctx, CB_ERR_CORRUPT);
    return false;
  }
  if (n->isLeaf()) {
    for (auto& s : savedCursors_) {
      // A cursor at or behind the new slot moves up by one and so keeps naming the same entry.
      for (Cursor* c : {&s.h->cursor, &s.h->mark})
        if (c->status == CB_OK && c->block == n->blk() && c->index >= p) c->index++;
    }
  }
  return true;
}

bool TreeOp::removeAt(Node* n, int p, int ctx) {
  if (p < 0) {
    if (n->isLeaf() || n->keyCnt() < 0) {
      setError(ctx, CB_ERR_CORRUPT);
      return false;
    }
    // With no separators left, low_path is the only child, and removing it leaves the internal
    // node with no children at all.
    if (n->keyCnt() == 0) {
      n->setKeyCnt(-1);
      return true;
    }
    int32_t c0 = n->child(0);
    if (!n->removeSlot(0)) {
      setError(ctx, CB_ERR_CORRUPT);
      return false;
    }
    // The child of slot 0 takes over as low_path. Its separator is dropped, since the low_path
    // child needs none.
    n->setLowPath(c0);
    return true;
  }
  if (!n->removeSlot(p)) {
    setError(ctx, CB_ERR_CORRUPT);
    return false;
  }
  if (n->isLeaf()) {
    int cnt = n->count();
    int32_t right = n->right();
    for (auto& s : savedCursors_) {
      for (Cursor* c : {&s.h->cursor, &s.h->mark}) {
        if (c->status != CB_OK || c->block != n->blk()) continue;
        // A cursor on the removed entry keeps its index and so names the following entry. If slot
        // 4 of 5 goes, a cursor at 4 finds cnt = 4 and moves to entry 0 of the right neighbour, or
        // after the last entry when there is none.
        if (c->index > p) c->index--;
        if (c->index >= cnt) {
          if (right != 0) {
            c->block = right;
            c->index = 0;
          } else {
            *c = Cursor{CB_AFTER_LAST, -1, -1};
          }
        }
      }
    }
  }
  return true;
}

// ---- cursors ----

void TreeOp::cursorsMove(int32_t fromBlk, int fromIdx, int32_t toBlk, int toIdx) {
  for (auto& s : savedCursors_)
    for (Cursor* c : {&s.h->cursor, &s.h->mark})
      if (c->status == CB_OK && c->block == fromBlk && c->index == fromIdx) {
        c->block = toBlk;
        c->index = toIdx;
      }
}

// Slots 3 and up moved to the front of another block need delta = -3, which turns index 5 into 2.
void TreeOp::cursorsMoveRange(int32_t fromBlk, int firstIdx, int32_t toBlk, int delta) {
  for (auto& s : savedCursors_)
    for (Cursor* c : {&s.h->cursor, &s.h->mark})
      if (c->status == CB_OK && c->block == fromBlk && c->index >= firstIdx) {
        c->block = toBlk;
        c->index += delta;
      }
}

void TreeOp::cursorsToNext(int32_t blk, int32_t right) {
  for (auto& s : savedCursors_)
    for (Cursor* c : {&s.h->cursor, &s.h->mark})
      if (c->status == CB_OK && c->block == blk) {
        if (right != 0) {
          c->block = right;
          c->index = 0;
        } else {
          *c = Cursor{CB_AFTER_LAST, -1, -1};
        }
      }
}

// ---- descent ----

bool TreeOp::descend(const Entry& e, std::vector<Step>* path, int ctx, int rootCtx) {
  path->clear();
  int32_t blk = hdr_->ctl[kCtlRoot];
  int32_t depth = hdr_->ctl[kCtlDepth];
  // The separators that routed the descent here: every entry of the node
  // must lie at or above lo and below hi.  A node that does not (a stale
  // block, a child link gone astray) would answer for keys it cannot hold.
  const Node* loNode = nullptr;
  const Node* hiNode = nullptr;
  int loIdx = 0, hiIdx = 0;
  for (int level = 0;; ++level) {
    int c = level == 0 ? rootCtx : ctx;
    if (level >= depth || level >= kMaxDepth) {
      setError(c, CB_ERR_CORRUPT);
      return false;
    }
    // A block already on the path means a child link leads back up the tree.
    for (const Step& s : *path)
      if (s.blk == blk) {
        setError(c, CB_ERR_CORRUPT);
        return false;
      }
    Node* n = get(blk, c);
    if (!n) return false;
    if (n->count() > 0 &&
        ((loNode && cmpNodes(*n, 0, *loNode, loIdx) < 0) ||
         (hiNode && cmpNodes(*n, n->count() - 1, *hiNode, hiIdx) >= 0))) {
      setError(c, CB_ERR_CORRUPT);
      return false;
    }
    int pos;
    if (n->isLeaf()) {
      // All leaves lie on the last level, so a leaf met earlier contradicts the recorded depth.
      if (level != depth - 1) {
        setError(c, CB_ERR_CORRUPT);
        return false;
      }
      search(*n, e, &pos);
      path->push_back({blk, pos});
      return true;
    }
    if (n->keyCnt() < 0) {
      setError(c, CB_ERR_CORRUPT);
      return false;
    }
    int r = search(*n, e, &pos);
    // The child to follow belongs to the last separator not above e. For separators 10, 20, 30 a
    // probe of 25 gives pos = 2 and child 1, an exact 20 also gives child 1, and 5 gives -1, the
    // low_path child.
    int idx = r == 0 ? pos : pos - 1;
    path->push_back({blk, idx});
    // At either edge this node has no separator on that side, so the bound inherited from a higher
    // level stays in force.
    if (idx >= 0) {
      loNode = n;
      loIdx = idx;
    }
    if (idx + 1 < n->count()) {
      hiNode = n;
      hiIdx = idx + 1;
    }
    blk = n->child(idx);
  }
}

int TreeOp::cmpNodes(const Node& a, int i, const Node& b, int j) const {
  int c = cmpKey(a.key(i), a.keyLen(i), b.key(j), b.keyLen(j));
  if (c != 0) return c;
  if (a.item(i) == b.item(j)) return 0;
  return a.item(i) < b.item(j) ? -1 : 1;
}

// ---- duplicate rule ----

bool treeKeyExists(TreeOp& op, const Entry& e, const Entry* except, bool* exists) {
  *exists = false;
  if (op.ctl(kCtlRoot) == 0) return true;
  Entry probe;
  probe.key = e.key;
  // The smallest item value places the probe ahead of the entries with this key, so the walk
  // starts at the first of them or at the end of the leaf before it.
  probe.item = INT32_MIN;
  std::vector<Step> path;
  if (!op.descend(probe, &path, kCtxFindLeaf, kCtxFindLeaf)) return false;
  int32_t blk = path.back().blk;
  int idx = path.back().idx;
  int32_t guard = op.ctl(kCtlLastBlock);
  for (int seen = 0; seen < 3;) {
    Node* n = op.get(blk, kCtxFindLeaf);
    if (!n) return false;
    if (idx >= n->count()) {
      if (n->right() == 0 || --guard < 0) return true;
      blk = n->right();
      idx = 0;
      continue;
    }
    // Entries with equal keys are adjacent, so the first different key settles that there is no
    // further one.
    if (op.cmpKey(e.key.data(), e.len(), n->key(idx), n->keyLen(idx)) != 0) return true;
    // The entry named by except does not count as a duplicate; the walk steps over it and looks at
    // the next.
    if (except && n->item(idx) == except->item &&
        op.cmpKey(except->key.data(), except->len(), n->key(idx), n->keyLen(idx)) == 0) {
      ++idx;
      ++seen;
      continue;
    }
    *exists = true;
    return true;
  }
  return true;
}

int maxKeyLength(const TreeHeader& hdr) {
  // The smaller of the two sizes rules: with g_bufSize 1024 and 4096-byte blocks the limit is 1024
  // - kKeyOverhead.
  int limit = std::min(g_bufSize, static_cast<int>(hdr.blockSize()));
  return limit - kKeyOverhead;
}

}  // namespace btree

namespace btree {

bool validKeyArg(const void* key, int length) {
  // A null key is accepted with length 0, which stands for the empty key.
  if (length < 0 || (length > 0 && key == nullptr)) {
    setError(kCtxArgs, CB_ERR_CURSOR);
    return false;
  }
  return true;
}

}  // namespace btree
