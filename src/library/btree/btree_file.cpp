// btree_file.cpp -- the pool and library calls, index files, headers and
// handles: cbinit, cbexit, the buffer counts, cbcreate, cbopen, cbclose,
// cbflush, cbdepth and cbblksize.
#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "btree/btree.h"
#include "btree/btree_error.h"
#include "btree/btree_internal.h"
#include "btree/btree_io.h"
#include "btree/btree_lock.h"

namespace btree {

// Constant-initialised and trivially destroyed, so that it serves calls made
// before any constructor and from exit handlers alike.
std::mutex& libraryMutex() {
  static std::mutex mutex;
  return mutex;
}

// The pool's size as cbinit, cbaddbufs and cbrmbufs leave it; both values are 0 while there is no
// pool. They are read and written under the library lock.
int g_bufCount = 0;
int g_bufSize = 0;

// The lists are made on first use and never destroyed: a host may release
// its last handle from an exit handler that runs after function-local
// statics made later than the handler's registration are gone.
std::vector<std::unique_ptr<TreeHeader>>& headerList() {
  static auto* list = new std::vector<std::unique_ptr<TreeHeader>>;
  return *list;
}

std::vector<std::unique_ptr<TreeHandle>>& handleList() {
  static auto* list = new std::vector<std::unique_ptr<TreeHandle>>;
  return *list;
}

// Bytes compare as unsigned, and a key that is a prefix of another sorts first. Skipping memcmp
// for an empty key means its pointer is never handed to it.
int defaultCompare(const void* a, int alen, const void* b, int blen) {
  int n = std::min(alen, blen);
  if (n > 0) {
    int c = std::memcmp(a, b, static_cast<size_t>(n));
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return alen < blen ? -1 : (alen > blen ? 1 : 0);
}

namespace {

// Compares addresses only, so a stale pointer can be tested without being followed.
bool headerKnown(const TreeHeader* hdr) {
  for (const auto& p : headerList())
    if (p.get() == hdr) return true;
  return false;
}

// The path is compared as given, without resolving it. All handles opened under one path share the
// header found here, and with it the control words and the file.
TreeHeader* findHeader(const char* path) {
  for (const auto& p : headerList())
    if (p->path == path) return p.get();
  return nullptr;
}

// The list owns the handle, so this destroys it; h must not be used afterwards.
void eraseHandle(TreeHandle* h) {
  auto& l = handleList();
  l.erase(std::remove_if(l.begin(), l.end(),
                         [h](const std::unique_ptr<TreeHandle>& p) { return p.get() == h; }),
          l.end());
}

// Destroys the header but does not close its file, which callers must do first.
void eraseHeader(TreeHeader* hdr) {
  auto& l = headerList();
  l.erase(std::remove_if(l.begin(), l.end(),
                         [hdr](const std::unique_ptr<TreeHeader>& p) { return p.get() == hdr; }),
          l.end());
}

void encodeControl(const TreeHeader& hdr, uint8_t* rec) {
  // The parity is computed from the words just stored in rec, so it has to come last.
  for (int i = 0; i < kCtlParity; ++i) put32(rec + 4 * i, hdr.ctl[i]);
  putU32(rec + 28, controlParity(rec));
}

// Writes the file's dirty buffers, then the control record.  A file open
// for reading only has nothing to write.
bool flushHeader(TreeHeader* hdr) {
  if (hdr->file != nullptr && hdr->file->readOnly) return true;
  // The control record is written even if some blocks could not be, and either failure makes the
  // result false. If both fail, the error recorded is that of the control record.
  bool ok = true;
  if (lru_flushFile(hdr->file) != LruStatus::kOk) {
    setError(kCtxFlush, CB_ERR_FLUSH);
    ok = false;
  }
  if (!writeControl(hdr)) ok = false;
  return ok;
}

// Drops a handle; closes the file and drops the header with the last one.
// Returns false (error 11 in context 18) when the file close fails.
bool releaseHandle(TreeHandle* h) {
  // The header pointer is taken out first, because erasing the handle destroys h.
  TreeHeader* hdr = h->header;
  eraseHandle(h);
  // While other handles share the header, the file stays open and only this handle goes.
  if (--hdr->openCount > 0) return true;
  bool ok = lru_closeFile(hdr->file) == LruStatus::kOk;
  eraseHeader(hdr);
  if (!ok) setError(kCtxCloseFile, CB_ERR_CLOSE_FILE);
  return ok;
}

// Makes a handle on a header (found by path or new).  *made tells whether
// the header was made here.
TreeHandle* makeHandle(const char* path, CbCompareFn compare, TreeHeader** hdrOut, bool* made) {
  *made = false;
  TreeHeader* hdr = findHeader(path);
  if (!hdr) {
    try {
      auto p = std::make_unique<TreeHeader>();
      p->path = path;
      hdr = p.get();
      headerList().push_back(std::move(p));
      *made = true;
    } catch (const std::bad_alloc&) {
      setError(kCtxAllocControl, CB_ERR_MEMORY);
      return nullptr;
    }
  }
  try {
    auto h = std::make_unique<TreeHandle>();
    // The header's openCount is not raised here. cbcreate and openTree do that as their last step,
    // so a failure before then can be undone with discard.
    h->header = hdr;
    h->compare = compare ? compare : defaultCompare;
    TreeHandle* raw = h.get();
    handleList().push_back(std::move(h));
    *hdrOut = hdr;
    return raw;
  } catch (const std::bad_alloc&) {
    // A header that existed before belongs to other handles and must survive the failure.
    if (*made) eraseHeader(hdr);
    setError(kCtxAllocTree, CB_ERR_MEMORY);
    return nullptr;
  }
}

// True when the file's first 32 bytes can be read and fail the parity.
bool controlRecordDamaged(const char* path) {
  int fd = btreeIo().open(path, O_RDONLY, 0);
  if (fd < 0) return false;
  uint8_t rec[kControlSize];
  bool ok = ioReadFull(fd, rec, kControlSize, 0);
  btreeIo().close(fd);
  return ok && getU32(rec + 28) != controlParity(rec);
}

// Undoes makeHandle after a failed create or open. A header made by this call goes with its file,
// if one was opened; a shared one is left alone. Callers record the error afterwards.
void discard(TreeHandle* h, TreeHeader* hdr, bool madeHeader) {
  eraseHandle(h);
  if (madeHeader) {
    if (hdr->file) lru_closeFile(hdr->file);
    eraseHeader(hdr);
  }
}

}  // namespace

bool validHandle(TreeHandle* h) {
  bool known = false;
  // The pointer is looked up among the live handles before anything is read through it, so null,
  // closed or foreign pointers are refused without being followed.
  for (const auto& p : handleList())
    if (p.get() == h) known = true;
  if (!h || !known) {
    setError(kCtxArgs, CB_ERR_TREE);
    return false;
  }
  if (!headerKnown(h->header)) {
    setError(kCtxArgs, CB_ERR_CONTROL);
    return false;
  }
  return true;
}

bool writeControl(TreeHeader* hdr) {
  LruStatus st;
  LruBuffer* buf = lru_getBlock(hdr->file, 0, &st);
  if (!buf) {
    setError(kCtxWriteControl, CB_ERR_GET_BLOCK);
    return false;
  }
  encodeControl(*hdr, buf->data.data());
  // Keeps the parity word in memory equal to the one just encoded into the buffer.
  hdr->ctl[kCtlParity] = get32(buf->data.data() + 28);
  if (lru_putBlock(hdr->file, buf, true) != LruStatus::kOk) {
    setError(kCtxWriteControl, CB_ERR_PUT_BLOCK);
    return false;
  }
  return true;
}

}  // namespace btree

using namespace btree;

int cbinit(int count, int size) {
  setFunction(kFnInit);
  LibraryLock lock;
  // A second cbinit without cbexit is refused, and the existing pool is left as it is.
  if (lruPool()) {
    setError(kCtxAllocPool, CB_ERR_POOL);
    return -1;
  }
  // A count of 0 selects 5, and other values below 4 become 4: cbinit(2, 16) gives 4 buffers of
  // the default size.
  if (count == 0) count = 5;
  if (count < 4) count = 4;
  if (size == 0) size = kDefaultBlockSize;
  if (size < 32) size = kDefaultBlockSize;
  if (lru_createPool(count, size) != LruStatus::kOk) {
    setError(kCtxAllocPool, CB_ERR_MEMORY);
    return -1;
  }
  g_bufCount = count;
  g_bufSize = size;
  return 1;
}

int cbexit(void) {
  setFunction(kFnExit);
  LibraryLock lock;
  clearError();
  if (!lruPool()) {
    setError(kCtxRelease, CB_ERR_NO_POOL);
    return -1;
  }
  int result = 1;
  int firstCtx = 0, firstErr = 0;
  // Keeps the context and error of the first failing step, because later steps go on and may
  // overwrite the thread's state.
  auto note = [&]() {
    if (result == 1) {
      firstCtx = cbcontext();
      firstErr = cberror();
    }
    result = -1;
  };
  // Each open handle is closed once; one whose flush fails is dropped all
  // the same, since its buffers go with the pool.
  while (!handleList().empty()) {
    TreeHandle* h = handleList().back().get();
    bool ok = flushHeader(h->header);
    if (!releaseHandle(h)) ok = false;
    if (!ok) note();
  }
  // The pool goes only after the files are closed, since flushing them needs its buffers.
  if (lru_releasePool() != LruStatus::kOk) {
    setError(kCtxReleasePool, CB_ERR_POOL);
    note();
  }
  g_bufCount = 0;
  g_bufSize = 0;
  setFunction(kFnExit);
  // Puts the first failure back, so a failed flush is not hidden by a later pool error.
  if (result < 0) setError(firstCtx, firstErr);
  return result;
}

int cbbufcnt(void) {
  setFunction(kFnBufCnt);
  LibraryLock lock;
  return g_bufCount;
}

int cbbufsize(void) {
  setFunction(kFnBufSize);
  LibraryLock lock;
  return g_bufSize;
}

int cbaddbufs(int n) {
  setFunction(kFnAddBufs);
  LibraryLock lock;
  if (!lruPool()) {
    setError(kCtxAllocPool, CB_ERR_NO_POOL);
    return 0;
  }
  if (n <= 0) return 0;
  // Fewer buffers than asked for may be added. The ones obtained are kept and counted, and the
  // shortfall is reported as a memory error beside the returned number.
  int added = lru_addBuffers(n);
  g_bufCount += added;
  if (added < n) setError(kCtxAllocPool, CB_ERR_MEMORY);
  return added;
}

int cbrmbufs(int n) {
  setFunction(kFnRmBufs);
  LibraryLock lock;
  if (!lruPool()) {
    setError(kCtxAllocPool, CB_ERR_NO_POOL);
    return 0;
  }
  // At least 4 buffers must remain, the same minimum as in cbinit. With 10 buffers a request for 8
  // is cut to 6, and with 4 nothing is removed.
  n = std::min(n, g_bufCount - 4);
  if (n <= 0) return 0;
  int removed = lru_removeBuffers(n);
  g_bufCount -= removed;
  return removed;
}

TreeHandle* cbcreate(const char* path, CbCompareFn compare, int blksize) {
  setFunction(kFnCreate);
  LibraryLock lock;
  clearError();
  // A negative size turns into a very large unsigned number and then fails the test against the
  // buffer size, while small positive sizes are raised to the minimum.
  unsigned bs = blksize == 0 ? static_cast<unsigned>(kDefaultBlockSize) : static_cast<unsigned>(blksize);
  if (bs < static_cast<unsigned>(kMinBlockSize)) bs = kMinBlockSize;
  // A block has to fit into one pool buffer.
  if (bs > static_cast<unsigned>(g_bufSize)) {
    setError(kCtxMakeControl, CB_ERR_BLOCK_SIZE);
    return nullptr;
  }
  if (!lruPool()) {
    setError(kCtxCreate, CB_ERR_NO_POOL);
    return nullptr;
  }
  if (!path) {
    setError(kCtxCreate, CB_ERR_CREATE);
    return nullptr;
  }
  // Truncating a file that is open through other handles would pull the
  // blocks from under them.
  if (findHeader(path)) {
    setError(kCtxCreate, CB_ERR_CREATE);
    return nullptr;
  }
  TreeHeader* hdr = nullptr;
  bool made = false;
  TreeHandle* h = makeHandle(path, compare, &hdr, &made);
  if (!h) return nullptr;

  int fd = btreeIo().open(path, O_CREAT | O_TRUNC | O_RDWR, 0600);
  if (fd < 0) {
    discard(h, hdr, made);
    setError(kCtxCreate, CB_ERR_CREATE);
    return nullptr;
  }
  uint8_t word[4];
  // The block size goes into the file's first word before lru_openFile, which is given only the
  // path. The close is checked as well, since a write error may surface there.
  put32(word, static_cast<int32_t>(bs));
  bool wrote = ioWriteFull(fd, word, 4, 0);
  bool closed = btreeIo().close(fd) == 0;
  if (!wrote || !closed) {
    discard(h, hdr, made);
    setError(kCtxCreate, CB_ERR_PUT_BLOCK);
    return nullptr;
  }
  LruFile* file = nullptr;
  if (lru_openFile(path, &file) != LruStatus::kOk) {
    discard(h, hdr, made);
    setError(kCtxOpen, CB_ERR_OPEN);
    return nullptr;
  }
  hdr->file = file;
  // Zero control words describe an empty tree: no root, no leaves, no free blocks and depth 0.
  std::fill(hdr->ctl, hdr->ctl + kCtlWords, 0);
  hdr->ctl[kCtlBlockSize] = static_cast<int32_t>(bs);
  LruStatus st;
  LruBuffer* buf = lru_newBlock(file, 0, &st);
  if (!buf) {
    discard(h, hdr, made);
    setError(kCtxMakeControl, CB_ERR_EMPTY_BLOCK);
    return nullptr;
  }
  encodeControl(*hdr, buf->data.data());
  hdr->ctl[kCtlParity] = get32(buf->data.data() + 28);
  if (lru_putBlock(file, buf, true) != LruStatus::kOk) {
    // The buffer is given up before discard closes the file it belongs to.
    lru_discardBlock(buf);
    discard(h, hdr, made);
    setError(kCtxMakeControl, CB_ERR_PUT_BLOCK);
    return nullptr;
  }
  hdr->openCount++;
  return h;
}

namespace {

// cbopen and cbopenro.
TreeHandle* openTree(const char* path, CbCompareFn compare, bool readOnly) {
  if (!lruPool()) {
    setError(kCtxOpen, CB_ERR_NO_POOL);
    return nullptr;
  }
  if (!path) {
    setError(kCtxOpen, CB_ERR_OPEN);
    return nullptr;
  }
  TreeHeader* hdr = nullptr;
  bool made = false;
  TreeHandle* h = makeHandle(path, compare, &hdr, &made);
  if (!h) return nullptr;
  // Set for this handle alone: a reader may share a file that another handle opened for writing.
  h->readOnly = readOnly;
  // A descriptor opened for reading only cannot serve a handle that writes.
  if (!readOnly && hdr->openCount > 0 && hdr->file != nullptr && hdr->file->readOnly) {
    discard(h, hdr, made);
    setError(kCtxOpen, CB_ERR_OPEN);
    return nullptr;
  }
  // Only the first handle on a path opens the file and reads the control record. Later ones use
  // the words in memory, which may be newer than those on disk.
  if (hdr->openCount == 0) {
    LruFile* file = nullptr;
    LruStatus st = lru_openFile(path, &file, readOnly);
    if (st != LruStatus::kOk) {
      discard(h, hdr, made);
      if (st == LruStatus::kTooLarge || st == LruStatus::kBadSize) {
        // A block size word that is merely damaged is a parity error.
        if (controlRecordDamaged(path)) setError(kCtxReadControl, CB_ERR_PARITY);
        else setError(kCtxOpen, CB_ERR_BLOCK_SIZE);
      } else {
        setError(kCtxOpen, CB_ERR_OPEN);
      }
      return nullptr;
    }
    hdr->file = file;
    LruBuffer* buf = lru_getBlock(file, 0, &st);
    if (!buf) {
      discard(h, hdr, made);
      setError(kCtxReadControl, CB_ERR_GET_BLOCK);
      return nullptr;
    }
    // The record is copied so that the buffer can be released at once, before a parity failure
    // closes the file.
    uint8_t rec[kControlSize];
    std::copy(buf->data.begin(), buf->data.begin() + kControlSize, rec);
    lru_releaseBlock(file, buf);
    if (getU32(rec + 28) != controlParity(rec)) {
      discard(h, hdr, made);
      setError(kCtxReadControl, CB_ERR_PARITY);
      return nullptr;
    }
    for (int i = 0; i < kCtlWords; ++i) hdr->ctl[i] = get32(rec + 4 * i);
  }
  hdr->openCount++;
  return h;
}

}  // namespace

TreeHandle* cbopen(const char* path, CbCompareFn compare) {
  setFunction(kFnOpen);
  LibraryLock lock;
  clearError();
  return openTree(path, compare, false);
}

// Records the same function number as cbopen, so cbfunction does not tell the two apart.
TreeHandle* cbopenro(const char* path, CbCompareFn compare) {
  setFunction(kFnOpen);
  LibraryLock lock;
  clearError();
  return openTree(path, compare, true);
}

int cbclose(TreeHandle* h) {
  setFunction(kFnClose);
  LibraryLock lock;
  clearError();
  if (!validHandle(h)) return -1;
  // A failed flush leaves the handle open, so the caller can try again. When the file close fails
  // instead, -1 is returned although the handle is already gone.
  if (!h->readOnly && !flushHeader(h->header)) return -1;
  return releaseHandle(h) ? 1 : -1;
}

int cbflush(TreeHandle* h) {
  setFunction(kFnFlush);
  LibraryLock lock;
  clearError();
  if (!validHandle(h)) return -1;
  // Reports success without writing, even if other handles on the file have changes waiting.
  if (h->readOnly) return 1;
  return flushHeader(h->header) ? 1 : -1;
}

int cbsync(TreeHandle* h) {
  setFunction(kFnFlush);
  LibraryLock lock;
  clearError();
  if (!validHandle(h)) return -1;
  if (h->readOnly || h->header->file->readOnly) return 1;
  if (!flushHeader(h->header)) return -1;
  // The sync comes after the flush, so that it covers the blocks and the control record just
  // written.
  if (lru_syncFile(h->header->file) != LruStatus::kOk) {
    setError(kCtxFlush, CB_ERR_FLUSH);
    return -1;
  }
  return 1;
}

int cbwriteerrno(TreeHandle* h) {
  // Neither sets the function number nor clears the error, so on a valid handle the failure being
  // looked into stays readable. An invalid handle gives 0, the same as no write error.
  LibraryLock lock;
  if (!validHandle(h)) return 0;
  return h->header->file != nullptr ? h->header->file->writeErrno : 0;
}

int cbdepth(TreeHandle* h) {
  setFunction(kFnDepth);
  LibraryLock lock;
  if (!validHandle(h)) return -1;
  // Comes from the control words in memory, so it includes changes not yet flushed; an empty tree
  // has depth 0.
  return h->header->ctl[kCtlDepth];
}

int cbblksize(const char* path) {
  setFunction(kFnBlkSize);
  // Reads the file directly and needs neither a pool nor an open handle. A null path takes the
  // same way out as a file that cannot be opened.
  int fd = path ? btreeIo().open(path, O_RDONLY, 0) : -1;
  if (fd < 0) {
    setError(kCtxReadControl, CB_ERR_OPEN);
    return -1;
  }
  uint8_t rec[kControlSize];
  bool ok = ioReadFull(fd, rec, kControlSize, 0);
  btreeIo().close(fd);
  if (!ok) {
    setError(kCtxReadControl, CB_ERR_GET_BLOCK);
    return -1;
  }
  // The size is returned only if the whole record passes the parity, so a damaged first word is
  // reported as an error.
  if (getU32(rec + 28) != controlParity(rec)) {
    setError(kCtxReadControl, CB_ERR_PARITY);
    return -1;
  }
  return get32(rec);
}
