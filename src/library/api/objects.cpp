// objects.cpp -- object descriptors, constructors and deletion.
#include "api/objects.h"

#include <cstdlib>
#include <cstring>

#include "base/trace.h"
#include "drl/drl_writer.h"
#include "drl/ptr_list.h"
#include "drl/term.h"
#include "drl/term_pool.h"

namespace {

// Result lists and list objects come and go with every cut of a lookup:
// they and a short entry array live in pool blocks.
template <typename T>
T *makePooledObject(const ObjectDescriptor *kind) {
  // pool_allocBlock takes no size, so a type larger than one block would run past its end; the
  // check stops that at compile time.
  static_assert(sizeof(T) <= kPoolBlockSize, "the object must fit a pool block");
  T *object = static_cast<T *>(pool_allocBlock());
  if (object == nullptr) return nullptr;
  object->header.descriptor = kind;
  object->header.refCount = 1;
  return object;
}

// Counts slots, not entries: an array for room entries needs room + 1 slots. If a block held 8
// pointers, room 7 would need all 8 and still fit, while room 8 would need 9 and go to the heap.
constexpr int32_t kPooledEntries = static_cast<int32_t>(kPoolBlockSize / sizeof(DraviObject));

// An entry array of room + 1 slots, zeroed.
DraviObject *newEntryArray(int32_t room) {
  if (room < kPooledEntries) return static_cast<DraviObject *>(pool_allocBlock());
  return static_cast<DraviObject *>(calloc(static_cast<size_t>(room) + 1, sizeof(DraviObject)));
}

// Chooses between pool and heap by the same test as newEntryArray, so room must be the value the
// array was made with. Changing a result list's room after creation could hand a heap array to the
// pool, or a pool block to free.
void releaseEntryArray(DraviObject *entries, int32_t room) {
  if (room < kPooledEntries)
    pool_releaseBlock(entries);
  else
    free(entries);
}


// Declared ahead because the descriptors below take the addresses of these functions before their
// bodies appear.
void deleteResultList(DraviObject object);
void deleteListObj(DraviObject object);
void deleteTermObj(DraviObject object);
void deleteSegmentObj(DraviObject object);
void deleteSeginfoObj(DraviObject object);
void deleteVectorObj(DraviObject object);
char *getStrFromList(DraviObject object);
char *getStrFromSegment(DraviObject object);
char *getStrFromSeginfo(DraviObject object);
DraviObject getListFromSeginfo(DraviObject object);

// An object's kind is the address of its descriptor, not its contents, so there must be exactly
// one descriptor per kind and it must outlive every object. A null operation means that the kind
// has no string or list to give.
const ObjectDescriptor kResultListKind = {kObjResultList, deleteResultList, nullptr, nullptr};
const ObjectDescriptor kListKind = {kObjList, deleteListObj, getStrFromList, nullptr};
const ObjectDescriptor kTermKind = {kObjTerm, deleteTermObj, nullptr, nullptr};
const ObjectDescriptor kSegmentKind = {kObjSegment, deleteSegmentObj, getStrFromSegment,
                                       nullptr};
const ObjectDescriptor kSeginfoKind = {kObjSeginfo, deleteSeginfoObj, getStrFromSeginfo,
                                       getListFromSeginfo};
const ObjectDescriptor kVectorKind = {kObjVector, deleteVectorObj, nullptr, nullptr};

// objectKind accepts only descriptors listed here. A new kind must be added, or its typed view
// returns null and deleteObject refuses to release it.
const ObjectDescriptor *const kKinds[] = {&kResultListKind, &kListKind,    &kTermKind,
                                          &kSegmentKind,    &kSeginfoKind, &kVectorKind};

// Drops one reference; true when the object is to be released now.
bool dropReference(DraviObject object) {
  // The count never goes below 0. With two references the first call leaves 1 and returns false;
  // the second leaves 0 and returns true.
  if (object->refCount > 0) object->refCount--;
  return object->refCount == 0;
}

// Gives back one reference per filled slot. Null slots are skipped because a segment sets its
// count at creation, before its entries are stored.
void deleteEntries(DraviObject *entries, int32_t count) {
  for (int32_t i = 0; i < count; i++)
    if (entries[i] != nullptr) deleteObject(entries[i]);
}

// Gives back the entries first, then their array, then the object, since count, room and entries
// are all read from the object. The cast works because the header is the first member of each
// object struct, so both share one address.
void deleteResultList(DraviObject object) {
  traceWrite("*** draviObj/deleteResultLst\n");
  if (!dropReference(object)) return;
  ResultListObject *r = reinterpret_cast<ResultListObject *>(object);
  deleteEntries(r->entries, r->count);
  releaseEntryArray(r->entries, r->room);
  pool_releaseBlock(r);
}

void deleteListObj(DraviObject object) {
  traceWrite("*** draviObj/deleteListObj\n");
  if (!dropReference(object)) return;
  ListObject *l = reinterpret_cast<ListObject *>(object);
  Lst_freeList(l->list);
  pool_releaseBlock(l);
}

// The term itself is not freed: it lies inside the tree of the list object, which goes only when
// its own last reference is dropped. If a caller deletes a list while a term object still refers
// to it, the count falls from 2 to 1 and the term stays usable.
void deleteTermObj(DraviObject object) {
  traceWrite("*** draviObj/deleteTermObj\n");
  if (!dropReference(object)) return;
  TermObject *t = reinterpret_cast<TermObject *>(object);
  if (t->listObject != nullptr) deleteObject(t->listObject);
  free(t);
}

// Everything here came from calloc or strdup, so it goes back through free and not to the pool.
void deleteSegmentObj(DraviObject object) {
  traceWrite("*** draviObj/deleteSegmentObj\n");
  if (!dropReference(object)) return;
  SegmentObject *s = reinterpret_cast<SegmentObject *>(object);
  deleteEntries(s->entries, s->count);
  free(s->entries);
  free(s->text);
  free(s);
}

// contin and reentry are left alone because they belong to the producer; only the reference to the
// list object is given back.
void deleteSeginfoObj(DraviObject object) {
  traceWrite("*** draviObj/deleteSeginfoObj\n");
  if (!dropReference(object)) return;
  SeginfoObject *s = reinterpret_cast<SeginfoObject *>(object);
  if (s->listObject != nullptr) deleteObject(s->listObject);
  free(s);
}

void deleteVectorObj(DraviObject object) {
  traceWrite("*** draviObj/deleteVectorObj\n");
  if (!dropReference(object)) return;
  VectorObject *v = reinterpret_cast<VectorObject *>(object);
  deleteEntries(v->entries, v->count);
  free(v->entries);
  free(v);
}

// strdup must not be given null, so a missing text yields null instead of a copy.
char *copyOf(const char *text) { return text != nullptr ? strdup(text) : nullptr; }

char *getStrFromList(DraviObject object) {
  return drlNewString(drlCompactText(reinterpret_cast<ListObject *>(object)->list));
}

char *getStrFromSegment(DraviObject object) {
  return copyOf(reinterpret_cast<SegmentObject *>(object)->text);
}

char *getStrFromSeginfo(DraviObject object) {
  return copyOf(reinterpret_cast<SeginfoObject *>(object)->contin);
}

// Adds a reference for the receiver, who must give it back; the segment-info object keeps its own.
// A null list object passes through as null.
DraviObject getListFromSeginfo(DraviObject object) {
  return retainObject(reinterpret_cast<SeginfoObject *>(object)->listObject);
}

// Heap counterpart of makePooledObject: calloc zeroes the fields after the header, so counts start
// at 0 and pointers at null. Objects made here must be released with free.
template <typename T>
T *makeObject(const ObjectDescriptor *kind) {
  T *object = static_cast<T *>(calloc(1, sizeof(T)));
  if (object == nullptr) return nullptr;
  object->header.descriptor = kind;
  object->header.refCount = 1;
  return object;
}

// Checks the kind before casting, so a null object or one of another kind yields null and not a
// misread struct.
template <typename T>
T *view(DraviObject object, int32_t kind) {
  return objectKind(object) == kind ? reinterpret_cast<T *>(object) : nullptr;
}

}  // namespace

