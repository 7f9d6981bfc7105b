// The service library's exceptions.
#include <baselib/TCArraysLimitException.h>

void elAccessError(int count, int index)
{
    throw TCArraysLimitException(count, index);
}
