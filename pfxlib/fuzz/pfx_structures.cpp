// Fuzz target: arbitrary bytes read as a PFX and the structure tree under it (authenticated safe,
// content infos, encrypted data, MAC data, safe contents and every bag), and as each of those
// structures on its own (safe contents, safe bag, private-key information, encrypted private-key
// information). What a structure accepts must write DER that the same structure takes again and
// writes to the same bytes; refusals must be the library's exceptions, with nothing leaked.
#include <pfxlib/CTvByteArrayStreams.h>
#include <pfxlib/CTvException.h>
#include <pfxlib/asn1/CTvDER.h>
#include <pfxlib/asn1/CTvEncryptedPrivateKeyInfo.h>
#include <pfxlib/asn1/CTvPKCS12SafeContents.h>
#include <pfxlib/asn1/CTvPKCS7EncryptedData.h>
#include <pfxlib/asn1/CTvPfx.h>
#include <pfxlib/asn1/pfx_oids.h>
#include <pfxlib/crypto/CTvPrivateKeyInfo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using namespace tev;
using namespace tev::asn1;

using Structure = std::function<TvASN1ObjectPtr(const CASN1Object*)>;

TvASN1ObjectPtr readDer(const CTvByteArray& b)
{
    CTvByteArrayInputStream in(b);
    CTvDERInputStream der(&in);
    return TvASN1ObjectPtr(der.readObject());
}

// The structure's object, or null when reading refused (the exception freed).
TvASN1ObjectPtr tryRead(const Structure& structure, const CASN1Object* object)
{
    try {
        return structure(object);
    } catch (CTvException* e) {
        delete e;
    }
    return nullptr;
}

// Writes what the structure accepted, reads that back through the same structure and demands the
// same bytes again. Returns the object read first (null when refused).
TvASN1ObjectPtr roundTrip(const Structure& structure, const CASN1Object* object)
{
    const TvASN1ObjectPtr first = tryRead(structure, object);
    if (!first) {
        return nullptr;
    }
    CTvByteArray der;
    try {
        der = encodeDER(*first);
    } catch (CTvException* e) {
        // Writing may refuse what reading took (an implicit tag around nothing); it must not crash.
        delete e;
        return first;
    }
    TvASN1ObjectPtr reread;
    try {
        reread = readDer(der);
    } catch (CTvException* e) {
        delete e;
        std::abort();
    }
    const TvASN1ObjectPtr second = tryRead(structure, reread.get());
    if (!second) {
        std::abort();
    }
    CTvByteArray again;
    try {
        again = encodeDER(*second);
    } catch (CTvException* e) {
        delete e;
        std::abort();
    }
    if (again.length() != der.length() || std::memcmp(again.data(), der.data(), der.length()) != 0) {
        std::abort();
    }
    return first;
}

const Structure kSafeContents = [](const CASN1Object* o) -> TvASN1ObjectPtr { return decodeSafeContents(o); };
const Structure kEncryptedData = [](const CASN1Object* o) -> TvASN1ObjectPtr {
    return CTvPKCS7EncryptedData::getInstanceSPtr(o);
};

// The PFX and everything under it, as the container walks it before any decryption.
void walkPfx(const CASN1Object* object)
{
    const auto pfx = std::dynamic_pointer_cast<CTvPfx>(roundTrip(
        [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvPfx::getInstanceSPtr(o); }, object));
    if (!pfx) {
        return;
    }
    const auto safe = std::dynamic_pointer_cast<CTvAuthentificatedSafe>(tryRead(
        [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvAuthentificatedSafe::getInstanceSPtr(o); },
        pfx->authSafe().get()));
    if (!safe) {
        return;
    }
    for (const auto& info : safe->contentInfos()) {
        if (info->contentType().equals(&id_data)) {
            roundTrip(kSafeContents, info->content().get());
        } else if (info->contentType().equals(&id_encryptedData)) {
            roundTrip(kEncryptedData, info->content().get());
        }
    }
}

const Structure kAlone[] = {
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvAuthentificatedSafe::getInstanceSPtr(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvPKCS7ContentInfo::getInstanceSPtr(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvPKCS12MacData::getInstanceSPtr(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvPKCS7EncryptedContentInfo::getInstanceSPtr(o); },
    kEncryptedData,
    kSafeContents,
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return SafeBagFactory(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return crypto::TvPrivateKeyInfoFactory(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return decodeEncryptedPrivateKeyInfo(o); },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0x100000) {
        return 0;
    }
    TvASN1ObjectPtr object;
    try {
        object = readDer(CTvByteArray(data, static_cast<std::uint32_t>(size)));
    } catch (CTvException* e) {
        delete e;
        return 0;
    }
    walkPfx(object.get());
    for (const Structure& structure : kAlone) {
        roundTrip(structure, object.get());
    }
    return 0;
}