int32_t objectKind(DraviObject object) {
  if (object == nullptr) return -1;
  for (const ObjectDescriptor *kind : kKinds)
    if (object->descriptor == kind) return kind->kind;
  return -1;
}

ResultListObject *asResultList(DraviObject o) { return view<ResultListObject>(o, kObjResultList); }
ListObject *asListObject(DraviObject o) { return view<ListObject>(o, kObjList); }
TermObject *asTermObject(DraviObject o) { return view<TermObject>(o, kObjTerm); }
SegmentObject *asSegment(DraviObject o) { return view<SegmentObject>(o, kObjSegment); }
SeginfoObject *asSeginfo(DraviObject o) { return view<SeginfoObject>(o, kObjSeginfo); }
VectorObject *asVector(DraviObject o) { return view<VectorObject>(o, kObjVector); }

DraviObject retainObject(DraviObject object) {
  if (object != nullptr) object->refCount++;
  return object;
}

Term *Dravi_GetTermFromTermObject(DraviObject termObject) {
  TermObject *t = asTermObject(termObject);
  return t != nullptr ? t->term : nullptr;
}

// Returns deep copies that the caller must free along with the PtrList; the vector is left
// unchanged. A null result means a wrong kind or no memory, while an empty vector gives an empty
// PtrList.
PtrList *Dravi_GetTermListFromVector(DraviObject vector) {
  VectorObject *v = asVector(vector);
  if (v == nullptr) return nullptr;
  PtrList *lists = PtrList_new();
  if (lists == nullptr) return nullptr;
  // Pushing puts in front: walk backwards to keep entry order.
  for (int32_t i = v->count; i-- > 0;) {
    Term *copy = Lst_copyList(Dravi_GetTermFromListObject(v->entries[i]));
    // A copy that could not be pushed has no other owner, so it is freed here.
    if (!PtrList_push(lists, copy)) Lst_freeList(copy);
  }
  return lists;
}

