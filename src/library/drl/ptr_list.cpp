// ptr_list.cpp -- the counted pointer list.
#include "drl/ptr_list.h"

#include <cstdlib>

// The zeroed header is already a valid empty list: count 0 and no first node.
PtrList *PtrList_new() {
  return static_cast<PtrList *>(calloc(1, sizeof(PtrList)));
}

int PtrList_push(PtrList *list, void *item) {
  if (list == nullptr) return 0;
  // The node is obtained before the list is touched, so a failure leaves chain and count as they
  // were.
  PtrNode *node = static_cast<PtrNode *>(malloc(sizeof(PtrNode)));
  if (node == nullptr) return 0;
  node->item = item;
  // Pushing a, b, c therefore gives the order c, b, a.
  node->next = list->first;
  list->first = node;
  list->count++;
  return 1;
}

PtrList *PtrList_free(PtrList *list) {
  if (list == nullptr) return nullptr;
  PtrNode *node = list->first;
  while (node != nullptr) {
    // The link has to be read before its node is released.
    PtrNode *next = node->next;
    free(node);
    node = next;
  }
  free(list);
  return nullptr;
}

void PtrList_forEach(const PtrList *list, void (*fn)(void *item)) {
  if (list == nullptr) return;
  // The link is followed after fn returns, so fn may release the item but must not free the list.
  for (PtrNode *node = list->first; node != nullptr; node = node->next)
    fn(node->item);
}

void PtrList_forEachArg(const PtrList *list, void (*fn)(void *item, void *arg),
                        void *arg) {
  if (list == nullptr) return;
  for (PtrNode *node = list->first; node != nullptr; node = node->next)
    fn(node->item, arg);
}

// A null result is ambiguous if null items were pushed, since a matching null item looks like no
// match.
void *PtrList_find(const PtrList *list, const void *key,
                   int (*compare)(const void *key, const void *item)) {
  if (list == nullptr) return nullptr;
  for (PtrNode *node = list->first; node != nullptr; node = node->next) {
    if (compare(key, node->item) == 0) return node->item;
  }
  return nullptr;
}

void PtrList_reverse(PtrList *list) {
  if (list == nullptr) return;
  PtrNode *reversed = nullptr;
  PtrNode *node = list->first;
  // Each pass moves one node to the front of reversed: a, b, c becomes a, then b a, then c b a.
  // The count stays valid.
  while (node != nullptr) {
    PtrNode *next = node->next;
    node->next = reversed;
    reversed = node;
    node = next;
  }
  list->first = reversed;
}

PtrList *PtrList_copy(const PtrList *list) {
  if (list == nullptr) return nullptr;
  PtrList *copy = PtrList_new();
  if (copy == nullptr) return nullptr;
  // link is the address of the null that ends the copy, so nodes are added at the tail and keep
  // their order.
  PtrNode **link = &copy->first;
  for (PtrNode *node = list->first; node != nullptr; node = node->next) {
    PtrNode *made = static_cast<PtrNode *>(malloc(sizeof(PtrNode)));
    // Nodes made so far form a null-terminated chain, so the partial copy can be released as a
    // list.
    if (made == nullptr) return PtrList_free(copy);
    made->item = node->item;
    made->next = nullptr;
    *link = made;
    link = &made->next;
    copy->count++;
  }
  return copy;
}

int32_t PtrList_count(const PtrList *list) {
  return list == nullptr ? 0 : list->count;
}
