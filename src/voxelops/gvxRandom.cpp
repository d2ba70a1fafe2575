// The library's pseudo-random generator, kept apart from std::rand so that no
// other code in the process shifts its sequence.

#include "gvxVoxelOps.h"

namespace {
// Linear congruential state, one per thread so that threads working on
// different volumes neither race nor shift each other's sequence; every thread
// starts from the same seed.
thread_local unsigned int gvxRandState = 1u;
}

int gvxRand15()
{
  gvxRandState = gvxRandState * 1103515245u + 12345u;
  return int((gvxRandState / 65536u) % 32768u);
}
