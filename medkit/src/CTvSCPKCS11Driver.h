// The PKCS#11 media driver: one module, at most one session, and the key container kept as one
// PKCS#11 data object found by label and application.
#pragma once

#include "CTvPKCS11Lib.h"
#include "CTvPKCS11Session.h"
#include "CTvSCDriver.h"

#include <memory>

namespace tev::scm {

/// The default container object's label and application.
inline constexpr char DefaultContainerLabel[] = "key_container";
inline constexpr char DefaultContainerApplication[] = "kvx509";

/// A PKCS#11 return value as a status: 0 stays 0, else 0xC9000000 | (rv & 0xFFFFF).
inline std::uint32_t mapP11Status(CK_RV rv)
{
    return MEDKIT_P11_STATUS(rv);
}

class CTvSCPKCS11Driver final : public CTvSCDriver
{
public:
    /// A driver over the module of a media type's table row (or its medkit.conf row).
    /// MEDKIT_E_MEDIA_TYPE for a type without a row; the mapped load failure.
    static std::uint32_t createByType(std::uint32_t mediaType, std::shared_ptr<CTvSCDriver>& out);
    /// A driver over a module file named by the caller (code page 1251); the media type is only
    /// reported back.
    static std::uint32_t createByModule(std::uint32_t mediaType, const char* moduleFile,
                                        std::shared_ptr<CTvSCDriver>& out);

    CTvSCPKCS11Driver(std::uint32_t mediaType, std::shared_ptr<CTvPKCS11Lib> module)
        : mediaType_(mediaType), module_(std::move(module))
    {
    }
    ~CTvSCPKCS11Driver() override;

    std::uint32_t init() override;
    std::uint32_t getMediaList(ScmSlotId* entries, std::uint32_t* count) override;
    std::uint32_t getMediaInfo(const ScmSlotId* entry, ScmMediaInfo* info) override;
    std::uint32_t openSession(const ScmSlotId* entry, bool readOnly) override;
    std::uint32_t closeSession() override;
    std::uint32_t login(const char* pin) override;
    std::uint32_t logout() override;
    std::uint32_t changePin(const char* oldPin, const char* newPin) override;
    std::uint32_t getContainerSizeEx(const char* label, const char* application,
                                     std::uint32_t* size) override;
    std::uint32_t getContainerSize(std::uint32_t* size) override;
    std::uint32_t readContainerPart(void* buffer, std::uint32_t offset, std::uint32_t* length) override;
    std::uint32_t readContainerEx(const char* label, const char* application, void* buffer,
                                  std::uint32_t* length) override;
    std::uint32_t readContainer(void* buffer, std::uint32_t* length) override;
    std::uint32_t writeContainerPart(bool isPrivate, const void* data, std::uint32_t offset,
                                     std::uint32_t length) override;
    std::uint32_t writeContainerEx(const char* label, const char* application, bool isPrivate,
                                   const void* data, std::uint32_t length) override;
    std::uint32_t writeContainer(bool isPrivate, const void* data, std::uint32_t length) override;
    std::uint32_t deleteContainerEx(const char* label, const char* application) override;
    std::uint32_t deleteContainer() override;

    /// The module's function list and the open session (null when none).
    CK_FUNCTION_LIST_PTR functionList() const { return module_->functionList(); }
    const CTvPKCS11Session* session() const { return session_.get(); }

private:
    // The module's function list when it is initialised, else null.
    CK_FUNCTION_LIST_PTR calls() const;
    std::uint32_t findObject(const char* label, const char* application, CK_OBJECT_HANDLE* object);
    std::uint32_t createObject(const char* label, const char* application, bool isPrivate, const void* data,
                               std::uint32_t length, CK_OBJECT_HANDLE* object);

    std::uint32_t mediaType_;
    std::shared_ptr<CTvPKCS11Lib> module_;
    std::shared_ptr<CTvPKCS11Session> session_;
};

} // namespace tev::scm
