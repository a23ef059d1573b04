// info_cache.cpp -- decoded segment information by offset (see
// info_cache.h).
#include "mslex/info_cache.h"

#include <new>
#include <unordered_map>

struct InfoBlockCache {
  std::unordered_map<int32_t, std::shared_ptr<const SegmentInfo>> blocks;
};

std::shared_ptr<const SegmentInfo> ms_cachedSegmentInfo(DraviHandle handle, int32_t offset) {
  if (handle->infoCache == nullptr) {
    handle->infoCache = new (std::nothrow) InfoBlockCache;
    if (handle->infoCache == nullptr) return nullptr;
  }
  auto &blocks = handle->infoCache->blocks;
  auto hit = blocks.find(offset);
  if (hit != blocks.end()) return hit->second;
  std::shared_ptr<const SegmentInfo> info = ms_readSegmentInfo(handle, offset);
  if (info == nullptr) return nullptr;
  if (blocks.size() >= kMaxCachedInfoBlocks) blocks.clear();
  try {
    blocks.emplace(offset, info);
  } catch (const std::bad_alloc &) {
    // Uncached, the block still serves this match.
  }
  return info;
}

void ms_forgetInfoBlock(DraviHandle handle, int32_t offset) {
  if (handle->infoCache != nullptr) handle->infoCache->blocks.erase(offset);
}

void ms_clearInfoCache(DraviHandle handle) {
  delete handle->infoCache;
  handle->infoCache = nullptr;
}