// Copies each list through newListObj, so the source lists remain the caller's to free. A null
// lists argument gives an empty vector.
DraviObject Dravi_GetVectorFromTermList(const PtrList *lists) {
  int32_t n = lists != nullptr ? lists->count : 0;
  DraviObject vector = newVectorObj(n);
  if (vector == nullptr || lists == nullptr) return vector;
  for (const PtrNode *node = lists->first; node != nullptr; node = node->next) {
    DraviObject entry = newListObj(static_cast<Term *>(node->item));
    if (entry == nullptr) continue;
    addVectorEntry(vector, entry);
    deleteObject(entry);  // the vector holds its own reference now
  }
  return vector;
}

extern "C" {

// The result is borrowed: it stays owned by the list object and lasts only as long as that object.
// Use Lst_copyList to keep it longer.
Term *Dravi_GetTermFromListObject(DraviObject listObject) {
  ListObject *l = asListObject(listObject);
  return l != nullptr ? l->list : nullptr;
}

DraviObject newResultList(int n) {
  traceWrite("*** draviObj/newResultList\n");
  if (n < 0) n = 0;
  ResultListObject *r = makePooledObject<ResultListObject>(&kResultListKind);
  if (r == nullptr) return nullptr;
  r->entries = newEntryArray(n);
  if (r->entries == nullptr) {
    pool_releaseBlock(r);
    return nullptr;
  }
  r->room = n;
  return &r->header;
}

// Takes over the list without copying it, but only on success. When null comes back the caller
// still owns the list, which is why newListObj frees its copy in that case.
DraviObject passListObj(struct Term *list) {
  ListObject *l = makePooledObject<ListObject>(&kListKind);
  if (l == nullptr) return nullptr;
  l->list = list;
  return &l->header;
}

DraviObject newListObj(struct Term *list) {
  Term *copy = Lst_copyList(list);
  // A null list is allowed and makes a list object with no list; only a null copy of a non-null
  // list counts as a failure.
  if (list != nullptr && copy == nullptr) return nullptr;
  DraviObject object = passListObj(copy);
  if (object == nullptr) Lst_freeList(copy);
  return object;
}

// Adds its own reference to the list object, so the caller keeps and must still give back the one
// it had. Both failure exits come before that step, so a failed call leaves the count unchanged.
// The term must lie inside that list's tree.
DraviObject newTermObj(DraviObject listObject, struct Term *term) {
  if (term == nullptr) return nullptr;
  TermObject *t = makeObject<TermObject>(&kTermKind);
  if (t == nullptr) return nullptr;
  t->listObject = retainObject(listObject);
  t->term = term;
  return &t->header;
}

DraviObject newSegmentObj(const char *text, int n) {
  if (n < 0) n = 0;
  SegmentObject *s = makeObject<SegmentObject>(&kSegmentKind);
  if (s == nullptr) return nullptr;
  s->text = strdup(text != nullptr ? text : "");
  // The extra slot leaves a null after the last entry and keeps the allocation non-empty when n is
  // 0.
  s->entries = static_cast<DraviObject *>(calloc(static_cast<size_t>(n) + 1, sizeof(DraviObject)));
  // One branch serves both failed allocations because free accepts null.
  if (s->text == nullptr || s->entries == nullptr) {
    free(s->text);
    free(s->entries);
    free(s);
    return nullptr;
  }
  // The count is n from the start although the slots are still null; the producer fills them
  // afterwards.
  s->count = n;
  return &s->header;
}

// Unlike newTermObj, this takes over the caller's reference without adding one, and on failure the
// caller still holds it. The two strings are stored as pointers and must outlive the object.
DraviObject newSeginfoObj(DraviObject listObject, const char *contin, const char *reentry) {
  SeginfoObject *s = makeObject<SeginfoObject>(&kSeginfoKind);
  if (s == nullptr) return nullptr;
  s->listObject = listObject;
  s->contin = contin;
  s->reentry = reentry;
  return &s->header;
}

// Unlike a segment, a vector starts with count 0 and room n; addVectorEntry raises the count as it
// fills slots.
DraviObject newVectorObj(int n) {
  traceWrite("*** draviObj/newVectorObj\n");
  if (n < 0) n = 0;
  VectorObject *v = makeObject<VectorObject>(&kVectorKind);
  if (v == nullptr) return nullptr;
  v->entries = static_cast<DraviObject *>(calloc(static_cast<size_t>(n) + 1, sizeof(DraviObject)));
  if (v->entries == nullptr) {
    free(v);
    return nullptr;
  }
  v->room = n;
  return &v->header;
}

// Room is fixed at creation and the array never grows, so a full vector refuses the entry and
// returns 0. With room 2, the third call fails. The reference is taken only on success, and the
// caller keeps its own either way.
int addVectorEntry(DraviObject vector, DraviObject listObject) {
  VectorObject *v = asVector(vector);
  if (v == nullptr || listObject == nullptr) return 0;
  if (v->count >= v->room) {
    traceWrite("$$$ vector is full (%d entries)\n", v->room);
    return 0;
  }
  v->entries[v->count++] = retainObject(listObject);
  return 1;
}

void deleteObject(DraviObject object) {
  traceWrite("*** draviObj/deleteObject\n");
  if (object == nullptr) return;
  if (objectKind(object) < 0) {
    // Not one of ours (or already released and reused): leave it alone.
    traceWrite("$$$ Invalid object type !\n");
    return;
  }
  if (object->refCount <= 0) traceWrite("    Object is already free!\n");
  // The descriptor's function drops the reference and releases the object only if none remain, so
  // the object may still be alive afterwards.
  object->descriptor->deleteOp(object);
}

}  // extern "C"
