// btree_error.h -- the library's error state, one per thread: the number of
// the operation the thread ran last, the context of its failure and the
// error.
#ifndef DRAVI_BTREE_BTREE_ERROR_H
#define DRAVI_BTREE_BTREE_ERROR_H

#include "btree/btree.h"

namespace btree {

enum Function {
  kFnNone = 0, kFnInit = 1, kFnExit = 2, kFnClose = 3, kFnCreate = 4,
  kFnFlush = 5, kFnOpen = 6, kFnHead = 7, kFnTail = 8, kFnNext = 9,
  kFnPrev = 10, kFnCurr = 11, kFnKey = 12, kFnKeyLen = 13, kFnInsert = 14,
  kFnDelete = 15, kFnModify = 16, kFnFind = 17, kFnFindItem = 18,
  kFnMark = 19, kFnFindMark = 20, kFnBufCnt = 21, kFnBufSize = 22,
  kFnAddBufs = 23, kFnRmBufs = 24, kFnDepth = 25, kFnBlkSize = 26
};

// The error numbers are public: CbError in btree/btree.h.

enum Context {
  kCtxNone = 0, kCtxCreate = 1, kCtxOpen = 2, kCtxRelease = 3,
  kCtxAllocPool = 4, kCtxReleasePool = 5, kCtxAllocControl = 6,
  kCtxReadControl = 7, kCtxWriteControl = 8, kCtxMakeControl = 9,
  kCtxArgs = 10, kCtxAllocTree = 11, kCtxFreeTree = 12, kCtxGetItem = 13,
  kCtxLastLeaf = 14, kCtxCurrLeaf = 15, kCtxNextKey = 16, kCtxPrevKey = 17,
  kCtxCloseFile = 18, kCtxGetKey = 19, kCtxFindLeaf = 20, kCtxInsertKey = 21,
  kCtxFirstNode = 22, kCtxEmptyBlock = 23, kCtxLowPath = 24,
  kCtxDeleteEmpty = 25, kCtxDeleteUnused = 26, kCtxDeleteKey = 27,
  kCtxShiftRight = 28, kCtxShiftLeft = 29, kCtxSubTree = 30,
  kCtxLowPathLeaf = 31, kCtxFixRight = 32, kCtxFixLeft = 33,
  kCtxMoveRight = 34, kCtxMoveLeft = 35, kCtxLowPathRight = 36,
  kCtxLowPathLeft = 37, kCtxNewRoot = 38, kCtxRightSibling = 39,
  kCtxLeftSibling = 40, kCtxKeyCount = 41, kCtxResync = 42,
  kCtxSwapKey = 43, kCtxSameParent = 44, kCtxNodeSpace = 45,
  kCtxRemoveUnused = 46, kCtxJoin = 47, kCtxRemoveRoot = 48,
  kCtxFlush = 49, kCtxMark = 50
};

// Stores the number of the operation now running.
void setFunction(int fn);
// Resets context and error to 0.
void clearError();
// Records a failure: what was being done and what went wrong.
void setError(int context, int error);
// True when an error is recorded (error number not 0).
bool errorSet();

// Writes a printf-style anomaly line through the function installed with
// cbsettrace, if any.
void btreeTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace btree

#endif  // DRAVI_BTREE_BTREE_ERROR_H
