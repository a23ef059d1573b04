// info_cache.cpp -- decoded segment information by offset (see
// info_cache.h).
#include "mslex/info_cache.h"

#include <atomic>
#include <new>
#include <unordered_map>

namespace {

// Generations are drawn from one counter for all handles, so that a cache
// made anew never repeats a generation an old tag may carry.
std::atomic<uint64_t> lastGeneration{0};

// Counts before returning, so the first generation is 1; 0 is left to mark slots without
// information.
uint64_t newGeneration() { return ++lastGeneration; }

}  // namespace

struct InfoBlockCache {
  // The map owns the blocks through pointers, so growing the table leaves the addresses handed out
  // unchanged.
  std::unordered_map<int32_t, SegmentInfoPtr> blocks;
  uint64_t generation = newGeneration();
};

const SegmentInfo *ms_cachedSegmentInfo(DraviHandle handle, int32_t offset) {
  if (handle->infoCache == nullptr) {
    handle->infoCache = new (std::nothrow) InfoBlockCache;
    if (handle->infoCache == nullptr) return nullptr;
  }
  auto &blocks = handle->infoCache->blocks;
  auto hit = blocks.find(offset);
  if (hit != blocks.end()) return hit->second.get();
  // A failed read is not remembered: the next call for this offset reads again.
  SegmentInfoPtr info = ms_readSegmentInfo(handle, offset);
  if (info == nullptr) return nullptr;
  try {
    return blocks.emplace(offset, std::move(info)).first->second.get();
  } catch (const std::bad_alloc &) {
    return nullptr;  // out of memory: the match yields nothing
  }
}

const SegmentInfo *ms_terminalInfo(DraviHandle handle, TerminalSlot *slot) {
  const InfoBlockCache *cache = handle->infoCache;
  if (cache != nullptr && slot->info != nullptr && slot->generation == cache->generation)
    return slot->info;
  const SegmentInfo *info = ms_cachedSegmentInfo(handle, slot->offset);
  slot->info = info;
  // Read through the handle, not through cache above, which is still null when the call just made
  // the cache.
  slot->generation = info != nullptr ? handle->infoCache->generation : 0;
  slot->entryCount = info != nullptr ? static_cast<int32_t>(info->entries.size()) : 0;
  // Without entries, drl, contin and reentry keep their former values; entryCount tells whether
  // they count.
  if (slot->entryCount > 0) {
    const SegmentInfoEntry &first = info->entries.front();
    slot->drl = first.drl.get();
    slot->contin = first.contin;
    slot->reentry = first.reentry;
  }
  return info;
}

void ms_trimInfoCache(DraviHandle handle) {
  // Trims at the bound itself: 199999 blocks stay, 200000 are dropped. The emptied cache object is
  // kept under a new generation.
  if (handle->infoCache != nullptr && handle->infoCache->blocks.size() >= kMaxCachedInfoBlocks) {
    handle->infoCache->blocks.clear();
    handle->infoCache->generation = newGeneration();
  }
}

// Removing one block outdates the tags of all slots, but the other blocks stay cached, so those
// slots only pay a map search. An offset not cached changes nothing.
void ms_forgetInfoBlock(DraviHandle handle, int32_t offset) {
  if (handle->infoCache != nullptr && handle->infoCache->blocks.erase(offset) > 0)
    handle->infoCache->generation = newGeneration();
}

void ms_clearInfoCache(DraviHandle handle) {
  delete handle->infoCache;
  handle->infoCache = nullptr;
}
