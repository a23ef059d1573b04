// lru_pool.cpp -- the LRU buffer pool and the list of open index files.
#include "btree/lru_pool.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "btree/btree_format.h"
#include "btree/btree_io.h"

namespace btree {
namespace {

// Serves blocks of open files from one shared set of buffers, reading a block when it is first
// asked for and writing changed ones back later. A request first looks for the block in the pool's
// index. If it is not there, the least recently used buffer that can be given up is written if
// dirty, detached and attached to the new block. A buffer handed out is pinned, which keeps
// replacement away from it until it is put or released. The pool must exist before a file is
// opened, and buffers are tied to files by descriptor number, so closing a file has to detach all
// of them.
std::unique_ptr<LruPool> g_pool;
std::vector<std::unique_ptr<LruFile>> g_files;

// Compares addresses only and does not look inside f, so a pointer to a file that was closed
// before is simply not found.
bool fileKnown(const LruFile* f) {
  if (!f) return false;
  for (const auto& p : g_files)
    if (p.get() == f) return true;
  return false;
}

// The descriptor fills the upper half and the block number the lower: descriptor 3, block 5 gives
// 0x0000000300000005. The cast through uint32_t keeps a negative block number from spreading its
// sign bits over the descriptor half.
uint64_t blockKey(int fd, int32_t block) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(fd)) << 32) | static_cast<uint32_t>(block);
}

// Gives a buffer to a block of a file, and takes it back.
void attach(LruBuffer& b, int fd, int32_t block) {
  b.fd = fd;
  b.block = block;
  // The buffer must be detached or already hold this same block; otherwise its former key would
  // stay in the index and still lead to it.
  g_pool->byBlock[blockKey(fd, block)] = &b;
}

void detach(LruBuffer& b) {
  if (b.fd >= 0) {
    auto it = g_pool->byBlock.find(blockKey(b.fd, b.block));
    // The entry is erased only while it points to this buffer, so an entry that another buffer has
    // taken over survives.
    if (it != g_pool->byBlock.end() && it->second == &b) g_pool->byBlock.erase(it);
  }
  b.fd = -1;
  b.block = -1;
}

std::list<LruBuffer>::iterator findIter(LruBuffer* buf) {
  auto it = g_pool->where.find(buf);
  return it != g_pool->where.end() ? it->second : g_pool->buffers.end();
}

void moveToMru(LruBuffer* buf) {
  auto it = findIter(buf);
  // splice relinks the node without copying it, so the addresses in byBlock and the iterators in
  // where stay valid.
  if (it != g_pool->buffers.end())
    g_pool->buffers.splice(g_pool->buffers.end(), g_pool->buffers, it);
}

// Remembers the first failed write of the file with descriptor fd, so
// that a caller can tell why (a full disk, say) after the fact.
void noteWriteError(int fd, int error) {
  // Only the first error is kept until the file is closed. A failure that comes without an errno
  // is recorded as EIO, because 0 means that nothing has failed.
  for (const auto& f : g_files)
    if (f->fd == fd && f->writeErrno == 0) f->writeErrno = error != 0 ? error : EIO;
}

bool writeBuffer(LruBuffer& b) {
  // Blocks lie back to back at the file's own block size, not the pool's buffer size: block 3 of a
  // file with 4096-byte blocks starts at 12288.
  off_t off = static_cast<off_t>(b.block) * b.used;
  if (!ioWriteFull(b.fd, b.data.data(), static_cast<size_t>(b.used), off)) {
    noteWriteError(b.fd, errno);
    return false;
  }
  b.dirty = false;
  return true;
}

// Buffer replacement: the first unpinned buffer from the LRU end that is
// clean or can be written; it comes back detached.
LruBuffer* takeFreeBuffer() {
  for (auto& b : g_pool->buffers) {
    if (b.pin != 0) continue;
    // A dirty buffer that cannot be written is passed over and keeps its block and its changes, so
    // one failing file does not stop the search.
    if (b.dirty && !writeBuffer(b)) continue;
    detach(b);
    b.dirty = false;
    return &b;
  }
  return nullptr;
}

LruBuffer* findCached(const LruFile* f, int32_t n) {
  auto it = g_pool->byBlock.find(blockKey(f->fd, n));
  return it != g_pool->byBlock.end() ? it->second : nullptr;
}

bool bufferKnown(const LruFile* f, const LruBuffer* buf) {
  // The address is looked up before buf->fd is read, so a pointer to a buffer that was removed
  // from the pool is not followed.
  return buf != nullptr && g_pool->where.count(buf) != 0 && buf->fd == f->fd;
}

}  // namespace

LruPool* lruPool() { return g_pool.get(); }

