// pool_life.h -- the lock over the life and size of the index buffer pool.
//
// The count of live handles and the start of the pool (first Dravi_Init)
// and its stop (last Dravi_Exit) change together under this lock, and so
// does the pool's buffer count (Dravi_SetIndexBufferCount), which reads the
// count and then changes it.
#ifndef DRAVI_API_POOL_LIFE_H
#define DRAVI_API_POOL_LIFE_H

#include <mutex>

std::mutex &poolLifeMutex();

#endif  // DRAVI_API_POOL_LIFE_H
