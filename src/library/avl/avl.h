// avl.h -- a height-balanced binary search tree of untyped entries.
//
// The tree orders caller-owned entries by a comparison function given at
// creation; it never looks inside an entry.  Insertion, lookup and removal
// take O(log n) comparisons: the heights of the two subtrees of every node
// differ by at most one.  Entries that compare equal are not stored twice:
// avl_insert then returns the entry already present.
//
// The tree does not own the entries; avl_destroy hands each one to an
// optional release function.
#ifndef DRAVI_AVL_AVL_H
#define DRAVI_AVL_AVL_H

#include <cstddef>

// Returns <0, 0 or >0 as a orders before, equal to or after b.
typedef int (*AvlCompareFn)(const void *a, const void *b);
typedef void (*AvlReleaseFn)(void *entry);
// Visits one entry; returns false to stop the walk.
typedef bool (*AvlVisitFn)(void *entry, void *clientData);

struct AvlTree;

// Makes an empty tree ordered by compare.  Null when memory is exhausted.
AvlTree *avl_create(AvlCompareFn compare);

// Releases the tree, passing each entry to release when it is not null.
void avl_destroy(AvlTree *tree, AvlReleaseFn release);

// Inserts entry.  Returns entry when it was inserted, the present entry
// when an equal one exists, and null when memory is exhausted.
void *avl_insert(AvlTree *tree, void *entry);

// The stored entry equal to key (key need only be comparable), or null.
void *avl_find(const AvlTree *tree, const void *key);

// Removes and returns the stored entry equal to key, or null.
void *avl_remove(AvlTree *tree, const void *key);

// Number of entries.
size_t avl_count(const AvlTree *tree);

// Visits the entries in ascending order until visit returns false.
void avl_walk(const AvlTree *tree, AvlVisitFn visit, void *clientData);

// Height of the tree (0 when empty) and a full check of the ordering and
// balance invariants, for tests.
int avl_height(const AvlTree *tree);
bool avl_check(const AvlTree *tree);

#endif  // DRAVI_AVL_AVL_H
