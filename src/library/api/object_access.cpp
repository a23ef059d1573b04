// object_access.cpp -- the exported accessors of result objects.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/objects.h"
#include "base/name_list.h"
#include "base/trace.h"
#include "drl/drl_writer.h"
#include "drl/feature_types.h"
#include "drl/term.h"

namespace {

// A new term object for term in the tree of the same list object, handed
// to the caller with its one reference.
DraviObject relatedTerm(DraviObject termObject, Term *Term::*link) {
  // The member pointer link selects son or brother, so one function serves both directions. The
  // new object is tied to the same list object as the one it came from, and a null link is passed
  // on to newTermObj as it is.
  TermObject *t = asTermObject(termObject);
  if (t == nullptr || t->term == nullptr) return nullptr;
  return newTermObj(t->listObject, t->term->*link);
}

}  // namespace

extern "C" {

void Dravi_FreeObject(DraviObject object) {
  traceWrite("*** draviObj/Dravi_FreeObject\n");
  deleteObject(object);
}

char *Dravi_GetString(DraviObject object) {
  traceWrite("*** draviObj/Dravi_GetString\n");
  // The kind is checked before the descriptor is read. An object whose descriptor has no getString
  // entry has no text form and gives null.
  if (objectKind(object) < 0 || object->descriptor->getString == nullptr) return nullptr;
  char *text = object->descriptor->getString(object);
  traceWrite("    returned string:%s\n", text != nullptr ? text : "");
  return text;
}

DraviObject Dravi_GetList(DraviObject object) {
  traceWrite("*** draviObj/Dravi_GetList\n");
  if (objectKind(object) < 0 || object->descriptor->getList == nullptr) return nullptr;
  DraviObject list = object->descriptor->getList(object);
  // The compact text is built only while tracing is on. The temporary string lives until the
  // traceWrite call ends, so its c_str() stays valid there.
  if (traceOn && list != nullptr)
    traceWrite(" - %s\n", drlCompactText(Dravi_GetTermFromListObject(list)).c_str());
  return list;
}

DraviObject Dravi_GetResult(DraviObject resultList, int index) {
  traceWrite("*** draviObj/Dravi_GetResult - %d\n", index);
  ResultListObject *r = asResultList(resultList);
  if (r == nullptr || index < 0 || index >= r->count) return nullptr;
  // The entry itself is handed out, not a copy. retainObject gives the caller a reference of its
  // own, to be given back with Dravi_FreeObject.
  return retainObject(r->entries[index]);
}

int Dravi_IsUnknownWord(DraviObject resultList) {
  traceWrite("*** draviObj/Dravi_IsUnknownWord\n");
  ResultListObject *r = asResultList(resultList);
  return r != nullptr ? r->unknownWord : 0;
}

int Dravi_IsDuplicate(DraviObject listObject) {
  traceWrite("*** draviObj/Dravi_IsDuplicate\n");
  ListObject *l = asListObject(listObject);
  // Dravi_Lookup sets this mark in modes 1 and 2 by comparing a reading with the one delivered
  // just before it. For readings A, B, A with different features in A and B, the last A is
  // therefore not marked.
  return l != nullptr ? l->duplicate : 0;
}

DraviObject Dravi_GetVectorEntry(DraviObject vector, int index) {
  traceWrite("*** draviObj/Dravi_GetVectorEntry\n");
  VectorObject *v = asVector(vector);
  if (v == nullptr || index < 0 || index >= v->count) return nullptr;
  return retainObject(v->entries[index]);
}

DraviObject Dravi_GetFirstTerm(DraviObject listObject) {
  // Fetched ahead of the trace line because that line prints the list; a null result is traced as
  // empty text and then returned as null.
  ListObject *l = asListObject(listObject);
  if (traceOn)
    traceWrite("*** draviObj/Dravi_GetFirstTerm - %s\n",
               l != nullptr ? drlCompactText(l->list).c_str() : "");
  if (l == nullptr) return nullptr;
  return newTermObj(listObject, l->list);
}

DraviObject Dravi_GetSonTerm(DraviObject termObject) {
  traceWrite("*** draviObj/Dravi_GetSonTerm\n");
  return relatedTerm(termObject, &Term::son);
}

DraviObject Dravi_GetBrotherTerm(DraviObject termObject) {
  traceWrite("*** draviObj/Dravi_GetBrotherTerm\n");
  return relatedTerm(termObject, &Term::brother);
}

char *Dravi_GetTermType(DraviObject termObject) {
  traceWrite("*** draviObj/Dravi_GetTermType\n");
  TermObject *t = asTermObject(termObject);
  if (t == nullptr || t->term == nullptr) return nullptr;
  // The names are copied with strdup so that the caller can release the result with Dravi_Free,
  // which a string literal would not allow. A type outside these three gives null.
  switch (t->term->type) {
    case kTermCon: return strdup("CON");
    case kTermAut: return strdup("AUT");
    case kTermNil: return strdup("NIL");
    default: return nullptr;
  }
}

char *Dravi_GetTermString(DraviObject termObject) {
  traceWrite("*** draviObj/Dravi_GetTermString\n");
  TermObject *t = asTermObject(termObject);
  if (t == nullptr || t->term == nullptr || t->term->string == nullptr) return nullptr;
  return strdup(t->term->string);
}

int Dravi_GetTermOffset(DraviObject termObject) {
  traceWrite("*** draviObj/Dravi_GetTermOffset\n");
  TermObject *t = asTermObject(termObject);
  // In terms from Dravi_Lookup offsets count from 1, since lookupStart begins there: a word at the
  // very first input byte has offset 1. The 0 returned without a term is thus distinct from those
  // offsets.
  return t != nullptr && t->term != nullptr ? t->term->offset : 0;
}

int Dravi_GetTermLength(DraviObject termObject) {
  traceWrite("*** draviObj/Dravi_GetTermLength\n");
  TermObject *t = asTermObject(termObject);
  // For terms from Dravi_Lookup this is a byte count, end - start + 1, cut at the end of the
  // input: a span from 0 to 2 gives 3.
  return t != nullptr && t->term != nullptr ? t->term->length : 0;
}

char **Dravi_GetTermFeatures(DraviObject termObject) {
  // The trace line is left open here and the names are added to it one by one, so each way out of
  // the function has to write the newline.
  traceWrite("*** draviObj/Dravi_GetTermFeatures");
  TermObject *t = asTermObject(termObject);
  if (t == nullptr || t->term == nullptr) {
    traceWrite("\n");
    return nullptr;
  }
  // The first pass counts the features so that one block can hold all pointers and the closing
  // null: three features need four slots. A term without features gives a list holding just the
  // null, not a null pointer.
  size_t n = 0;
  for (const Feature *f = t->term->features; f != nullptr; f = f->next) n++;
  const char **names = static_cast<const char **>(malloc((n + 1) * sizeof(char *)));
  if (names == nullptr) {
    traceWrite("\n");
    return nullptr;
  }
  size_t i = 0;
  for (const Feature *f = t->term->features; f != nullptr; f = f->next) {
    // Only the pointer is stored, not a copy of the name. The caller frees the array alone and
    // must leave the strings in it untouched.
    names[i++] = f->name;
    traceWrite(" %s ", f->name != nullptr ? f->name : "");
  }
  names[i] = nullptr;
  traceWrite("\n");
  return const_cast<char **>(names);
}

char **Dravi_GetFeatureValues(DraviObject termObject, const char *featureName) {
  traceWrite("*** draviObj/Dravi_GetFeatureValues\n");
  TermObject *t = asTermObject(termObject);
  if (t == nullptr || t->term == nullptr || featureName == nullptr) return nullptr;
  std::vector<std::string> texts;
  for (const Feature *f = t->term->features; f != nullptr; f = f->next) {
    if (f->name == nullptr || strcmp(f->name, featureName) != 0) continue;
    for (int i = 0; i < f->count; i++) texts.push_back(drlValueText(f, i));
    // Flags follow the values as if they were values themselves, in the fixed order C, A, N. A
    // feature with values x and y and the flags C and N gives x, y, C, N.
    if (f->flags & kFlagC) texts.push_back("C");
    if (f->flags & kFlagA) texts.push_back("A");
    if (f->flags & kFlagN) texts.push_back("N");
    // Only the first feature of that name is read, even if the term names it twice.
    break;
  }
  // A name that matches no feature arrives here as an empty vector; the early null return above is
  // for a missing term or name.
  return makeNameList(texts);
}

DraviObject Dravi_GetSegmentInfo(DraviObject segment, int index) {
  traceWrite("*** draviObj/Dravi_GetSegmentInfo\n");
  SegmentObject *s = asSegment(segment);
  if (s == nullptr || index < 0 || index >= s->count) return nullptr;
  return retainObject(s->entries[index]);
}

char *Dravi_GetSeginfoContin(DraviObject seginfo) {
  traceWrite("*** draviObj/Dravi_GetSeginfoContin\n");
  SeginfoObject *s = asSeginfo(seginfo);
  // Null stands both for an object that is no segment info and for an entry without this name.
  // Otherwise the caller owns the copy.
  return s != nullptr && s->contin != nullptr ? strdup(s->contin) : nullptr;
}

char *Dravi_GetSeginfoReentry(DraviObject seginfo) {
  traceWrite("*** draviObj/Dravi_GetSeginfoReentry\n");
  SeginfoObject *s = asSeginfo(seginfo);
  return s != nullptr && s->reentry != nullptr ? strdup(s->reentry) : nullptr;
}

}  // extern "C"
