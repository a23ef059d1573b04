// database.cpp -- creating, opening, flushing and closing the file pair,
// and the exported Dravi_Open and Dravi_Close.
#include "dravidb/database.h"

#include <fcntl.h>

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

namespace {

constexpr int kIndexBlockSize = 512;

DatabaseHooks g_hooks = {nullptr, nullptr};

// True when path holds a data file of this format.  Stores "Can't open
// data file" when it cannot be opened; *missing tells that there is no
// such file.
bool isDataFile(DraviHandle handle, const std::string &path, bool *missing) {
  int fd = dataIo().open(path.c_str(), O_RDWR, 0);
  if (fd < 0) {
    *missing = errno == ENOENT;
    setErrorMessage(handle, "Can't open data file '%s': %s", path.c_str(),
                    strerror(errno));
    return false;
  }
  uint8_t header[kDataHeaderSize];
  size_t got = dataReadUpTo(fd, header, sizeof header, 0);
  dataIo().close(fd);
  return got == sizeof header && le::getU32(header) == kDataFileVersion &&
         le::getU32(header + 8) == kDataFileMagic;
}

// True when both stems name the same files.
bool sameStem(const std::string &a, const std::string &b) {
  if (a == b) return true;
  std::error_code error;
  bool same = std::filesystem::equivalent(a + ".idx", b + ".idx", error);
  return !error && same;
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

  std::string dataPath = stem + ".dat";
  std::string indexPath = stem + ".idx";

  int data = dataIo().open(dataPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (data < 0) {
    setErrorMessage(handle, "Can't create data file '%s': %s", dataPath.c_str(),
                    strerror(errno));
    return 0;
  }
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
  return db_open(handle, stem);
}

int db_open(DraviHandle handle, const std::string &stem) {
  std::string dataPath = stem + ".dat";
  std::string indexPath = stem + ".idx";

  bool missing = false;
  if (!isDataFile(handle, dataPath, &missing)) {
    if (missing)
      setErrorMessage(handle, "Data file '%s' does not exist", dataPath.c_str());
    else
      setErrorMessage(handle, "Not a proper data file '%s'", dataPath.c_str());
    return 0;
  }
  int data = dataIo().open(dataPath.c_str(), O_RDWR, 0);
  if (data < 0) {
    setErrorMessage(handle, "Can't open data file '%s': %s", dataPath.c_str(),
                    strerror(errno));
    return 0;
  }
  TreeHandle *tree = cbopen(indexPath.c_str(), nullptr);
  if (tree == nullptr) {
    int savedErrno = errno;
    dataIo().close(data);
    // A missing or unreadable file has a system reason; a damaged one has
    // the index library's.
    setErrorMessage(handle, "Can't open index file '%s': %s", indexPath.c_str(),
                    cberror() == CB_ERR_OPEN ? strerror(savedErrno) : cberrorText(cberror()));
    return 0;
  }

  db_close(handle);
  Database *db = new Database;
  db->tree = tree;
  db->dataFd = data;
  db->stem = stem;
  handle->db = db;
  if (sdb_init(handle) == 1) return 1;
  // The symbol counter neither reads nor can be made: the index is damaged
  // or cannot be written.
  setErrorMessage(handle, "Can't read the symbol counter of index file '%s': %s",
                  indexPath.c_str(), cberrorText(cberror()));
  db_close(handle);
  return 0;
}

int db_close(DraviHandle handle) {
  Database *db = handle->db;
  if (db == nullptr) return 1;
  bool ok = true;
  if (db->dataFd >= 0 && dataIo().close(db->dataFd) != 0) ok = false;
  if (db->tree != nullptr && cbclose(db->tree) != 1) ok = false;
  // The layers above drop what points into the symbol store and the files
  // that go now (declaration shortcuts, cached character trees, ...).
  if (g_hooks.closing != nullptr) g_hooks.closing(handle);
  sdb_destroy(handle);
  delete db;
  handle->db = nullptr;
  return ok ? 1 : 0;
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
