// A crypto-parameter template joined with a parameter checker: the object behind a checker
// handle of the client API.
#pragma once

#include <cstdint>

#include <pkiapi/TCJSAPIParsChecker.h>
#include <pkiapi/export.h>
#include <pkicore/keys/TKvoP12Template.h>

/// A template and the checker of one of its profiles. The handle is an identifier from a registry
/// of live checkers (a counter combined with kKindTag, never 0, never reused), registered when the
/// object is made; the destructor takes it out of the registry first. Not safe for concurrent use
/// of one object (the registry itself is locked).
class PKIAPI_API TKvoP12APITemplate : public TKvoP12Template
{
public:
    /// Kind tag of a live checker; also the mask its handles are made with.
    static constexpr std::uint32_t kKindTag = 0x3C5A0000u;

    TKvoP12APITemplate();
    /// Unregisters the handle, zeroes the kind tag and the handle, then the checker and the
    /// template go.
    ~TKvoP12APITemplate() override;

    /// Empties the checker, then decodes the template as the base does.
    bool d2i(const unsigned char* data, unsigned int length) override;

    std::uint32_t handle() const { return handle_; }
    std::uint32_t kindTag() const { return kindTag_; }
    TCJSAPIParsChecker& checker() { return checker_; }
    const TCJSAPIParsChecker& checker() const { return checker_; }

    /// The live checker registered under handle, or null for 0, an unknown, a released or a
    /// foreign handle.
    static TKvoP12APITemplate* fromHandle(std::uint32_t handle);

private:
    std::uint32_t kindTag_;
    TCJSAPIParsChecker checker_;
    std::uint32_t handle_;
};
