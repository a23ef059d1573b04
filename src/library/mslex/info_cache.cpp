// info_cache.cpp -- decoded segment information by offset (see
// info_cache.h).
#include "mslex/info_cache.h"

#include <new>
#include <unordered_map>

struct InfoBlockCache {
  std::unordered_map<int32_t, SegmentInfoPtr> blocks;
};

const SegmentInfo *ms_cachedSegmentInfo(DraviHandle handle, int32_t offset) {
  if (handle->infoCache == nullptr) {
    handle->infoCache = new (std::nothrow) InfoBlockCache;
    if (handle->infoCache == nullptr) return nullptr;
  }
  auto &blocks = handle->infoCache->blocks;
  auto hit = blocks.find(offset);
  if (hit != blocks.end()) return hit->second.get();
  SegmentInfoPtr info = ms_readSegmentInfo(handle, offset);
  if (info == nullptr) return nullptr;
  try {
    return blocks.emplace(offset, std::move(info)).first->second.get();
  } catch (const std::bad_alloc &) {
    return nullptr;  // out of memory: the match yields nothing
  }
}

void ms_trimInfoCache(DraviHandle handle) {
  if (handle->infoCache != nullptr && handle->infoCache->blocks.size() >= kMaxCachedInfoBlocks)
    handle->infoCache->blocks.clear();
}

void ms_forgetInfoBlock(DraviHandle handle, int32_t offset) {
  if (handle->infoCache != nullptr) handle->infoCache->blocks.erase(offset);
}

void ms_clearInfoCache(DraviHandle handle) {
  delete handle->infoCache;
  handle->infoCache = nullptr;
}
