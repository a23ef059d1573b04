// text_pool.cpp -- texts stored once (see text_pool.h).
#include "dravidb/text_pool.h"

#include <cstring>
#include <new>

namespace {

constexpr size_t kChunkSize = 64 * 1024;
constexpr size_t kFirstSlots = 1024;

// FNV-1a over the bytes.
uint32_t hashOf(std::string_view text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

}  // namespace

const char *TextPool::intern(std::string_view text) {
  if (text.size() > UINT32_MAX) return nullptr;
  if (slots_.empty() && !grow()) return nullptr;
  uint32_t hash = hashOf(text);
  size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  for (; slots_[i].text != nullptr; i = (i + 1) & mask) {
    const Slot &s = slots_[i];
    if (s.hash == hash && s.length == text.size() &&
        (text.empty() || memcmp(s.text, text.data(), text.size()) == 0))
      return s.text;
  }
  // A new text: make room first, so that a failure leaves the pool as it was.
  if ((count_ + 1) * 2 > slots_.size()) {
    if (!grow()) return nullptr;
    mask = slots_.size() - 1;
    for (i = hash & mask; slots_[i].text != nullptr; i = (i + 1) & mask) {
    }
  }
  char *copy = store(text);
  if (copy == nullptr) return nullptr;
  slots_[i] = Slot{copy, static_cast<uint32_t>(text.size()), hash};
  count_++;
  return copy;
}

char *TextPool::store(std::string_view text) {
  size_t need = text.size() + 1;
  if (need > room_) {
    size_t size = need > kChunkSize ? need : kChunkSize;
    char *chunk = new (std::nothrow) char[size];
    if (chunk == nullptr) return nullptr;
    try {
      chunks_.emplace_back(chunk);
    } catch (const std::bad_alloc &) {
      delete[] chunk;
      return nullptr;
    }
    // A text larger than a chunk gets one of its own; the room of the
    // current chunk stays for the texts that follow.
    if (size > kChunkSize) {
      if (!text.empty()) memcpy(chunk, text.data(), text.size());
      chunk[text.size()] = '\0';
      return chunk;
    }
    free_ = chunk;
    room_ = size;
  }
  char *copy = free_;
  if (!text.empty()) memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  free_ += need;
  room_ -= need;
  return copy;
}

bool TextPool::grow() {
  size_t size = slots_.empty() ? kFirstSlots : slots_.size() * 2;
  std::vector<Slot> bigger;
  try {
    bigger.resize(size);
  } catch (const std::bad_alloc &) {
    return false;
  }
  size_t mask = size - 1;
  for (const Slot &s : slots_) {
    if (s.text == nullptr) continue;
    size_t i = s.hash & mask;
    while (bigger[i].text != nullptr) i = (i + 1) & mask;
    bigger[i] = s;
  }
  slots_.swap(bigger);
  return true;
}

void TextPool::clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  chunks_.clear();
  chunks_.shrink_to_fit();
  count_ = 0;
  free_ = nullptr;
  room_ = 0;
}
