// The certificate database descriptor a PKI object fills for the client API's database binding.
#pragma once

#include <cstdint>

#include <pkicore/export.h>

class TKvo509Base;

/// A certificate-database record being filled from a PKI object. The client API implements it.
class PKICORE_API TKvoDBDescriptor
{
public:
    virtual ~TKvoDBDescriptor();
    /// Fills the fields chosen by the bits of mask from obj (in, not kept).
    virtual void assignObjectByFlags(TKvo509Base* obj, std::uint64_t mask) = 0;
};
