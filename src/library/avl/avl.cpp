// avl.cpp -- height-balanced binary search tree (see avl.h).
//
// Recursive insertion and removal; each returns the new root of the
// subtree it worked on and rebalances on the way back up.  Recursion depth
// is the tree's height, below 1.45 log2(n) + 2.
#include "avl/avl.h"

#include <algorithm>
#include <new>

namespace {

// A leaf has height 1 and an empty subtree 0. The entry belongs to the caller; deleting a node
// does not free it.
struct Node {
  void *entry;
  Node *left;
  Node *right;
  int height;
};

int height(const Node *n) { return n != nullptr ? n->height : 0; }

// Reads the stored heights of the children, so those must be correct first; updates therefore run
// from the bottom up.
void update(Node *n) { n->height = 1 + std::max(height(n->left), height(n->right)); }

// Needs a left child. That child's right subtree holds entries between the two nodes, so it can
// move under n without breaking the order.
Node *rotateRight(Node *n) {
  Node *l = n->left;
  n->left = l->right;
  l->right = n;
  // n is now below l, so its height must be renewed first.
  update(n);
  update(l);
  return l;
}

Node *rotateLeft(Node *n) {
  Node *r = n->right;
  n->right = r->left;
  r->left = n;
  update(n);
  update(r);
  return r;
}

// Expects both subtrees to be balanced and to differ in height by at most 2, as after one
// insertion or removal. Inserting 3, 1, 2 leaves 3 with left child 1, whose right child is 2:
// rotating 1 left and then 3 right puts 2 on top.
Node *rebalance(Node *n) {
  update(n);
  int balance = height(n->left) - height(n->right);
  if (balance > 1) {
    // Equal heights, possible after a removal, must take the single rotation; the double one could
    // leave the left node out of balance.
    if (height(n->left->left) < height(n->left->right))
      n->left = rotateLeft(n->left);
    return rotateRight(n);
  }
  if (balance < -1) {
    if (height(n->right->right) < height(n->right->left))
      n->right = rotateRight(n->right);
    return rotateLeft(n);
  }
  return n;
}

}  // namespace

struct AvlTree {
  Node *root;
  AvlCompareFn compare;
  size_t count;
};

namespace {

// Inserts entry below n; *result receives the inserted or present entry
// (null when out of memory).
Node *insertAt(AvlTree *t, Node *n, void *entry, void **result) {
  if (n == nullptr) {
    // If this fails, null goes back into the link that was already null, so the tree and its count
    // stay as they were.
    Node *made = new (std::nothrow) Node{entry, nullptr, nullptr, 1};
    *result = made != nullptr ? entry : nullptr;
    if (made != nullptr) t->count++;
    return made;
  }
  int c = t->compare(entry, n->entry);
  if (c == 0) {
    *result = n->entry;
    return n;
  }
  if (c < 0)
    n->left = insertAt(t, n->left, entry, result);
  else
    n->right = insertAt(t, n->right, entry, result);
  return rebalance(n);
}

// Unlinks the smallest node below n into *smallest.
Node *removeSmallest(Node *n, Node **smallest) {
  // The smallest node has no left child, so its right child can take its place. Its own links are
  // left stale for removeAt to overwrite.
  if (n->left == nullptr) {
    *smallest = n;
    return n->right;
  }
  n->left = removeSmallest(n->left, smallest);
  return rebalance(n);
}

// When the key is absent, *removed is not written, so the caller must set it to null beforehand.
Node *removeAt(AvlTree *t, Node *n, const void *key, void **removed) {
  if (n == nullptr) return nullptr;
  int c = t->compare(key, n->entry);
  if (c < 0) {
    n->left = removeAt(t, n->left, key, removed);
  } else if (c > 0) {
    n->right = removeAt(t, n->right, key, removed);
  } else {
    *removed = n->entry;
    t->count--;
    Node *left = n->left, *right = n->right;
    delete n;
    if (right == nullptr) return left;
    // The smallest node of the right subtree sorts after everything on the left and before the
    // rest on the right, so it can replace n. Removing 2 from 1, 2, 3 puts 3 on top with 1 as its
    // left child. Its old height is recomputed by rebalance.
    Node *smallest = nullptr;
    right = removeSmallest(right, &smallest);
    smallest->left = left;
    smallest->right = right;
    return rebalance(smallest);
  }
  return rebalance(n);
}

// Recurses to the left and loops to the right, releasing entries in ascending order. The right
// link is saved before the node is deleted.
void destroyAt(Node *n, AvlReleaseFn release) {
  while (n != nullptr) {
    destroyAt(n->left, release);
    Node *right = n->right;
    if (release != nullptr) release(n->entry);
    delete n;
    n = right;
  }
}

// A false from visit short-circuits through all callers and ends the walk. The right link is read
// after the visit, so visit must not insert or remove entries.
bool walkAt(const Node *n, AvlVisitFn visit, void *clientData) {
  if (n == nullptr) return true;
  return walkAt(n->left, visit, clientData) && visit(n->entry, clientData) &&
         walkAt(n->right, visit, clientData);
}

// Checks heights, balance and order below n; entries must lie strictly
// between low and high (null = unbounded).  Returns the height or -1.
int checkAt(const AvlTree *t, const Node *n, const void *low, const void *high) {
  if (n == nullptr) return 0;
  // Equality fails too, so duplicates are caught as well as misplaced entries.
  if (low != nullptr && t->compare(low, n->entry) >= 0) return -1;
  if (high != nullptr && t->compare(n->entry, high) >= 0) return -1;
  int l = checkAt(t, n->left, low, n->entry);
  int r = checkAt(t, n->right, n->entry, high);
  if (l < 0 || r < 0 || l - r > 1 || r - l > 1) return -1;
  int h = 1 + std::max(l, r);
  // A stored height that differs from the computed one also counts as damage, since rebalance
  // relies on it.
  return h == n->height ? h : -1;
}

size_t countAt(const Node *n) {
  return n == nullptr ? 0 : 1 + countAt(n->left) + countAt(n->right);
}

}  // namespace

AvlTree *avl_create(AvlCompareFn compare) {
  return new (std::nothrow) AvlTree{nullptr, compare, 0};
}

void avl_destroy(AvlTree *tree, AvlReleaseFn release) {
  if (tree == nullptr) return;
  destroyAt(tree->root, release);
  delete tree;
}

void *avl_insert(AvlTree *tree, void *entry) {
  void *result = nullptr;
  tree->root = insertAt(tree, tree->root, entry, &result);
  return result;
}

// The key is passed first to compare, as in insertion and removal, so a comparison function may
// treat its first argument as a key.
void *avl_find(const AvlTree *tree, const void *key) {
  const Node *n = tree->root;
  while (n != nullptr) {
    int c = tree->compare(key, n->entry);
    if (c == 0) return n->entry;
    n = c < 0 ? n->left : n->right;
  }
  return nullptr;
}

void *avl_remove(AvlTree *tree, const void *key) {
  void *removed = nullptr;
  tree->root = removeAt(tree, tree->root, key, &removed);
  return removed;
}

size_t avl_count(const AvlTree *tree) { return tree->count; }

void avl_walk(const AvlTree *tree, AvlVisitFn visit, void *clientData) {
  walkAt(tree->root, visit, clientData);
}

int avl_height(const AvlTree *tree) { return height(tree->root); }

// Nodes are counted only once the structure has passed, then compared with the running count.
bool avl_check(const AvlTree *tree) {
  return checkAt(tree, tree->root, nullptr, nullptr) >= 0 &&
         countAt(tree->root) == tree->count;
}
