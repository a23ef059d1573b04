// debug_messages.h -- collecting what a handle's debug channel delivers.
#ifndef DRAVI_TESTS_DEBUG_MESSAGES_H
#define DRAVI_TESTS_DEBUG_MESSAGES_H

#include <string>
#include <vector>

struct Message {
  std::string module, level, text;
};

// A debug function for Dravi_SetDebugProc whose client data is a
// std::vector<Message>.
inline int collect(void *clientData, const char *module, const char *level,
                   const char *text) {
  static_cast<std::vector<Message> *>(clientData)->push_back({module, level, text});
  return 1;
}

#endif  // DRAVI_TESTS_DEBUG_MESSAGES_H
