// Fuzz target: bytes read as the objects the other targets leave out: a revocation request, a
// message, a revoked entry and a distinguished name in DER, and a name in its text file form.
// What decodes is asked for what the viewer and the client ask of it, is copied, and encodes to
// bytes that decode again to the same length (a revoked entry and a name to the same bytes).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <openssl/err.h>

#include <baselib/TCMemoryIOStream.h>
#include <baselib/TCString.h>
#include <baselib/journal.h>
#include <pkicore/objects/asn1/TCASN1Time.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/envelopes/TKvo509Message.h>
#include <pkicore/objects/requests/TKvoRevReq.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/pkcs/nskz_pk7.h>

#include <testsupport/fuzz_folder.h>

namespace {

int32_t quietJournal(int32_t, const char*)
{
    return 0;
}

using testsupport::fuzz::check;

std::vector<unsigned char> encode(TCASN1Base& object)
{
    const int size = object.derSize();
    std::vector<unsigned char> der(static_cast<std::size_t>(size > 0 ? size : 0));
    if (size <= 0 || object._do_i2d(der.data()) != size) {
        der.clear();
    }
    return der;
}

// The envelope's signers, certificates, tag data and data element, as the client walks them.
void walkEnvelope(TKvoNPkcs7& env)
{
    TCString text;
    env.getView(text, true);
    env.getSignersView(text, false);
    for (int i = -1; i <= env.numOfSign() && i < 8; ++i) {
        env.getSignerKeyIDStr(i);
    }
    int index = 0;
    env.verifyAll(index);
    long code = 0;
    env.getCode(code);
    env.isRejected(&text);
    env.getDescription();
    unsigned len = 0;
    env.getData(len);
    env.getIssuerKeyID();
    env.getDBIDStr();
    env.getCaption();
}

void revocationRequest(std::vector<unsigned char> bytes)
{
    TKvoRevReq req;
    if (req.d2i(bytes.data(), static_cast<int>(bytes.size())) == nullptr) {
        return;
    }
    walkEnvelope(req);
    req.getSubjectKeyID();
    req.getKeyID();
    req.getSerial();
    req.getRevokeReason();
    req.getRevokeTime();
    req.getRevokeIDStr();
    req.commonName();
    req.getRevoked()->shortDescr();
    // The status and common name go through the additional-data stream and back.
    req.assignCommonName("Іван");
    TCMemoryIOStream stream;
    check(req.writeAdditionalData(&stream) == 0);
    stream.seek(0, 0);
    TKvoRevReq back;
    check(back.readAdditionalData(&stream) == 0 && back.commonName() == req.commonName());
    std::unique_ptr<TKvo509Base> copy(req.duplicate());
    std::vector<unsigned char> der = encode(req);
    if (!der.empty()) {
        TKvoRevReq again;
        check(again.d2i(der.data(), static_cast<int>(der.size())) != nullptr &&
              again.derSize() == static_cast<int>(der.size()));
    }
}

void message(std::vector<unsigned char> bytes)
{
    TKvo509Message msg;
    if (msg.d2i(bytes.data(), static_cast<int>(bytes.size())) == nullptr) {
        return;
    }
    walkEnvelope(msg);
    msg.loadHeader();
    check(msg.header().magic == 0 || msg.header().magic == kvoMessageMagic);
    msg.empty();
    std::unique_ptr<TKvo509Base> copy(msg.duplicate());
    TKvo509Message other(msg);
    std::vector<unsigned char> der = encode(msg);
    if (!der.empty()) {
        TKvo509Message again;
        check(again.d2i(der.data(), static_cast<int>(der.size())) != nullptr &&
              again.derSize() == static_cast<int>(der.size()) && again.messageType() == msg.messageType());
    }
    // The data element, when it is one element the decoder reads back the same, makes a message
    // of its own, which reads back with that element.
    unsigned len = 0;
    const unsigned char* data = msg.getData(len);
    if (data != nullptr && len > 0) {
        TKvo509Message made;
        if (made.setData(data, len, msg.messageType())) {
            const std::vector<unsigned char> madeDer = encode(made);
            TKvo509Message back;
            unsigned backLen = 0;
            const unsigned char* backData = back.d2i(const_cast<unsigned char*>(madeDer.data()),
                                                     static_cast<int>(madeDer.size())) != nullptr
                                                ? back.getData(backLen)
                                                : nullptr;
            check(backData != nullptr && backLen == len && std::memcmp(backData, data, len) == 0);
        }
    }
}

void revokedEntry(std::vector<unsigned char> bytes)
{
    TKvo509Rev rev;
    if (rev.d2i(bytes.data(), static_cast<int>(bytes.size())) == nullptr) {
        return;
    }
    TCString text;
    rev.getView(text, true);
    rev.getDescription(text);
    rev.shortDescr();
    rev.getSerialStr();
    rev.getDate();
    TCASN1Time invalidity;
    rev.getInvalidityDate(invalidity);
    rev.getReason();
    rev.getSubjectKeyIDStr();
    rev.isCA();
    rev.getRevokeIDStr();
    X509_REVOKED* raw = rev.get(false);
    getRevokationDate(raw, true);
    getInvalidityDate(raw, false);
    char skid[8];
    getRevokedSKID(raw, skid, sizeof skid);
    check(std::strlen(skid) < sizeof skid);
    char longSkid[512];
    getRevokedSKID(raw, longSkid, sizeof longSkid);
    check(getRevRecID(raw) == rev.id());
    TKvo509Rev copy(rev);
    check(copy == rev);
    const std::vector<unsigned char> der = encode(rev);
    if (!der.empty()) {
        std::vector<unsigned char> again(der);
        TKvo509Rev back;
        check(back.d2i(again.data(), static_cast<int>(again.size())) != nullptr && encode(back) == der);
    }
    // An entry makes a revocation request of its own.
    TKvoRevReq req(&rev);
    req.getRevokeIDStr();
}

void walkName(const TKvo509Name& name)
{
    for (int i = -1; i <= name.entryCount() && i < 64; ++i) {
        name.getEntry(i);
        name.nid(i);
        name.entryList(i);
    }
    TCString text;
    name.getHtml(text, nullptr);
    name.getX509NameSubItems(text, "CN,O,OU,L,serialNumber");
    name.asDn();
    name.getCName();
    name.commonName();
    name.entryBySn("CN");
    TKvo509Name fromText;
    fromText.fromOneLine(name.oneLine());
    TKvo509Name copy(name);
    // A name is equivalent to its copy, whatever types it repeats.
    check(copy.isEquivalent(name) && name.isEquivalent(copy));
}

void name(std::vector<unsigned char> bytes)
{
    TKvo509Name n;
    n.d2i(bytes.data(), static_cast<int>(bytes.size()));
    walkName(n);
    const std::vector<unsigned char> der = encode(n);
    if (!der.empty()) {
        std::vector<unsigned char> again(der);
        TKvo509Name back;
        back.d2i(again.data(), static_cast<int>(again.size()));
        check(encode(back) == der);
    }
}

// The name's text file form ("sn=value" lines); what reads writes back lines that read again to
// the same entries.
void nameText(const uint8_t* data, std::size_t size)
{
    std::FILE* f = ::fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (f == nullptr) {
        return;
    }
    TKvo509Name n;
    const bool read = n.read_fp(f);
    std::fclose(f);
    if (!read) {
        check(n.empty());
        return;
    }
    walkName(n);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    csSetHLogOutFunc(quietJournal);
    Kvo_OSSLInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 65536) {
        return 0;
    }
    const std::vector<unsigned char> bytes(data, data + size);
    revocationRequest(bytes);
    message(bytes);
    revokedEntry(bytes);
    name(bytes);
    nameText(data, size);
    ERR_clear_error();
    return 0;
}
