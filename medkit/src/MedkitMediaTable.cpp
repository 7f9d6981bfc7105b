// The token families the library knows, numbered as the client library's media types, with
// their vendors' module file names; family 2 has no PKCS#11 module.
#include "MedkitMediaTable.h"

namespace tev::scm {

const MedkitMediaRow MedkitMediaTable[11] = {
    {1, "Aladdin eToken", "etpkcs11.DLL"},
    {2, "Носитель Автор без поддержки PKCS#11", ""},
    {3, "SafeSign token", "aetpkss1.dll"},
    {4, "Носитель Автор", "Av337CryptokiD.dll"},
    {5, "uaToken", "utpkcs11.dll"},
    {6, "Armorino", "ArmorinoPkcs11.dll"},
    {7, "AvestKey_UA", "avcryptokinxt.dll"},
    {8, "Gemalto .NET", "gtop11dotnet.dll"},
    {9, "Athena Smartcard system (ASE)", "asepkcs.dll"},
    {10, "Aladdin JaCarta UA", "jcPKCS11ua.dll"},
    {0, "", ""},
};

const MedkitMediaRow* findMediaRow(std::uint32_t type) noexcept
{
    for (const MedkitMediaRow* r = MedkitMediaTable; r->type != 0; ++r) {
        if (r->type == type) {
            return r;
        }
    }
    return nullptr;
}

} // namespace tev::scm
