// Fuzz target for the extension templates and excluded attributes: the first byte picks a road.
// Text: format lines (up to a NUL) with values from the rest go through parsing, configuration
// texts, building and reading back. Bytes: an extension of a chosen kind whose value is the rest
// goes through reading back, the text views of every value type and the exclusion rules.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <openssl/err.h>
#include <openssl/x509.h>

#include <pkicore/objects/profiles/TCExcludedAttrList.h>
#include <pkicore/objects/x509/TCX509ExtEntry.h>
#include <pkicore/objects/x509/TCXExtList.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_objects.h>

namespace {

// Extension kinds (system numbers): alternative name, directory attributes, basic constraints,
// key usage, certificate policies, and the system's profile and key-medium extensions.
constexpr int kKinds[] = {85, 769, 87, 83, 89, 1035, 1048};
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

void fuzzLines(const std::string& text)
{
    const size_t nul = text.find('\0');
    const std::string lines = text.substr(0, nul);
    const std::string values = nul == std::string::npos ? std::string() : text.substr(nul + 1);
    TCXExtList list;
    list.parse(lines.c_str());
    TCStringList parts(TCString(values.c_str()), '\x01');
    int next = 0;
    for (int i = 0; i < list.count(); ++i) {
        TCX509ExtEntry* t = list.at(i);
        if (t == nullptr) {
            continue;
        }
        // A file name from the input would only read files of this machine.
        if (t->getValueType() == xvtBinFile) {
            t->setValueType(xvtStr);
        }
        for (int k = 0; k < t->paramCount() && next < parts.count(); ++k) {
            t->at(k)->setValue(*parts.at(next++));
        }
        if (t->isSimple() && next < parts.count()) {
            t->setValue(*parts.at(next++));
        }
        t->paramString();
        std::unique_ptr<x509v3ext> ext(t->createV3Ext());
        if (ext) {
            TCX509ExtEntry copy(*t);
            copy.getValueFromExt(ext.get());
            TCString view;
            t->getExtensionTextView(ext.get(), view);
            getExtensionTextView(ext.get(), view);
        }
    }
    TCXExtList other;
    other.parse(values.c_str());
    list.moveFrom(&other, (text.size() & 1) != 0);
}

void fuzzValue(int nid, const uint8_t* data, size_t size)
{
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    if (value == nullptr || ASN1_OCTET_STRING_set(value, data, static_cast<int>(size)) == 0) {
        ASN1_OCTET_STRING_free(value);
        return;
    }
    X509_EXTENSION* raw = X509_EXTENSION_create_by_OBJ(nullptr, Kvo_OBJ_nid2obj(nid), 1, value);
    ASN1_OCTET_STRING_free(value);
    if (raw == nullptr) {
        return;
    }
    TX509v3ExtList exts;
    exts.insert(new x509v3ext(raw, false));
    exts.insert(new x509v3ext(X509_EXTENSION_dup(raw), false));

    TCString view;
    for (int type = xvtNone; type <= xvtAux; ++type) {
        TCX509ExtEntry t;
        const std::string line = std::string(Kvo_OBJ_nid2sn(nid)) + "?" + xvtByType(type) + ":";
        if (t.parse(line.c_str())) {
            t.getExtensionTextView(exts.at(0), view);
        }
    }
    getExtensionTextView(exts.at(0), view);
    TCXExtList templates;
    templates.parse("subjectAltName:email,DNS,CN,O\\basicConstraints:CA,pathlen\\keyUsage:\\"
                    "certificatePolicies?set:1.2.3");
    templates.getExtValues(&exts);

    TCExcludedAttrList excluded;
    for (const char* part : {"subjectAltName", "subjectDirectoryAttributes"}) {
        auto* d = new TCExcludcedAttrExtDescriptor(part);
        TCString list("email,DNS,URI,IP,RID,otherName,dirName.CN,dirName.O,C,serialNumber");
        d->setAttrList(list);
        excluded.insert(d);
    }
    excluded.processExtList(exts);
    for (int i = 0; i < exts.getCount(); ++i) {
        exts.at(i)->getValue(false);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Kvo_OSSLInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 16384) {
        return 0;
    }
    const size_t pick = data[0] % (kKindCount + 1);
    if (pick == kKindCount) {
        fuzzLines(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    } else {
        fuzzValue(kKinds[pick], data + 1, size - 1);
    }
    ERR_clear_error();
    return 0;
}
