// objects.h -- the reference-counted result objects handed to callers.
//
// Every object starts with a pointer to the static descriptor of its kind
// and a reference count.  Whoever receives an object (from a constructor,
// an accessor or a callback) owns one reference and gives it back with
// Dravi_FreeObject.  A delete decrements the count while it is above 0; an
// object whose count is then 0 is released with what it owns: a list
// object its list, a term object its reference to its list object, and the
// container kinds one reference to each object they hold.
//
// Every object is made with a count of 1: the reference of its receiver.
// Containers take over that reference when a producer stores a new object
// in them (result lists, segments, segment-info objects), except
// addVectorEntry, which takes a reference of its own.
//
// Kinds: 0 result list, 3 list, 4 term, 5 segment, 6 segment information,
// 8 vector.  Codes 0 to 11 are valid; the others are never produced.
#ifndef DRAVI_API_OBJECTS_H
#define DRAVI_API_OBJECTS_H

#include <cstdint>

#include "dravi/dravi.h"

struct PtrList;

enum ObjectKind : int32_t {
  kObjResultList = 0,
  kObjList = 3,
  kObjTerm = 4,
  kObjSegment = 5,
  kObjSeginfo = 6,
  kObjVector = 8
};

struct ObjectDescriptor {
  int32_t kind;
  void (*deleteOp)(DraviObject object);
  char *(*getString)(DraviObject object);
  DraviObject (*getList)(DraviObject object);
};

struct DraviObjectRec {
  const ObjectDescriptor *descriptor;
  int32_t refCount;  // references held; released when a delete leaves 0
};

struct ResultListObject {
  DraviObjectRec header;
  int32_t unknownWord;   // the set is an unknown-word segment
  int32_t count;         // entries in use
  int32_t room;          // entries made at creation
  DraviObject *entries;  // room + 1 slots, null after the last
};

struct ListObject {
  DraviObjectRec header;
  Term *list;         // owned
  int32_t duplicate;  // set by lookup for an earlier equivalent result
};

struct TermObject {
  DraviObjectRec header;
  DraviObject listObject;  // owns the tree; one reference held
  Term *term;              // inside that tree
};

struct SegmentObject {
  DraviObjectRec header;
  char *text;  // owned copy
  int32_t count;
  DraviObject *entries;  // count segment-info objects
};

struct SeginfoObject {
  DraviObjectRec header;
  DraviObject listObject;  // null, or one reference owned
  const char *contin;      // belongs to the producer
  const char *reentry;     // belongs to the producer
};

struct VectorObject {
  DraviObjectRec header;
  int32_t count;
  int32_t room;
  DraviObject *entries;
};

// The kind of an object, or -1 when it is not one of the library's.
int32_t objectKind(DraviObject object);

// Typed views; null when the object is not of that kind.
ResultListObject *asResultList(DraviObject object);
ListObject *asListObject(DraviObject object);
TermObject *asTermObject(DraviObject object);
SegmentObject *asSegment(DraviObject object);
SeginfoObject *asSeginfo(DraviObject object);
VectorObject *asVector(DraviObject object);

// Takes one more reference.
DraviObject retainObject(DraviObject object);

// The term inside a term object (the list inside a list object is
// exported: Dravi_GetTermFromListObject, dravi.h).
Term *Dravi_GetTermFromTermObject(DraviObject termObject);

// Copies of the lists of all entries of a vector, in entry order.
PtrList *Dravi_GetTermListFromVector(DraviObject vector);
// A vector holding a list object with a copy of each list, in list order.
DraviObject Dravi_GetVectorFromTermList(const PtrList *lists);

#endif  // DRAVI_API_OBJECTS_H
