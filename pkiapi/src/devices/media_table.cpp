// The media-type table: each type's three-letter prefix and caption, searched in this order and
// ended by the unknown row, which no lookup returns.
#include <pkiapi/kvo_devices.h>

#include <strings.h>

namespace {

// New rows must go before the unknown one, because every search stops there. Prefixes must have
// exactly three letters, as Kvo_GetTokenType compares three characters.
constexpr TKvoMediaDescriptor kMediaTable[] = {
    {kvoMediaEToken, "ETK", "eToken"},
    {kvoMediaSecureTokenOld, "AUO", "Secure Token old"},
    {kvoMediaSafeSign, "SST", "SafeSign Token"},
    {kvoMediaSecureTokenP11, "AUP", "Secure Token p11"},
    {kvoMediaUaToken, "UAT", "uaToken"},
    {kvoMediaArmorino, "ARM", "Armorino"},
    {kvoMediaAvestKey, "AVS", "AvestKey_UA"},
    {kvoMediaGemalto, "GMT", "Gemalto IDGo 500"},
    {kvoMediaAthena, "ATH", "Athena Smartcard System ASE"},
    {kvoMediaFile, "FIL", "file"},
    {kvoMediaPkcs11, "P11", "pkcs#11 generic"},
    {kvoMediaUnknown, "UNK", "Unknown"},
};

constexpr const char* kUnknownCaption = "Неизвестный тип устройства";

} // namespace

const TKvoMediaDescriptor* Kvo_GetTMediaDescriptor(int type)
{
    for (const auto& row : kMediaTable) {
        // Stopping before the comparison makes a search for kvoMediaUnknown itself return null,
        // like any number not in the table.
        if (row.type == kvoMediaUnknown) {
            break;
        }
        if (static_cast<int>(row.type) == type) {
            return &row;
        }
    }
    return nullptr;
}

const TKvoMediaDescriptor* Kvo_GetTMediaDescriptor(const char* prefix)
{
    if (prefix == nullptr) {
        return nullptr;
    }
    for (const auto& row : kMediaTable) {
        if (row.type == kvoMediaUnknown) {
            break;
        }
        // The whole string must match, whatever its case: "etk" finds the ETK row, but "ETK01"
        // does not.
        if (::strcasecmp(row.prefix, prefix) == 0) {
            return &row;
        }
    }
    return nullptr;
}

const char* Kvo_GetTMediaCaption(int type)
{
    const TKvoMediaDescriptor* row = Kvo_GetTMediaDescriptor(type);
    // A type without a row gets the separate caption above, not the "Unknown" of the table's last
    // row.
    return row != nullptr ? row->caption : kUnknownCaption;
}

extern "C" const char* Kvo_GetTokenPfx(int type)
{
    const TKvoMediaDescriptor* row = Kvo_GetTMediaDescriptor(type);
    return row != nullptr ? row->prefix : "UNK";
}

extern "C" int Kvo_GetTokenType(const char* mediaName)
{
    // The characters are tested in order, so the test stops at the NUL of a short name and reads
    // nothing behind it.
    if (mediaName == nullptr || mediaName[0] == '\0' || mediaName[1] == '\0' || mediaName[2] == '\0') {
        return 0;
    }
    for (const auto& row : kMediaTable) {
        if (row.type == kvoMediaUnknown) {
            break;
        }
        // Only the first three characters count, so a full media ID such as "etk0123" gives
        // kvoMediaEToken.
        if (::strncasecmp(row.prefix, mediaName, 3) == 0) {
            return static_cast<int>(row.type);
        }
    }
    return 0;
}
