// text_pool.h -- a set of texts kept in memory, each stored once.
//
// intern(text) returns a NUL-terminated copy of text that lives as long as
// the pool; equal texts give the same copy.  The copies lie in large
// chunks and are found through an open-addressing hash table, so that a
// text costs neither an allocation of its own nor more than one probe
// sequence to find or add.  Nothing here throws: when memory runs out
// intern returns null and the pool is unchanged.
#ifndef DRAVI_DRAVIDB_TEXT_POOL_H
#define DRAVI_DRAVIDB_TEXT_POOL_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class TextPool {
 public:
  const char *intern(std::string_view text);
  size_t size() const { return count_; }
  void clear();

 private:
  struct Slot {
    const char *text = nullptr;  // null: empty
    uint32_t length = 0;
    uint32_t hash = 0;
  };

  char *store(std::string_view text);
  bool grow();

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  size_t count_ = 0;
  std::vector<std::unique_ptr<char[]>> chunks_;
  char *free_ = nullptr;     // unused room of the last chunk
  size_t room_ = 0;
};

#endif  // DRAVI_DRAVIDB_TEXT_POOL_H
