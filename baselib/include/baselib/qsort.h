// In-place quick sort with a context argument, used by the sorted collections and vectors.
#pragma once

#include <baselib/export.h>

/// Compares two elements: negative, 0 or positive as the first sorts before, with or after the
/// second. context is the value given to qSort; a and b point to the elements themselves.
using TQSortCompare = int (*)(void* context, void* a, void* b);

/// Sorts count elements of width bytes at base in place (median-of-three pivot, three-way
/// partition; not stable). Recursion depth stays logarithmic in count. A width of 0 or fewer than
/// two elements does nothing.
BASELIB_API void qSort(void* base, unsigned count, unsigned width, TQSortCompare fn, void* context);
