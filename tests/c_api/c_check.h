/* c_check.h -- the failure count of the C tests.
 *
 * CHECK reports a false condition with its place and counts it; a test
 * program returns the count's truth as its exit status. */
#ifndef DRAVI_TESTS_C_API_C_CHECK_H
#define DRAVI_TESTS_C_API_C_CHECK_H

#include <stdio.h>

static int failures = 0;

#define CHECK(cond)                                                   \
  do {                                                                \
    if (!(cond)) {                                                    \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
              #cond);                                                 \
      failures++;                                                     \
    }                                                                 \
  } while (0)

#endif /* DRAVI_TESTS_C_API_C_CHECK_H */
