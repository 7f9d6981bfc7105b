// The object behind a container handle of the client API: its kind tag, handle, container type
// and database session; the check of a handle a client passes in.
#pragma once

#include <cstdint>

#include <pkiapi/kvo_status.h>
#include <pkicore/export.h>

/// Base of every object that stands behind a container handle. The handle is an identifier from a
/// registry of live objects: a counter combined with a fixed mask, never 0, never reused; the
/// destructor takes the object out of the registry first. Not safe for concurrent use of one
/// object (the registry itself is locked).
class PKICORE_API TCNSBasicCSP
{
public:
    /// Kind tag of a live context object.
    static constexpr std::uint32_t kKindTag = 0x4B435350u;
    /// Container type of every context this system makes.
    static constexpr std::uint32_t kContainerType = 17;

    TCNSBasicCSP();
    TCNSBasicCSP(const TCNSBasicCSP&) = delete;
    TCNSBasicCSP& operator=(const TCNSBasicCSP&) = delete;
    /// Unregisters the handle and zeroes the four fields.
    virtual ~TCNSBasicCSP();

    /// The handle of this object, registered on the first call; the same value afterwards.
    virtual std::uint32_t initHandle();
    /// 0xC080000F: a plain context cannot copy itself into another.
    virtual KvoStatus duplicate(TCNSBasicCSP& other);

    std::uint32_t getUHandle() { return initHandle(); }
    std::uint32_t kindTag() const { return kindTag_; }
    std::uint32_t handleWord() const { return handle_; }
    std::uint32_t containerType() const { return containerType_; }
    std::uint32_t dbSession() const { return dbSession_; }
    void setDbSession(std::uint32_t session) { dbSession_ = session; }

private:
    friend PKICORE_API TCNSBasicCSP* validateHKvo(std::uint32_t handle);

    std::uint32_t kindTag_;
    std::uint32_t handle_;
    std::uint32_t containerType_;
    std::uint32_t dbSession_;
};

/// The live object registered under handle when its kind tag is the live tag and its handle word
/// is handle; null for 0, an unknown, a released or an altered handle.
PKICORE_API TCNSBasicCSP* validateHKvo(std::uint32_t handle);
