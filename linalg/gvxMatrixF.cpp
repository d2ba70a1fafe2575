// The matrix module compiles as one unit: the operations live in gvxMatrixX.inl.
#include "gvxMatrixF.h"

#include "gvxMatrixX.inl"
