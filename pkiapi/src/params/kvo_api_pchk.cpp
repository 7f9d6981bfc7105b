// The parameter checker's C functions: checkers made from templates, the questions about a
// profile's parameters, the check of a parameter text and the enumeration of the profiles.
#include <pkiapi/kvo_pchk.h>

#include <pkiapi/TKvoP12APITemplate.h>

#include <pkicore/keys/TCJSParser.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/ossl/nids/kvo_objects.h>

#include <cstddef>
#include <memory>
#include <new>

#include "api_args_impl.h"

using kvo::pkiapi::checkOutSize;
using kvo::pkiapi::checkRoom;

// The record is exchanged with client programs: its layout is fixed.
static_assert(sizeof(TKvoParameterInfo) == 267, "parameter information record size");
static_assert(offsetof(TKvoParameterInfo, flags) == 4, "flags offset");
static_assert(offsetof(TKvoParameterInfo, caption) == 8, "caption offset");
static_assert(offsetof(TKvoParameterInfo, defValue) == 137, "default value offset");
static_assert(offsetof(TKvoParameterInfo, end) == 266, "last byte offset");

namespace {

// Room of a profile identifier in dotted form: 128 characters and the NUL.
constexpr int kOidTextRoom = 129;

// Runs the body of a C entry point: nothing thrown leaves it.
template <typename Body> KvoStatus guarded(Body body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return KVO_E_NO_MEMORY;
    } catch (...) {
        return KVO_E_OPERATION;
    }
}

// Runs body on the checker behind handle; 0xC080001D when there is none.
template <typename Body> KvoStatus withChecker(uint32_t handle, Body body) noexcept
{
    return guarded([&]() -> KvoStatus {
        TKvoP12APITemplate* object = TKvoP12APITemplate::fromHandle(handle);
        if (object == nullptr) {
            return KVO_E_BAD_HANDLE;
        }
        return body(*object);
    });
}

template <typename Load> KvoStatus create(uint32_t* handle, Load load) noexcept
{
    if (handle == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    return guarded([&]() -> KvoStatus {
        auto object = std::make_unique<TKvoP12APITemplate>();
        const KvoStatus st = load(object.get());
        if (st != 0) {
            return st;
        }
        if (object->handle() == 0) {
            return KVO_E_NO_MEMORY; // every handle number has been given out
        }
        *handle = object.release()->handle();
        return 0;
    });
}

// Whether a profile is listed, and with which caption: from its description when it has one
// (not listed when the description does not read or names no caption), else its own caption when
// all profiles are asked for.
bool enumCaption(const TKvoP12APITemplate& object, const PKCS12_PROFILE_TEMPLATE* record, bool all,
                 TCString& caption)
{
    TCString description;
    if (object.getProfileParamsDescriptor(record, description)) {
        TCJSParser parser(TCJSAPIParsChecker::kJsonTokens);
        if (parser.parse(description.c_str(), description.length()) < 0 || parser.root()->nodesCount() == 0) {
            return false;
        }
        // The profile object is the root's first member; its caption is read from it directly, so
        // a profile name holding a backslash is not taken for a path.
        caption = parser.root()->at(0)->getStringValue("caption", "");
        return !caption.isEmpty();
    }
    if (!all) {
        return false;
    }
    if (record->description != nullptr) {
        TCString utf8;
        utf8.setString(reinterpret_cast<const char*>(ASN1_STRING_get0_data(record->description)),
                       static_cast<unsigned>(ASN1_STRING_length(record->description)));
        caption.fromUtf8(utf8.c_str());
    }
    return true;
}

} // namespace

