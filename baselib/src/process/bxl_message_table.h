// The text table of the service library's own result codes.
#pragma once

#include <baselib/status_codes.h>

inline constexpr int kBxlMessageCount = bxl::kLastCode - bxl::kFirstCode + 1;

/// Texts of the codes kLastCode (-201) down to kFirstCode (-253): code c has index kLastCode - c.
/// Not const: the registration takes the table as `const char**`.
extern const char* kBxlMessageTable[kBxlMessageCount];
