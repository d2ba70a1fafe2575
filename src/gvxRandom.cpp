// The library's pseudo-random generator, kept apart from std::rand so that no
// other code in the process shifts its sequence.

#include "gvxVoxelOps.h"

namespace {
// Linear congruential state; the same start in every run of the process.
unsigned int gvxRandState = 1u;
}

int gvxRand15()
{
  gvxRandState = gvxRandState * 1103515245u + 12345u;
  return int((gvxRandState / 65536u) % 32768u);
}
