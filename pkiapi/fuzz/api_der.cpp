// Fuzz target: client DER given to the object and rights functions as each object class: the
// view by its buffer rule, the database record, the purposes and a right text taken from the
// input, and the extensions of a few identifiers. The first byte picks the class and the length
// of the right text; the rest is the DER, and also a key-ID text for the stored-certificate
// functions of an empty context.
#include <baselib/status_codes.h>
#include <pkiapi/kvo_ctx_api.h>
#include <pkiapi/kvo_keys_api.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <pkicore/ossl/dstu/dstu_engine.h>

#include <testsupport/fuzz_folder.h>

namespace {

// Classes objects are read as, and some they are not.
constexpr int32_t kClasses[] = {2, 3, 5, 6, 8, 9, 11, 1, 4, 7, 0, 15};

using testsupport::fuzz::check;

int32_t countPurpose(const char* oid, const char*, const char*, void* user)
{
    check(oid != nullptr && std::strlen(oid) < 512);
    return ++*static_cast<int*>(user) > 64 ? 1 : 0;
}

int32_t countExt(const char*, const char*, const char*, const unsigned char*, int32_t size, void* user)
{
    check(size >= 0);
    ++*static_cast<int*>(user);
    return 0;
}

void viewRule(const uint8_t* der, uint32_t size, int32_t cls)
{
    uint32_t room = 0;
    const KvoStatus st = Kvo_GetX509ObjectBufView(der, size, nullptr, &room, cls, 0);
    if (st != 0) {
        check(st == KVO_E_DECODE_ASN1 || st == KVO_E_NO_ITEM_CLASS);
        return;
    }
    check(room >= 1);
    std::vector<char> text(room + 1, 'x');
    uint32_t exact = room - 1; // the text's length: too small by the rule
    check(Kvo_GetX509ObjectBufView(der, size, text.data(), &exact, cls, 0) == KVO_E_BUFFER_TOO_SMALL);
    check(exact == room && text[0] == 'x');
    uint32_t enough = room;
    check(Kvo_GetX509ObjectBufView(der, size, text.data(), &enough, cls, 0) == 0);
    check(enough == room && std::strlen(text.data()) + 1 == room);
}

void record(const uint8_t* der, uint32_t size, int32_t cls)
{
    TKvo509ObjInfo rec;
    std::memset(&rec, 0xA5, sizeof rec);
    rec.Size = KVO_REC_CLIENT_SIZE;
    if (Kvo_GetX509ObjectBufDescriptor(der, size, &rec, cls) != 0) {
        return;
    }
    check(rec.Size == KVO_REC_CLIENT_SIZE);
    check(std::memchr(rec.SubjectCommonName, 0, sizeof rec.SubjectCommonName) != nullptr);
    check(std::memchr(rec.SubjectKeyID, 0, sizeof rec.SubjectKeyID) != nullptr);
}

HKvoCnt g_ctx = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Kvo_OSSLInit();
    return Kvo_CreateCtx(&g_ctx) == 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536) {
        return 0;
    }
    const int32_t cls = kClasses[(data[0] & 0x0F) % (sizeof kClasses / sizeof kClasses[0])];
    size_t textLen = data[0] >> 4;
    if (textLen > size - 1) {
        textLen = size - 1;
    }
    const std::string right(reinterpret_cast<const char*>(data + 1), textLen);
    const uint8_t* der = data + 1;
    const auto derSize = static_cast<uint32_t>(size - 1);

    viewRule(der, derSize, cls);
    record(der, derSize, cls);

    int purposes = 0;
    const KvoStatus enumSt = Kvo_EnumCertRights(der, derSize, countPurpose, &purposes);
    const KvoStatus checkSt = Kvo_CheckCertRight(der, derSize, right.c_str());
    check(enumSt == 0 || enumSt == KVO_E_DECODE_ASN1);
    check((enumSt == KVO_E_DECODE_ASN1) == (checkSt == KVO_E_DECODE_ASN1));
    check(checkSt == 0 || checkSt == KVO_E_MISSING_PARAM || checkSt == KVO_E_DECODE_ASN1);
    check(checkSt != 0 || purposes > 0);

    // The walk's callback never stops it, so a certificate that decodes answers 0.
    int exts = 0;
    const KvoStatus extSt =
        Kvo_EnumCertExts(der, derSize, "2.5.29.37;2.5.29.15;2.5.29.14;1.2.3.4", countExt, &exts);
    check(extSt == (enumSt == KVO_E_DECODE_ASN1 ? KVO_E_DECODE_ASN1 : 0));

    // The rest as a key-ID text: nothing is stored, so no text finds a certificate.
    const std::string idText(reinterpret_cast<const char*>(der), derSize);
    uint32_t room = 0;
    check(bxl::isFailure(Kvo_GetCtxCertificate(g_ctx, nullptr, &room, idText.c_str())));
    check(bxl::isFailure(Kvo_DeleteCtxCertificate(g_ctx, idText.c_str())));
    return 0;
}
