// Mapping of the algorithm provider's codes into status codes, the facilities' text lookups and
// their registration with the service library's message registry.
#include <pkiapi/kvo_status.h>

#include <baselib/messages.h>
#include <baselib/status_codes.h>

#include "status_texts_impl.h"

namespace {

using kvo::pkiapi::StatusText;

constexpr const char* kUndefinedText = "Неопределенный код ошибки";
constexpr std::uint32_t kCodeMask = 0xFFFFFu;

const char* findWhole(const StatusText* table, std::size_t count, std::uint32_t code)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i].code == code) {
            return table[i].text;
        }
    }
    return kUndefinedText;
}

// The provider tables are keyed by the code within the facility: the severity and facility bits
// of the asked code are not looked at.
const char* findLow(const StatusText* table, std::size_t count, std::uint32_t code)
{
    for (std::size_t i = 0; i < count; ++i) {
        if ((table[i].code & kCodeMask) == (code & kCodeMask)) {
            return table[i].text;
        }
    }
    return kUndefinedText;
}

KvoStatus mapNegative(std::uint32_t facilityBits, std::int32_t n)
{
    if (n == 0) {
        return 0;
    }
    // Negate in unsigned arithmetic: the most negative code must not overflow.
    return bxl::kSeverityError | facilityBits | ((0u - static_cast<std::uint32_t>(n)) & kCodeMask);
}

std::int32_t unmap(KvoStatus c)
{
    if (c == 0) {
        return 0;
    }
    return -static_cast<std::int32_t>(c & kCodeMask);
}

} // namespace

extern "C" {

KvoStatus dstuCSPMapError(std::int32_t n)
{
    return mapNegative(KVO_FACILITY_DSTU, n);
}

KvoStatus v32CSPMapError(std::int32_t n)
{
    return mapNegative(KVO_FACILITY_V32CSP, n);
}

std::int32_t dstuCSPUnmapError(KvoStatus c)
{
    return unmap(c);
}

std::int32_t v32CSPUnmapError(KvoStatus c)
{
    return unmap(c);
}

const char* getNCTXErrorText(std::int32_t code)
{
    return findWhole(kvo::pkiapi::kCoreTexts, kvo::pkiapi::kCoreTextsCount, static_cast<std::uint32_t>(code));
}

const char* gerV32CSPErrorText(std::int32_t code)
{
    return findLow(kvo::pkiapi::kV32Texts, kvo::pkiapi::kV32TextsCount, static_cast<std::uint32_t>(code));
}

const char* getDSTUCSPErrorText(std::int32_t code)
{
    return findLow(kvo::pkiapi::kDstuTexts, kvo::pkiapi::kDstuTextsCount, static_cast<std::uint32_t>(code));
}

const char* getKvoDBErrorText(std::int32_t code)
{
    return findWhole(kvo::pkiapi::kDbTexts, kvo::pkiapi::kDbTextsCount, static_cast<std::uint32_t>(code));
}

const char* KvoGetErrorText(std::int32_t code)
{
    return BRTL_GetTextMessage(code);
}

void registerKvoFacilities(void)
{
    // Facility 0x010 is already the service library's "OS" facility by the time this runs; the
    // registry keeps the first registration, so mapped cipher-provider codes show the OS texts
    // and the cipher-provider table is reached only through gerV32CSPErrorText. Kept so that a
    // code reads the same in every part of the system.
    BRTL_AddFacilityMessages(static_cast<int>(KVO_FACILITY_CORE), getNCTXErrorText, "Kvo", "Ядро Х.509");
    BRTL_AddFacilityMessages(static_cast<int>(KVO_FACILITY_V32CSP), gerV32CSPErrorText, "V32CSP",
                             "Криптопровайдер ГОСТ34.310");
    BRTL_AddFacilityMessages(static_cast<int>(KVO_FACILITY_DSTU), getDSTUCSPErrorText, "DSTU",
                             "Продистема криптопреобразований");
    BRTL_AddFacilityMessages(static_cast<int>(KVO_FACILITY_DB), getKvoDBErrorText, "DB", "База данных");
}

} // extern "C"