LruStatus lru_createPool(int count, int size) {
  if (g_pool) return LruStatus::kPoolExists;
  try {
    // The pool is built aside and installed only when complete. List nodes do not move, so the
    // addresses and iterators stored in where remain good after the hand-over.
    auto pool = std::make_unique<LruPool>();
    pool->bufsize = size;
    for (int i = 0; i < count; ++i) {
      LruBuffer b;
      b.data.assign(static_cast<size_t>(size), 0);
      pool->buffers.push_back(std::move(b));
      pool->where[&pool->buffers.back()] = std::prev(pool->buffers.end());
    }
    g_pool = std::move(pool);
  } catch (const std::bad_alloc&) {
    return LruStatus::kNoMemory;  // the partial pool is released with it
  }
  return LruStatus::kOk;
}

LruStatus lru_releasePool() {
  if (!g_pool) return LruStatus::kNoPool;
  LruStatus st = LruStatus::kOk;
  // A failed write does not end the loop; the remaining buffers still get their chance before the
  // pool goes.
  for (auto& b : g_pool->buffers)
    if (b.dirty && b.fd >= 0 && !writeBuffer(b)) st = LruStatus::kWriteError;
  g_pool.reset();
  return st;
}

int lru_addBuffers(int n) {
  if (!g_pool) return 0;
  int added = 0;
  try {
    for (; added < n; ++added) {
      LruBuffer b;
      b.data.assign(static_cast<size_t>(g_pool->bufsize), 0);
      // At the front, the new buffers are the first that takeFreeBuffer meets, so they fill up
      // before cached blocks are replaced.
      g_pool->buffers.push_front(std::move(b));
      g_pool->where[&g_pool->buffers.front()] = g_pool->buffers.begin();
    }
  } catch (const std::bad_alloc&) {
  }
  return added;
}

int lru_removeBuffers(int n) {
  if (!g_pool) return 0;
  int removed = 0;
  for (auto it = g_pool->buffers.begin(); it != g_pool->buffers.end() && removed < n;) {
    if (it->pin != 0 || (it->dirty && it->fd >= 0 && !writeBuffer(*it))) {
      ++it;
      continue;
    }
    // Both indexes refer to the list node by its address, so they are cleared before the node is
    // erased.
    detach(*it);
    g_pool->where.erase(&*it);
    it = g_pool->buffers.erase(it);
    ++removed;
  }
  return removed;
}

LruStatus lru_openFile(const char* path, LruFile** out, bool readOnly) {
  *out = nullptr;
  if (!g_pool) return LruStatus::kNoPool;
  int fd = btreeIo().open(path, readOnly ? O_RDONLY : O_RDWR, 0);
  if (fd < 0) return LruStatus::kOpenError;
  uint8_t word[4];
  if (!ioReadFull(fd, word, 4, 0)) {
    btreeIo().close(fd);
    return LruStatus::kReadError;
  }
  int32_t bs = get32(word);
  // Each block has to fit into one buffer, so the file's block size is checked against the pool
  // before the file is accepted.
  if (bs > g_pool->bufsize) {
    btreeIo().close(fd);
    return LruStatus::kTooLarge;
  }
  if (bs < kMinBlockSize) {
    btreeIo().close(fd);
    return LruStatus::kBadSize;
  }
  try {
    auto f = std::make_unique<LruFile>();
    f->fd = fd;
    f->pool = g_pool.get();
    f->blksize = bs;
    f->readOnly = readOnly;
    *out = f.get();
    g_files.push_back(std::move(f));
  } catch (const std::bad_alloc&) {
    // LruFile has no destructor that closes its descriptor, so it is closed by hand here, and *out
    // must not keep the address of the destroyed object.
    btreeIo().close(fd);
    *out = nullptr;
    return LruStatus::kNoMemory;
  }
  return LruStatus::kOk;
}

LruStatus lru_closeFile(LruFile* file) {
  if (!fileKnown(file)) return LruStatus::kUnknownFile;
  LruStatus st = LruStatus::kOk;
  if (g_pool) {
    for (auto& b : g_pool->buffers) {
      if (b.fd != file->fd) continue;
      if (b.pin != 0) st = LruStatus::kPinned;
      else if (b.dirty && !writeBuffer(b)) st = LruStatus::kWriteError;
      // The system may give the same descriptor number to the next file opened; a buffer left
      // attached would then serve this file's block as one of that file.
      detach(b);
      b.dirty = false;
      b.pin = 0;
    }
  }
  if (btreeIo().close(file->fd) != 0 && st == LruStatus::kOk) st = LruStatus::kWriteError;
  g_files.erase(std::remove_if(g_files.begin(), g_files.end(),
                               [file](const std::unique_ptr<LruFile>& p) { return p.get() == file; }),
                g_files.end());
  return st;
}

