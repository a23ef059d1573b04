// ptr_list.h -- a counted singly linked list of untyped pointers.
//
// Contract: used to pass sets of DRL lists and other items between
// modules.  The list owns its nodes and its header, never its items.  New
// items go in front.  All functions accept a null list where they only
// read it.
#ifndef DRAVI_DRL_PTR_LIST_H
#define DRAVI_DRL_PTR_LIST_H

#include <cstdint>

struct PtrNode {
  void *item;
  PtrNode *next;
};

struct PtrList {
  int32_t count;
  PtrNode *first;
};

// An empty list, or null when memory runs out.
PtrList *PtrList_new();

// Inserts item at the front.  Returns 1, or 0 when memory runs out (or the
// list is null).
int PtrList_push(PtrList *list, void *item);

// Releases the nodes and the header, not the items.  Returns null.
PtrList *PtrList_free(PtrList *list);

// Calls fn with each item in list order; the second form passes arg too.
void PtrList_forEach(const PtrList *list, void (*fn)(void *item));
void PtrList_forEachArg(const PtrList *list, void (*fn)(void *item, void *arg),
                        void *arg);

// The first item for which compare(key, item) returns 0, else null.
void *PtrList_find(const PtrList *list, const void *key,
                   int (*compare)(const void *key, const void *item));

// Reverses the order of the nodes in place.
void PtrList_reverse(PtrList *list);

// A new list with the same items in the same order; null for a null list
// or when memory runs out.
PtrList *PtrList_copy(const PtrList *list);

// The number of items; 0 for a null list.
int32_t PtrList_count(const PtrList *list);

#endif  // DRAVI_DRL_PTR_LIST_H
