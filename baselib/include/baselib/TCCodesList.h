// A loadable list of status codes and their texts, kept in code order.
#pragma once

#include <baselib/TCSortedStringList.h>
#include <baselib/export.h>

/// Texts with their codes (each element's object word), sorted by code as a signed 32-bit
/// number. A second text for a code replaces the first.
class BASELIB_API TCCodesList : public TCSortedStringList
{
public:
    TCCodesList();

    /// Reads "code=text" lines from a text file: a line whose trimmed name reads whole as a
    /// number (hexadecimal after "0x" or "0X", decimal otherwise, up to 32 bits) adds its value
    /// text under that code; other lines are skipped. Returns the number of entries afterwards,
    /// 0 when the file cannot be read.
    int load(const char* fileName);
    /// Adds text under code, in code order.
    void addCode(int code, const TCString& text);
    /// Code and text of entry i (out of range throws TCArraysLimitException).
    int code(int index) const;
    TCString text(int index) const;
    /// The text of code; the code in decimal digits when the list has none.
    TCString textByCode(int code);
};
