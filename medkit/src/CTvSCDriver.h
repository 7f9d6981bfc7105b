// The media driver every context owns: token list and information, the session, PIN login and
// change, and the key container on the token. Every operation answers a status (0 success).
#pragma once

#include <medkit/medkit.h>

#include <cstdint>

namespace tev::scm {

// A caller holds one driver and works in order: list the tokens, open a session on one entry, log
// in where the token asks for it, then use the container. The session is state kept inside the
// driver, so the container calls take no slot or session argument.
class CTvSCDriver
{
public:
    virtual std::uint32_t init() = 0;
    // count goes in as the capacity of entries and comes out as the number found; with null
    // entries the tokens are only counted.
    virtual std::uint32_t getMediaList(ScmSlotId* entries, std::uint32_t* count) = 0;
    virtual std::uint32_t getMediaInfo(const ScmSlotId* entry, ScmMediaInfo* info) = 0;
    virtual std::uint32_t openSession(const ScmSlotId* entry, bool readOnly) = 0;
    virtual std::uint32_t closeSession() = 0;
    virtual std::uint32_t login(const char* pin) = 0;
    virtual std::uint32_t logout() = 0;
    virtual std::uint32_t changePin(const char* oldPin, const char* newPin) = 0;
    virtual std::uint32_t getContainerSizeEx(const char* label, const char* application,
                                             std::uint32_t* size) = 0;
    virtual std::uint32_t getContainerSize(std::uint32_t* size) = 0;
    virtual std::uint32_t readContainerPart(void* buffer, std::uint32_t offset, std::uint32_t* length) = 0;
    // length goes in as the buffer's capacity and comes out as the container's size; a null buffer
    // asks for the size alone.
    virtual std::uint32_t readContainerEx(const char* label, const char* application, void* buffer,
                                          std::uint32_t* length) = 0;
    virtual std::uint32_t readContainer(void* buffer, std::uint32_t* length) = 0;
    virtual std::uint32_t writeContainerPart(bool isPrivate, const void* data, std::uint32_t offset,
                                             std::uint32_t length) = 0;
    virtual std::uint32_t writeContainerEx(const char* label, const char* application, bool isPrivate,
                                           const void* data, std::uint32_t length) = 0;
    virtual std::uint32_t writeContainer(bool isPrivate, const void* data, std::uint32_t length) = 0;
    virtual std::uint32_t deleteContainerEx(const char* label, const char* application) = 0;
    virtual std::uint32_t deleteContainer() = 0;
    virtual ~CTvSCDriver() = default;
};

} // namespace tev::scm
