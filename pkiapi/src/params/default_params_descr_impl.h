// The parameter description used for a profile whose template carries none.
#pragma once

namespace kvo::pkiapi {

/// The built-in description: profile "pf_Default", 17 subject fields, start keys for 14 days
/// (JSON, code page 1251).
extern const char* const kDefaultParamsDescription;

} // namespace kvo::pkiapi
