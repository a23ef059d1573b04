// btree_change.cpp -- the changing calls: cbinsert, cbdelete and cbmodify.
#include "btree/btree.h"
#include "btree/btree_error.h"
#include "btree/btree_lock.h"
#include "btree/btree_tree.h"

using namespace btree;

namespace {

// Changes entries of an index under the library lock. Each public call records its function
// number, checks its arguments, packs key and item into an Entry and hands the work to runOp.
// Inserting and deleting go straight to the tree routines, while replacing first settles every
// refusal it can foresee, so that the old entry is not removed for a new one that the duplicate
// rules forbid.
Entry makeEntry(const void* key, int length, int32_t item) {
  Entry e;
  const uint8_t* k = static_cast<const uint8_t*>(key);
  if (length > 0) e.key.assign(k, k + length);
  e.item = item;
  return e;
}

// A key longer than the tree can hold is refused before anything changes.
bool keyFits(TreeHandle* h, int length) {
  if (length > maxKeyLength(*h->header)) {
    setError(kCtxArgs, CB_ERR_BLOCK_SIZE);
    return false;
  }
  return true;
}

// A handle made by cbopenro changes nothing.
bool writable(TreeHandle* h) {
  if (h->readOnly) {
    setError(kCtxArgs, CB_ERR_READ_ONLY);
    return false;
  }
  return true;
}

// cbmodify: both entries in one leaf and the new one fits there once the
// old one is gone: replace in place.  Otherwise delete and insert.
int modify(TreeOp& op, const Entry& olde, const Entry& newe, bool duplicates) {
  // Settled first, because an unchanged pair that is present would be refused below as its own
  // duplicate.
  if (op.cmpEntries(olde, newe) == 0) return 1;
  std::vector<Step> newPath;
  if (op.ctl(kCtlRoot) != 0) {
    if (!op.descend(newe, &newPath, kCtxFindLeaf, kCtxFindLeaf)) return -1;
    Node* leaf = op.get(newPath.back().blk, kCtxInsertKey);
    if (!leaf) return -1;
    int pos;
    if (op.search(*leaf, newe, &pos) == 0) {
      setError(kCtxInsertKey, CB_ERR_DUP_PAIR);
      return -1;
    }
  }
  if (!duplicates) {
    // The entry being replaced does not count as a duplicate of the new key.
    bool exists = false;
    if (!treeKeyExists(op, newe, &olde, &exists)) return -1;
    if (exists) {
      setError(kCtxInsertKey, CB_ERR_DUP_KEY);
      return -1;
    }
  }
  // With no root, newPath was never filled either; leaving here keeps newPath.back() below valid.
  if (op.ctl(kCtlRoot) == 0) {
    setError(kCtxDeleteKey, CB_ERR_NOT_FOUND);
    return -1;
  }
  std::vector<Step> oldPath;
  if (!op.descend(olde, &oldPath, kCtxDeleteKey, kCtxDeleteUnused)) return -1;
  Node* oleaf = op.get(oldPath.back().blk, kCtxDeleteKey);
  if (!oleaf) return -1;
  int oi;
  if (op.search(*oleaf, olde, &oi) != 0) {
    setError(kCtxDeleteKey, CB_ERR_NOT_FOUND);
    return -1;
  }
  if (newPath.back().blk == oldPath.back().blk) {
    // The removal is tried on a copy, so a new entry that does not fit leaves the real leaf
    // untouched for the fallback.
    Node trial = *oleaf;
    if (!trial.removeSlot(oi)) {
      setError(kCtxDeleteKey, CB_ERR_CORRUPT);
      return -1;
    }
    int p;
    // Removal shifts the slots: replacing 10 by 25 among 10, 20, 30 moves the insert position from
    // 2 to 1.
    op.search(trial, newe, &p);
    bool ok = false;
    if (!op.roomFor(&trial, p, newe, &ok)) return -1;
    if (ok) {
      if (!op.removeAt(oleaf, oi, kCtxDeleteKey)) return -1;
      op.search(*oleaf, newe, &p);
      return op.insertAt(oleaf, p, newe, kCtxInsertKey) ? 1 : -1;
    }
  }
  // Duplicates are allowed in this insert because the caller's rule was already applied above,
  // with the old entry exempted.
  if (!treeDelete(op, olde)) return -1;
  return treeInsert(op, newe, true) ? 1 : -1;
}

}  // namespace

int cbinsert(TreeHandle* h, const void* key, int length, int32_t item, int duplicates) {
  setFunction(kFnInsert);
  LibraryLock lock;
  // The handle test must come first, since writable and keyFits read through h.
  if (!validHandle(h) || !writable(h) || !validKeyArg(key, length) || !keyFits(h, length))
    return -1;
  Entry e = makeEntry(key, length, item);
  return runOp(h, kCtxInsertKey,
               [&](TreeOp& op) { return treeInsert(op, e, duplicates != 0) ? 1 : -1; });
}

int cbdelete(TreeHandle* h, const void* key, int length, int32_t item) {
  setFunction(kFnDelete);
  LibraryLock lock;
  if (!validHandle(h) || !writable(h) || !validKeyArg(key, length)) return -1;
  Entry e = makeEntry(key, length, item);
  return runOp(h, kCtxDeleteKey, [&](TreeOp& op) { return treeDelete(op, e) ? 1 : -1; });
}

int cbmodify(TreeHandle* h, const void* oldkey, int oldlen, int32_t olditem, const void* newkey,
             int newlen, int32_t newitem, int duplicates) {
  setFunction(kFnModify);
  LibraryLock lock;
  // Only the new key's length is tested against the block, as only that key gets stored.
  if (!validHandle(h) || !writable(h) || !validKeyArg(oldkey, oldlen) ||
      !validKeyArg(newkey, newlen) ||
      !keyFits(h, newlen))
    return -1;
  Entry olde = makeEntry(oldkey, oldlen, olditem);
  Entry newe = makeEntry(newkey, newlen, newitem);
  return runOp(h, kCtxInsertKey,
               [&](TreeOp& op) { return modify(op, olde, newe, duplicates != 0); });
}
