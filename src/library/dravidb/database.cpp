// database.cpp -- creating, opening, flushing and closing the file pair,
// and the exported Dravi_Open and Dravi_Close.
#include "dravidb/database.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/trace.h"
#include "btree/btree.h"
#include "dravidb/datafile.h"
#include "dravidb/symbols.h"

namespace {

constexpr int kIndexBlockSize = 512;

DatabaseHooks g_hooks = {nullptr, nullptr};

void putWord(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getWord(const uint8_t *p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// True when path holds a data file of this format.  Stores "Can't open
// data file" when it cannot be opened; *missing tells that there is no
// such file.
bool isDataFile(DraviHandle handle, const std::string &path, bool *missing) {
  FILE *f = fopen(path.c_str(), "r+b");
  if (f == nullptr) {
    *missing = errno == ENOENT;
    setErrorMessage(handle, "Can't open data file '%s': %s", path.c_str(),
                    strerror(errno));
    return false;
  }
  uint8_t header[kDataHeaderSize];
  size_t got = fread(header, 1, sizeof header, f);
  fclose(f);
  return got == sizeof header && getWord(header) == kDataFileVersion &&
         getWord(header + 8) == kDataFileMagic;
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

  FILE *data = fopen(dataPath.c_str(), "w+b");
  if (data == nullptr) {
    setErrorMessage(handle, "Can't create data file '%s': %s", dataPath.c_str(),
                    strerror(errno));
    return 0;
  }
  uint8_t header[kDataHeaderSize];
  putWord(header, kDataFileVersion);
  putWord(header + 4, static_cast<uint32_t>(static_cast<uint64_t>(time(nullptr))));
  putWord(header + 8, kDataFileMagic);
  bool written = fwrite(header, 1, sizeof header, data) == sizeof header;
  int savedErrno = errno;
  if (fclose(data) != 0 && written) {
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
  FILE *data = fopen(dataPath.c_str(), "r+b");
  if (data == nullptr) {
    setErrorMessage(handle, "Can't open data file '%s': %s", dataPath.c_str(),
                    strerror(errno));
    return 0;
  }
  TreeHandle *tree = cbopen(indexPath.c_str(), nullptr);
  if (tree == nullptr) {
    int savedErrno = errno;
    fclose(data);
    // A missing or unreadable file has a system reason; a damaged one has
    // the index library's.
    setErrorMessage(handle, "Can't open index file '%s': %s", indexPath.c_str(),
                    cberror() == 2 ? strerror(savedErrno) : cberrorText(cberror()));
    return 0;
  }

  db_close(handle);
  Database *db = new Database;
  db->tree = tree;
  db->data = data;
  db->stem = stem;
  handle->db = db;
  if (sdb_init(handle) == 1) return 1;
  setErrorMessage(handle, "Can't read the symbol counter of index file '%s': %s",
                  indexPath.c_str(), cberrorText(cberror()));
  return 0;
}

int db_close(DraviHandle handle) {
  Database *db = handle->db;
  if (db == nullptr) return 1;
  bool ok = true;
  if (db->data != nullptr && fclose(db->data) != 0) ok = false;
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
  bool ok = cbflush(db->tree) == 1;
  if (fflush(db->data) != 0) ok = false;
  return ok ? 1 : 0;
}

void db_setHooks(const DatabaseHooks &hooks) { g_hooks = hooks; }

void db_recordChanged(DraviHandle handle, int32_t offset) {
  if (g_hooks.recordChanged != nullptr) g_hooks.recordChanged(handle, offset);
}
