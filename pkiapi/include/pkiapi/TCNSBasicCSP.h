// The object behind a container handle of the client API: its kind tag, handle, container type
// and database session.
#pragma once

#include <cstdint>

#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>

/// Base of every object that stands behind a container handle. The handle is an identifier from a
/// registry of live objects: a counter combined with a fixed mask, never 0, never reused; the
/// destructor takes the object out of the registry first. Not safe for concurrent use of one
/// object (the registry itself is locked).
class PKIAPI_API TCNSBasicCSP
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
    std::uint32_t containerType() const { return containerType_; }
    std::uint32_t dbSession() const { return dbSession_; }
    void setDbSession(std::uint32_t session) { dbSession_ = session; }

    /// The live object registered under handle, or null for 0, an unknown or a released handle.
    static TCNSBasicCSP* fromHandle(std::uint32_t handle);

private:
    std::uint32_t kindTag_;
    std::uint32_t handle_;
    std::uint32_t containerType_;
    std::uint32_t dbSession_;
};