namespace {

// The pool and the file must be known before a block is handed out.
bool canServe(const LruFile* file, LruStatus* st) {
  if (!g_pool) {
    *st = LruStatus::kNoPool;
    return false;
  }
  if (!fileKnown(file)) {
    *st = LruStatus::kUnknownFile;
    return false;
  }
  return true;
}

// Hands a buffer out: pinned and most recently used.
LruBuffer* handOut(LruBuffer* b, LruStatus* st) {
  b->pin++;
  moveToMru(b);
  *st = LruStatus::kOk;
  return b;
}

}  // namespace

LruBuffer* lru_getBlock(LruFile* file, int32_t n, LruStatus* st) {
  if (!canServe(file, st)) return nullptr;
  LruBuffer* b = findCached(file, n);
  if (!b) {
    b = takeFreeBuffer();
    if (!b) { *st = LruStatus::kNoBuffer; return nullptr; }
    off_t off = static_cast<off_t>(n) * file->blksize;
    // The block is attached only after a full read, so a failed read cannot leave a half-filled
    // buffer that a later lookup would find.
    if (n < 0 || !ioReadFull(file->fd, b->data.data(), static_cast<size_t>(file->blksize), off)) {
      *st = LruStatus::kReadError;
      return nullptr;  // the buffer stays detached
    }
    attach(*b, file->fd, n);
    b->used = file->blksize;
    b->dirty = false;
    b->checked = false;
  }
  return handOut(b, st);
}

LruBuffer* lru_newBlock(LruFile* file, int32_t n, LruStatus* st) {
  if (!canServe(file, st)) return nullptr;
  LruBuffer* b = findCached(file, n);
  // Somebody still uses a pinned buffer, and zeroing it would wipe the contents under them. An
  // unpinned cached one is reused, and its unwritten changes are dropped.
  if (b && b->pin != 0) { *st = LruStatus::kPinned; return nullptr; }
  if (!b) b = takeFreeBuffer();
  if (!b) { *st = LruStatus::kNoBuffer; return nullptr; }
  std::fill(b->data.begin(), b->data.end(), 0);
  attach(*b, file->fd, n);
  b->used = file->blksize;
  b->dirty = false;
  b->checked = false;
  return handOut(b, st);
}

LruBuffer* lru_claimBlock(LruFile* file, int32_t n, LruStatus* st) {
  if (!canServe(file, st)) return nullptr;
  if (LruBuffer* b = findCached(file, n)) {
    // The cached contents stay as they are, even when the block is pinned already; only a block
    // that was not cached arrives zero-filled.
    b->checked = false;  // claimed for writing
    return handOut(b, st);
  }
  return lru_newBlock(file, n, st);
}

LruStatus lru_putBlock(LruFile* file, LruBuffer* buf, bool writeNow) {
  if (!g_pool) return LruStatus::kNoPool;
  if (!fileKnown(file) || !bufferKnown(file, buf)) return LruStatus::kUnknownFile;
  if (buf->pin > 0) buf->pin--;
  buf->checked = false;
  moveToMru(buf);
  if (writeNow) {
    bool wasDirty = buf->dirty;
    if (!writeBuffer(*buf)) {
      buf->dirty = wasDirty;
      return LruStatus::kWriteError;
    }
  } else {
    buf->dirty = true;
  }
  return LruStatus::kOk;
}

LruStatus lru_releaseBlock(LruFile* file, LruBuffer* buf) {
  if (!g_pool) return LruStatus::kNoPool;
  if (!fileKnown(file) || !bufferKnown(file, buf)) return LruStatus::kUnknownFile;
  if (buf->pin > 0) buf->pin--;
  moveToMru(buf);
  return LruStatus::kOk;
}

LruStatus lru_flushFile(LruFile* file) {
  if (!g_pool) return LruStatus::kNoPool;
  if (!fileKnown(file)) return LruStatus::kUnknownFile;
  LruStatus st = LruStatus::kOk;
  // Buffers that fail stay dirty and the loop goes on, so a later flush can try them again.
  for (auto& b : g_pool->buffers)
    if (b.fd == file->fd && b.dirty && !writeBuffer(b)) st = LruStatus::kWriteError;
  return st;
}

// Syncs only what has already reached the descriptor; dirty buffers need lru_flushFile first. It
// works without a pool.
LruStatus lru_syncFile(LruFile* file) {
  if (!fileKnown(file)) return LruStatus::kUnknownFile;
  if (btreeIo().fsync(file->fd) == 0) return LruStatus::kOk;
  if (file->writeErrno == 0) file->writeErrno = errno != 0 ? errno : EIO;
  return LruStatus::kWriteError;
}

void lru_discardBlock(LruBuffer* buf) {
  if (!buf || !g_pool) return;
  // The pin count is not touched, and a detached buffer is no longer accepted by lru_releaseBlock,
  // so its pin has to be given back before this call.
  detach(*buf);
  buf->dirty = false;
}

}  // namespace btree