extern "C" {

KvoStatus Kvo_PCHK_Create(uint32_t* handle, const void* tmpl, uint32_t size)
{
    if (const KvoStatus bad = kvo::pkiapi::checkInputSize(size); bad != 0) {
        return bad;
    }
    return create(handle, [&](TKvoP12APITemplate* object) { return d2iP12Template(tmpl, size, object); });
}

KvoStatus Kvo_PCHK_CreateFromFile(uint32_t* handle, const char* fileName)
{
    return create(handle, [&](TKvoP12APITemplate* object) { return loadP12Template(fileName, object); });
}

KvoStatus Kvo_PCHK_Destroy(uint32_t handle)
{
    return withChecker(handle, [](TKvoP12APITemplate& object) -> KvoStatus {
        delete &object;
        return 0;
    });
}

KvoStatus Kvo_PCHK_SetProfileID(uint32_t handle, int32_t profileId)
{
    return withChecker(handle, [&](TKvoP12APITemplate& object) -> KvoStatus {
        TCJSAPIParsChecker& checker = object.checker();
        if (checker.profileID() == profileId) {
            return 0;
        }
        checker.clear();
        return checker.initFromTemplate(&object, profileId);
    });
}

KvoStatus Kvo_PCHK_CheckParamString(uint32_t handle, const char* text, char* errBuf, uint32_t errSize)
{
    return withChecker(handle, [&](TKvoP12APITemplate& object) -> KvoStatus {
        if (errBuf != nullptr && checkRoom(errSize) != 0) {
            return KVO_E_MISSING_PARAM;
        }
        return object.checker().checkParamString(text, errBuf, errSize);
    });
}

KvoStatus Kvo_PCHK_GetParamList(uint32_t handle, char* out, uint32_t* size, uint32_t what, char separator)
{
    return withChecker(handle, [&](TKvoP12APITemplate& object) -> KvoStatus {
        if (const KvoStatus bad = checkOutSize(out, size); bad != 0) {
            return bad;
        }
        return object.checker().getParameterList(out, size, what, separator);
    });
}

KvoStatus Kvo_PCHK_GetParamCaption(uint32_t handle, const char* name, char* buf, uint32_t size)
{
    return withChecker(handle, [&](TKvoP12APITemplate& object) -> KvoStatus {
        if (const KvoStatus bad = checkRoom(size); bad != 0) {
            return bad;
        }
        return object.checker().getParameterCaption(buf, size, name);
    });
}

KvoStatus Kvo_PCHK_GetParamDefaultValue(uint32_t handle, const char* name, char* buf, uint32_t size)
{
    return withChecker(handle, [&](TKvoP12APITemplate& object) -> KvoStatus {
        if (const KvoStatus bad = checkRoom(size); bad != 0) {
            return bad;
        }
        return object.checker().getParameterDefValue(buf, size, name);
    });
}

KvoStatus Kvo_PCHK_GetParameterInfo(uint32_t handle, const char* name, TKvoParameterInfo* info)
{
    return withChecker(
        handle, [&](TKvoP12APITemplate& object) { return object.checker().getParameterInfo(info, name); });
}

KvoStatus Kvo_PCHK_EnumProfiles(uint32_t handle, TKvoEnumProfilesCbk callback, void* user, int32_t all)
{
    return withChecker(handle, [&](TKvoP12APITemplate& object) -> KvoStatus {
        if (callback == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        for (int i = 0; i < object.profilesCount(); ++i) {
            const PKCS12_PROFILE_TEMPLATE* record = object.profileAt(i);
            char oid[kOidTextRoom] = {};
            if (record == nullptr || record->profile_id == nullptr ||
                Kvo_OBJ_obj2txt(oid, sizeof oid, record->profile_id, 1) <= 0) {
                continue;
            }
            const int number = scanProfileID(TCString(oid));
            if (number < 0 || (number == 0 && all == 0)) {
                continue;
            }
            TCString caption;
            if (!enumCaption(object, record, all != 0, caption)) {
                continue;
            }
            const int32_t r = callback(handle, number, caption.c_str(), user);
            if (r != 0) {
                return static_cast<KvoStatus>(r);
            }
        }
        return 0;
    });
}

KvoStatus Kvo_PCHK_GetProfileStartKeysLifeDays(uint32_t handle, int32_t* days)
{
    return withChecker(handle, [&](TKvoP12APITemplate& object) -> KvoStatus {
        if (days == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        if (object.checker().count() == 0) {
            return KVO_E_NOT_INITIALIZED;
        }
        *days = object.checker().skLifeDays();
        return 0;
    });
}

KvoStatus Kvo_PCHK_GetDomainParameters(uint32_t handle, int32_t profileId, uint32_t flags, void* buf,
                                       uint32_t* size)
{
    return withChecker(handle, [&](TKvoP12APITemplate& object) -> KvoStatus {
        if (const KvoStatus bad = checkOutSize(buf, size); bad != 0) {
            return bad;
        }
        return getP11GeneratePars(&object, profileId, flags, buf, size);
    });
}

} // extern "C"
