// The service library's exceptions: the base exception with its code and the range exception
// thrown when an index lies outside a collection, string list or vector.
#pragma once

#include <baselib/export.h>

#include <cstdint>

/// Base of the library's exceptions; carries one code.
class BASELIB_API TCBaseException
{
public:
    explicit TCBaseException(int code) : code_(code) {}
    int code() const { return code_; }

private:
    int32_t code_;
};

/// Thrown by value when an index is outside a collection: carries the collection's count at the
/// time and the index that was asked for. It has no text; its code is -1.
class BASELIB_API TCArraysLimitException : public TCBaseException
{
public:
    TCArraysLimitException(int count, int index) : TCBaseException(-1), count_(count), index_(index) {}
    int count() const { return count_; }
    int index() const { return index_; }

private:
    int32_t count_;
    int32_t index_;
};

/// Throws TCArraysLimitException(count, index).
[[noreturn]] BASELIB_API void elAccessError(int count, int index);
