// database.cpp -- creating, opening, flushing and closing the file pair,
// and the hooks of the layers above.
#include "dravidb/database.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/le_codec.h"
#include "base/trace.h"
#include "btree/btree.h"
#include "dravidb/data_io.h"
#include "dravidb/datafile.h"
#include "dravidb/symbols.h"
#include "dravidb/write_marker.h"

namespace {

constexpr int kIndexBlockSize = 512;

DatabaseHooks g_hooks = {nullptr, nullptr};

// Opens the data file at path with flags and returns its descriptor when
// it holds a data file of this format; otherwise stores what is wrong with
// it and returns -1.
int openDataFile(DraviHandle handle, const std::string &path, int flags) {
  const char *p = path.c_str();
  errno = 0;
  int fd = dataIo().open(p, flags, 0);
  if (fd < 0) {
    if (errno == ENOENT)
      setErrorMessage(handle, "Data file '%s' does not exist", p);
    else
      setErrorMessage(handle, "Can't open data file '%s': %s", p, strerror(errno));
    return -1;
  }
  uint8_t header[kDataHeaderSize];
  errno = 0;
  size_t got = dataReadUpTo(fd, header, sizeof header, 0);
  int readErrno = errno;
  off_t size = got < sizeof header ? dataIo().size(fd) : 0;
  if (got < sizeof header) {
    dataIo().close(fd);
    if (size >= 0 && size < kDataHeaderSize) {
      if (size == 0)
        setErrorMessage(handle, "Not a proper data file '%s': the file is empty", p);
      else
        setErrorMessage(handle, "Not a proper data file '%s': %lld bytes, shorter than its header",
                        p, static_cast<long long>(size));
    } else {
      setErrorMessage(handle, "Can't read data file '%s': %s", p,
                      readErrno != 0 ? strerror(readErrno) : "short read");
    }
    return -1;
  }
  uint32_t magic = le::getU32(header + 8);
  uint32_t version = le::getU32(header);
  if (magic == kDataFileMagic && version == kDataFileVersion) return fd;
  dataIo().close(fd);
  if (magic != kDataFileMagic)
    setErrorMessage(handle, "Not a proper data file '%s': wrong magic number 0x%08x", p, magic);
  else
    setErrorMessage(handle, "Not a proper data file '%s': format version 0x%08x, not 0x%08x", p,
                    version, kDataFileVersion);
  return -1;
}

// Why cbopen failed on the index file, for the message: the system's
// reason for a missing or unreadable file (openErrno), the file's length
// when it is too short to be an index, else the index library's reason.
std::string indexProblem(const std::string &path, int openErrno) {
  int error = cberror();
  if (error == CB_ERR_PARITY) return "damaged control record (parity error)";
  if (error == CB_ERR_BLOCK_SIZE) {
    int blockSize = cbblksize(path.c_str());
    return "block size " + std::to_string(blockSize) + ", not " + std::to_string(kIndexBlockSize);
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return strerror(errno);
  if (st.st_size < kIndexBlockSize)
    return st.st_size == 0 ? "the file is empty"
                           : std::to_string(static_cast<long long>(st.st_size)) +
                                 " bytes, shorter than one block";
  if (openErrno != 0) return strerror(openErrno);
  return cberrorText(error);
}

// Refuses a database whose marker says that it is, or was, being written.
bool markerAllows(DraviHandle handle, const std::string &stem, DbAccess access) {
  MarkerInfo marker = marker_inspect(stem);
  if (marker.state == MarkerState::kNone) return true;
  if (marker.state == MarkerState::kStale) {
    if (access == DbAccess::kCheck) return true;
    setErrorMessage(handle,
                    "Database '%s' was being written when its writer stopped; run 'dravi check %s'",
                    stem.c_str(), stem.c_str());
    return false;
  }
  if (marker.error != 0)
    setErrorMessage(handle, "Can't read the marker file '%s': %s", marker_path(stem).c_str(),
                    strerror(marker.error));
  else
    setErrorMessage(handle, "Database '%s' is being written by process %ld on %s", stem.c_str(),
                    marker.pid, marker.host.c_str());
  return false;
}

// Makes this process's marker; false with a message.
bool takeMarker(DraviHandle handle, const std::string &stem) {
  if (marker_create(stem)) return true;
  if (errno == EEXIST) {
    markerAllows(handle, stem, DbAccess::kRead);  // a writer came first
    return false;
  }
  setErrorMessage(handle, "Can't create the marker file '%s': %s", marker_path(stem).c_str(),
                  strerror(errno));
  return false;
}

// True when both stems name the same files.
bool sameStem(const std::string &a, const std::string &b) {
  if (a == b) return true;
  std::error_code error;
  bool same = std::filesystem::equivalent(a + ".idx", b + ".idx", error);
  return !error && same;
}

// db_open; markerHeld tells that db_create has made the marker already.
int openPair(DraviHandle handle, const std::string &stem, DbAccess access, bool markerHeld) {
  std::string dataPath = stem + ".dat";
  std::string indexPath = stem + ".idx";
  bool readOnly = access != DbAccess::kUpdate;
  int flags = readOnly ? O_RDONLY : O_RDWR;

  if (!markerHeld) {
    if (handle->db != nullptr && sameStem(handle->db->stem, stem)) db_close(handle);
    if (!markerAllows(handle, stem, access)) return 0;
  }
  int data = openDataFile(handle, dataPath, flags);
  if (data < 0) return 0;
  errno = 0;
  TreeHandle *tree = readOnly ? cbopenro(indexPath.c_str(), nullptr)
                              : cbopen(indexPath.c_str(), nullptr);
  int openErrno = errno;
  // The database's index has 512-byte blocks; a file with smaller ones is
  // not one of its indexes.
  int blockSize = tree != nullptr ? cbblksize(indexPath.c_str()) : 0;
  if (tree != nullptr && blockSize != kIndexBlockSize) {
    cbclose(tree);
    dataIo().close(data);
    setErrorMessage(handle, "Can't open index file '%s': block size %d, not %d",
                    indexPath.c_str(), blockSize, kIndexBlockSize);
    return 0;
  }
  if (tree == nullptr) {
    dataIo().close(data);
    setErrorMessage(handle, "Can't open index file '%s': %s", indexPath.c_str(),
                    indexProblem(indexPath, openErrno).c_str());
    return 0;
  }
  // Nothing has been written yet: the marker comes before the first write.
  if (!readOnly && !markerHeld && !takeMarker(handle, stem)) {
    cbclose(tree);
    dataIo().close(data);
    return 0;
  }

  db_close(handle);
  Database *db = new Database;
  db->tree = tree;
  db->dataFd = data;
  db->stem = stem;
  db->readOnly = readOnly;
  db->holdsMarker = !readOnly;
  handle->db = db;
  if (sdb_init(handle) == 1) return 1;
  // The symbol counter neither reads nor can be made: the index is damaged
  // or cannot be written.
  setErrorMessage(handle, "Can't read the symbol counter of index file '%s': %s",
                  indexPath.c_str(), cberrorText(cberror()));
  db_close(handle);
  return 0;
}

}  // namespace

std::string db_stemOf(const std::string &name) {
  for (size_t i = name.size(); i-- > 1;) {
    char c = name[i];
    if (c == '\\' || c == '/') break;
    if (c == '.') return name.substr(0, i);
  }
  return name;
}

int db_create(DraviHandle handle, const std::string &stem) {
  // Truncating the files of the open database would let its buffered
  // blocks and data stream later be written into the new pair.
  if (handle->db != nullptr && sameStem(handle->db->stem, stem)) db_close(handle);

  // A writer that stopped leaves a marker the new pair makes moot; a
  // running one keeps its database.
  MarkerInfo marker = marker_inspect(stem);
  if (marker.state == MarkerState::kStale) marker_remove(stem);
  else if (marker.state == MarkerState::kLive && !markerAllows(handle, stem, DbAccess::kUpdate))
    return 0;
  if (!takeMarker(handle, stem)) return 0;

  std::string dataPath = stem + ".dat";
  std::string indexPath = stem + ".idx";

  int data = dataIo().open(dataPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (data < 0) {
    setErrorMessage(handle, "Can't create data file '%s': %s", dataPath.c_str(),
                    strerror(errno));
    marker_remove(stem);  // nothing was written
    return 0;
  }
  // From here on a failure leaves the marker: the pair is half made.
  uint8_t header[kDataHeaderSize];
  le::putU32(header, kDataFileVersion);
  le::putU32(header + 4, static_cast<uint32_t>(static_cast<uint64_t>(time(nullptr))));
  le::putU32(header + 8, kDataFileMagic);
  bool written = dataWriteFull(data, header, sizeof header, 0);
  int savedErrno = errno;
  if (dataIo().close(data) != 0 && written) {
    written = false;
    savedErrno = errno;
  }
  if (!written) {
    setErrorMessage(handle, "Can't create data file '%s': %s", dataPath.c_str(),
                    strerror(savedErrno));
    return 0;
  }

  FILE *index = fopen(indexPath.c_str(), "w+b");
  if (index == nullptr) {
    setErrorMessage(handle, "Can't create index file'%s': %s", indexPath.c_str(),
                    strerror(errno));
    return 0;
  }
  fclose(index);

  TreeHandle *tree = cbcreate(indexPath.c_str(), nullptr, kIndexBlockSize);
  if (tree == nullptr) {
    setErrorMessage(handle, "Can't init index file'%s': %s", indexPath.c_str(),
                    cberrorText(cberror()));
    return 0;
  }
  cbclose(tree);
  return openPair(handle, stem, DbAccess::kUpdate, true);
}

int db_open(DraviHandle handle, const std::string &stem, DbAccess access) {
  return openPair(handle, stem, access, false);
}

int db_close(DraviHandle handle) {
  Database *db = handle->db;
  if (db == nullptr) return 1;
  bool ok = true;
  // What a writer changed reaches the disk before its marker goes.
  if (!db->readOnly) {
    if (db->tree != nullptr && cbsync(db->tree) != 1) ok = false;
    if (db->dataFd >= 0 && dataIo().fsync(db->dataFd) != 0) {
      ok = false;
      if (db->writeErrno == 0) db->writeErrno = errno != 0 ? errno : EIO;
    }
  }
  // A block write of the index that failed and worked later is made good
  // by the sync; a record of the data file that could not be written is
  // not.
  bool wroteAll = db->writeErrno == 0;
  if (db->dataFd >= 0 && dataIo().close(db->dataFd) != 0) ok = false;
  if (db->tree != nullptr && cbclose(db->tree) != 1) ok = false;
  if (db->holdsMarker) {
    if (ok && wroteAll)
      marker_remove(db->stem);
    else
      marker_release(db->stem);  // the next opener learns that this one stopped
  }
  // The layers above drop what points into the symbol store and the files
  // that go now (declaration shortcuts, cached character trees, ...).
  if (g_hooks.closing != nullptr) g_hooks.closing(handle);
  sdb_destroy(handle);
  delete db;
  handle->db = nullptr;
  return ok ? 1 : 0;
}

int db_requireWritable(DraviHandle handle) {
  Database *db = handle->db;
  if (db == nullptr) {
    setErrorMessage(handle, "No open database");
    return 0;
  }
  if (!db->readOnly) return 1;
  setErrorMessage(handle, "Database '%s' is open for reading only", db->stem.c_str());
  return 0;
}

int db_writeError(DraviHandle handle) {
  Database *db = handle->db;
  if (db == nullptr) return 0;
  if (db->writeErrno != 0) return db->writeErrno;
  return db->tree != nullptr ? cbwriteerrno(db->tree) : 0;
}

int db_flush(DraviHandle handle) {
  Database *db = handle->db;
  if (db == nullptr) return 0;
  return cbflush(db->tree) == 1 ? 1 : 0;
}

void db_setHooks(const DatabaseHooks &hooks) { g_hooks = hooks; }

void db_recordChanged(DraviHandle handle, int32_t offset) {
  if (g_hooks.recordChanged != nullptr) g_hooks.recordChanged(handle, offset);
}
