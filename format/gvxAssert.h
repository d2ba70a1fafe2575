// Always-on assertion: unlike assert(), it stays active in Release builds,
// because the checks it guards protect memory, not just debugging.
#ifndef GVX_FORMAT_GVXASSERT_H
#define GVX_FORMAT_GVXASSERT_H

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void gvxAssertFail(const char* expr, const char* file, int line,
                                       const char* function)
{
  std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, function, expr);
  std::fflush(stderr);
  std::abort();
}

#define GVX_ASSERT(expr) \
  ((expr) ? static_cast<void>(0) : gvxAssertFail(#expr, __FILE__, __LINE__, __PRETTY_FUNCTION__))

#endif
