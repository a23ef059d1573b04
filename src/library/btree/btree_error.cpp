// btree_error.cpp -- error state, its name tables and the error report.
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "btree/btree.h"
#include "btree/btree_error.h"

namespace btree {
namespace {

// Each thread has its own error state, so that a failure is read by the
// thread that met it, whatever other threads run in between.  Every
// operation writes it; the initial-exec model makes that a plain access
// relative to the thread pointer.
struct ErrorState {
  int function;
  int context;
  int error;
};

__attribute__((tls_model("initial-exec"))) thread_local ErrorState g_state = {0, 0, 0};

// Installed once by the layer above, read by every thread.
std::atomic<CbTraceFn> g_trace{nullptr};

// Indexed by the Function numbers of btree_error.h, so the order here must follow that enum.
const char* const kFunctionTexts[] = {
    "no function set", "cbinit", "cbexit", "cbclose", "cbcreate", "cbflush",
    "cbopen", "cbhead", "cbtail", "cbnext", "cbprev", "cbcurr", "cbkey",
    "cbkeylen", "cbinsert", "cbdelete", "cbmodify", "cbfind", "cbfinditem",
    "cbmark", "cbfindmark", "cbbufcnt", "cbbufsize", "cbaddbufs", "cbrmbufs",
    "cbdepth", "cbblksize"};
// Catches an enum extended without a text, or the reverse, at compile time. Two texts in swapped
// places would still pass, since only the count is compared.
static_assert(sizeof kFunctionTexts / sizeof *kFunctionTexts == kFnBlkSize + 1,
              "one text for each function number");

// Indexed by the public CbError numbers, with "no error" at 0.
const char* const kErrorTexts[] = {
    "no error",
    "cannot create a btree file",
    "cannot open a btree file",
    "no buffer pool",
    "buffer pool error",
    "out of memory",
    "error getting disk block",
    "error getting empty block",
    "error putting disk block",
    "error releasing disk block",
    "error flushing blocks to disk",
    "error closing LRU buffered file",
    "control record parity error",
    "btree block size error",
    "invalid control record pointer",
    "invalid tree pointer",
    "invalid block or index cursor",
    "duplicate key not allowed",
    "duplicate key/item pair",
    "tree has no index entries",
    "node in tree is corrupted",
    "key not found",
    "no mark in index",
    "index file is open for reading only"};
static_assert(sizeof kErrorTexts / sizeof *kErrorTexts == CB_ERR_READ_ONLY + 1,
              "one text for each error number");

// Indexed by the Context numbers. A context says what was being done, and together with the error
// number it tells where an operation gave up.
const char* const kContextTexts[] = {
    "no context set",
    "creating new btree file",
    "opening btree file for read/write",
    "releasing all resources",
    "allocating buffer pool",
    "releasing buffer pool",
    "allocating control record",
    "reading control record",
    "writing control record",
    "making new control record",
    "validating arguments",
    "allocating a new tree",
    "releasing tree structure space",
    "getting item from leaf",
    "positioning to last leaf",
    "positioning to current leaf",
    "positioning to next key",
    "positioning to previous key",
    "physically closing file",
    "getting current key",
    "finding leaf containing key",
    "inserting key into node",
    "making first node in a tree",
    "getting unused or new empty block",
    "getting low path value",
    "deleting from empty tree",
    "deleting from unused block",
    "deleting key from node",
    "shifting keys to right sibling",
    "shifting keys to left sibling",
    "locating sub-tree containing key",
    "locating leaf at end of low path",
    "fixing right sibling pointer",
    "fixing left sibling pointer",
    "moving keys to right sibling",
    "moving keys to left sibling",
    "moving low path key to the right",
    "moving low path key to the left",
    "making new root node",
    "getting block number of right sibling",
    "getting block number of left sibling",
    "get key count from node",
    "re-syncronizing parent and child nodes",
    "swapping key in parent for new key",
    "checking for same parent",
    "checking node space",
    "removing unused keys in parent",
    "joining two nodes",
    "removing root node",
    "flushing btree to disk",
    "positioning to mark in index"};
static_assert(sizeof kContextTexts / sizeof *kContextTexts == kCtxMark + 1,
              "one text for each context number");

// The table length comes from the array type, so each table brings its own bound. Numbers from
// callers may be anything: -1 or a number one past the end gives the unknown text instead of
// reading outside the table.
template <size_t N>
const char* lookup(const char* const (&table)[N], int n, const char* unknown) {
  if (n < 0 || static_cast<size_t>(n) >= N) return unknown;
  return table[n];
}

}  // namespace

// Leaves context and error alone. An operation that does not also call clearError keeps the error
// of an earlier call visible.
void setFunction(int fn) { g_state.function = fn; }
void clearError() {
  g_state.context = 0;
  g_state.error = 0;
}
// Overwrites both values, so the last failure recorded is the one reported. Code that cleans up
// after a failure therefore records its error after the cleanup.
void setError(int context, int error) {
  g_state.context = context;
  g_state.error = error;
}
bool errorSet() { return g_state.error != 0; }

void btreeTrace(const char* format, ...) {
  // The pointer is loaded once and tested and called from the local copy, so another thread that
  // removes the trace function in between cannot cause a call through null. The acquire pairs with
  // the release in cbsettrace.
  CbTraceFn fn = g_trace.load(std::memory_order_acquire);
  if (fn == nullptr) return;
  va_list args;
  va_start(args, format);
  fn(format, args);
  va_end(args);
}

}  // namespace btree

using namespace btree;

// These three read the calling thread's state and change nothing, so they can be called in any
// order after a failure. A thread cannot see another thread's error through them.
int cbfunction(void) { return g_state.function; }
int cbcontext(void) { return g_state.context; }
int cberror(void) { return g_state.error; }

// The three text functions accept any number and return string literals, which stay valid for the
// life of the program and must not be freed.
const char* cbfunctionText(int n) {
  return lookup(kFunctionTexts, n, "Unknown cbt function number");
}
const char* cbcontextText(int n) {
  return lookup(kContextTexts, n, "Unknown cbt context number");
}
const char* cberrorText(int n) {
  return lookup(kErrorTexts, n, "Unknown cbt error number");
}

// Writes the state as two lines through the trace function and prints nothing when none is
// installed. The error is not cleared, so it can be read or reported again afterwards.
void cbreport(void) {
  btreeTrace("context: %s, function: %s\n%s\n", cbcontextText(g_state.context),
             cbfunctionText(g_state.function), cberrorText(g_state.error));
}

// Passing null turns tracing off. A call already under way in another thread may still finish with
// the previous function.
void cbsettrace(CbTraceFn fn) { btree::g_trace.store(fn, std::memory_order_release); }
