// Certificate revocation lists: issuing a list, reading and saving its files (and noticing a file
// changed on disk), the delta lists' distribution points and the list's lock.
#include <pkicore/objects/crl/TKvoCrl.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <baselib/file_ops.h>
#include <baselib/journal.h>
#include <baselib/path_texts.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/x509v3ext.h>

#include "crl_impl.h"
#include "objects_impl.h"

namespace {

struct FileStat
{
    long size = 0;
    std::time_t time = 0;
};

// Fills out after both queries have succeeded, so on false the caller's values stand. The
// error_code overloads report a missing file without throwing.
bool statFile(const TCString& name, FileStat& out)
{
    const std::string os = kvo_objects::osPath(name.c_str());
    if (os.empty()) {
        return false;
    }
    std::error_code ec;
    const std::filesystem::path p(os);
    const auto size = std::filesystem::file_size(p, ec);
    if (ec) {
        return false;
    }
    const auto ft = std::filesystem::last_write_time(p, ec);
    if (ec) {
        return false;
    }
    out.size = static_cast<long>(size);
    // file_clock may have an epoch of its own, so the time is converted to the system clock before
    // it becomes a time_t.
    out.time = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::file_clock::to_sys(ft)));
    return true;
}

} // namespace

using kvo_crl::addCrlExt;
using kvo_crl::kPemLabel;
using kvo_crl::reencode;

// ---- issue ---------------------------------------------------------------------------------

int TKvoCrl::createCrl(TKvo509* issuer, long lastUpdate, long nextUpdate)
{
    if (issuer == nullptr) {
        return static_cast<int>(KVO_E_MISSING_PARAM);
    }
    const TCCSLocker guard(lock_);
    if (crl_ == nullptr) {
        initEmpty();
    }
    if (crl_ == nullptr) {
        return static_cast<int>(KVO_E_SIGN);
    }
    // Zero means the present moment for lastUpdate, but no field at all for nextUpdate.
    setLastUpdate(TCASN1Time(lastUpdate != 0 ? lastUpdate : static_cast<long>(std::time(nullptr))));
    // The key identifier kept here and the name cleaned below may come from an earlier issuer, so
    // both are dropped when the new issuer is written.
    issuerKeyID_.free();
    if (nextUpdate != 0) {
        setNextUpdate(TCASN1Time(nextUpdate));
    } else {
        clearNextUpdate();
    }
    TKvo509Name* subject = issuer->getSubject();
    if (subject != nullptr && subject->get(false) != nullptr) {
        X509_CRL_set_issuer_name(crl_, subject->get(false));
    }
    subject_.clean();

    // The next number: above the own and the delta's, and a delta's above its base.
    const long prev = getPrevCrlNumber();
    // A previous number of 7 gives 8, and 0 or less gives 1. For a delta over base 10, that 8 is
    // raised to 11.
    long n = prev >= 1 ? prev + 1 : 1;
    if (isDelta()) {
        const long base = getBaseCrlNumber().getLong();
        if (n <= base) {
            n = base + 1;
        }
    }
    crlNumber_.setLong(n);
    if (delta_ != nullptr) {
        delta_->setBaseCrlNumber(n);
    }

    // Old extensions go first, or a second issue would carry them twice. Deleting index 0 shifts
    // the rest down, and the deleted extension must be freed by the caller. The old CRL number is
    // stored among them, so the new one is worked out before this loop.
    while (X509_CRL_get_ext_count(crl_) > 0) {
        X509_EXTENSION_free(X509_CRL_delete_ext(crl_, 0));
    }
    bool ok = addCrlExt(crl_, x509v3ext(NID_crl_number, crlNumber_.get(true), false));
    if (ok && isDelta()) {
        ok = addCrlExt(crl_, x509v3ext(NID_delta_crl, baseCrlNumber_.get(true), true));
    }
    TX509v3ExtList* issuerExts = issuer->getExtList();
    const x509v3ext* skid = issuerExts == nullptr ? nullptr : issuerExts->byNid(NID_subject_key_identifier);
    if (ok && skid != nullptr && skid->isValid()) {
        ASN1_OCTET_STRING* id = static_cast<ASN1_OCTET_STRING*>(skid->d2i());
        AUTHORITY_KEYID* akid = AUTHORITY_KEYID_new();
        if (id != nullptr && akid != nullptr) {
            // akid takes over id, and clearing id keeps the two frees below from releasing it
            // twice. If akid could not be allocated, id is still freed on its own.
            akid->keyid = id;
            id = nullptr;
            ok = addCrlExt(crl_, x509v3ext(NID_authority_key_identifier, akid, false)) &&
                 addCrlExt(crl_, *skid);
        } else {
            ok = false;
        }
        AUTHORITY_KEYID_free(akid);
        ASN1_OCTET_STRING_free(id);
    }
    // RFC 5280 bars the freshest CRL extension from delta lists, so the points go into base lists
    // alone.
    if (ok && !isDelta() && (!httpDCDP_.isEmpty() || !ldapDCDP_.isEmpty())) {
        TCString conf;
        int counter = 1;
        // A point is one configuration line: one with a line break would add lines of its own.
        for (const TCString* point : {&httpDCDP_, &ldapDCDP_}) {
            if (!point->isEmpty() && point->str_chr('\n') < 0 && point->str_chr('\r') < 0) {
                addExtensionsPoint(conf, counter, "URI.%d=%s\n", point->c_str());
            }
        }
        ok = addCrlExt(crl_, x509v3ext(NID_freshest_crl, "@cdp", conf.c_str()));
    }
    // The encoding is renewed after the extension changes, before issue() goes on to sign.
    // modified_ is set on failure too, since the old extensions are already gone.
    reencode(crl_);
    modified_ = true;
    return ok ? 0 : static_cast<int>(KVO_E_SIGN);
}

// ---- files -----------------------------------------------------------------------------------

bool TKvoCrl::read(const TCString& fileName)
{
    // The old list is given up before the file is opened, so a failed read does not bring it back.
    free();
    if (fileName.isEmpty()) {
        return false;
    }
    blob_ = nullptr;
    int len = 0;
    void* data = nullptr;
    try {
        data = readFileBuff(fileName.c_str(), &len);
        if (data == nullptr) {
            return false;
        }
        const TCCSLocker guard(lock_);
        clearCaches();
        subject_.clean();
        const unsigned char* p = static_cast<const unsigned char*>(data);
        // DER is tried first, then PEM. d2i_X509_CRL advances the pointer it is given, so p is a
        // copy and data keeps the start of the buffer for the PEM attempt and for std::free.
        crl_ = len > 0 ? d2i_X509_CRL(nullptr, &p, len) : nullptr;
        if (crl_ == nullptr && len > 0) {
            std::vector<unsigned char> der;
            if (kvo_objects::pemToDer(data, static_cast<std::size_t>(len), kPemLabel, der) ==
                    kvo_objects::PemStatus::ok &&
                der.size() <= static_cast<std::size_t>(INT_MAX)) {
                const unsigned char* q = der.data();
                crl_ = d2i_X509_CRL(nullptr, &q, static_cast<long>(der.size()));
            }
        }
    } catch (...) {
        BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION), "Ошибка GPE при загрузке СОС из файла: '%s'.",
                       fileName.c_str());
    }
    // data is declared outside the try so that the buffer is also released after an exception.
    std::free(data);
    if (crl_ == nullptr) {
        return false;
    }
    updateFStat(fileName);
    modified_ = false;
    return true;
}

bool TKvoCrl::write(const TCString& fileName, bool pem)
{
    if (crl_ == nullptr || fileName.isEmpty()) {
        return false;
    }
    if (!pem && writeFromCache(fileName)) {
        return true;
    }
    bool ok = false;
    try {
        std::string bytes;
        {
            // The lock covers the encoding alone; the file is written from the local copy in
            // bytes, so disk work does not hold up other threads here.
            const TCCSLocker guard(lock_);
            unsigned char* der = nullptr;
            const int n = i2d_X509_CRL(crl_, &der);
            if (n > 0) {
                bytes = pem ? kvo_objects::derToPem(kPemLabel, der, static_cast<std::size_t>(n))
                            : std::string(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n));
            }
            OPENSSL_free(der);
        }
        // The file is replaced whole: a failed write leaves the old list in place.
        ok = !bytes.empty() && writeBuff(fileName.c_str(), bytes.data(), static_cast<int>(bytes.size())) == 0;
    } catch (...) {
        BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION), "Ошибка GPE при записи СОС в файл: '%s'.",
                       fileName.c_str());
        ok = false;
    }
    if (ok) {
        // Recording the new size and time keeps fileModified from taking this write for an outside
        // change.
        updateFStat(fileName);
        modified_ = false;
    }
    return ok;
}

bool TKvoCrl::updateFStat(const TCString& fileName)
{
    // The name is kept even when the file cannot be examined; size and time then keep their
    // earlier values.
    fileName_ = fileName;
    FileStat st;
    if (!statFile(fileName, st)) {
        return false;
    }
    fileSize_ = st.size;
    fileTime_ = st.time;
    return true;
}

bool TKvoCrl::fileModified()
{
    FileStat st;
    if (fileName_.isEmpty() || !statFile(fileName_, st)) {
        return false;
    }
    // Any difference counts, so a file replaced by an older one is noticed too. A file that is
    // gone gives false above, so fileUpdate does not try to load it.
    return st.size != fileSize_ || st.time != fileTime_;
}

bool TKvoCrl::fileUpdate(int (*callback)(TKvo509Base*, void*), void* user)
{
    if (!fileModified()) {
        return false;
    }
    // A copy, because loading can reassign fileName_ while a reference to it would still be in
    // use.
    const TCString name = fileName_;
    return x509Load(name, callback, user) == 0;
}

TCString TKvoCrl::autoFileName(const TCString& folder)
{
    const TCString name = getIssuerKeyIDRef().toHex(false) + ".crl";
    fileName_ = folder.isEmpty() ? name : makePathName(folder, name);
    return fileName_;
}

// ---- delta distribution points ---------------------------------------------------------------

// The points are filled on first use, like the number caches: the test and the fill are made under
// the lock, so that threads sharing the CRL fill them once.

TCString& TKvoCrl::getHttpDCDP()
{
    const TCCSLocker guard(lock_);
    if (httpDCDP_.isEmpty()) {
        loadDCDP();
    }
    return httpDCDP_;
}

TCString& TKvoCrl::getLdapDCDP()
{
    const TCCSLocker guard(lock_);
    // If an HTTP point is already known, loadDCDP returns at once and this one stays empty.
    if (ldapDCDP_.isEmpty()) {
        loadDCDP();
    }
    return ldapDCDP_;
}

void TKvoCrl::loadDCDP()
{
    const TCCSLocker guard(lock_);
    // One known point is enough to stop, so values already set are not replaced by those in the
    // list.
    if (crl_ == nullptr || !httpDCDP_.isEmpty() || !ldapDCDP_.isEmpty()) {
        return;
    }
    TCStringList uris;
    getCDPList(X509_CRL_get0_extensions(crl_), uris, TCFlags<unsigned>(1u | 2u), NID_freshest_crl);
    for (int i = 0; i < uris.count(); ++i) {
        const TCString uri = *uris.at(i);
        // Five characters are compared without regard to case, colon included, so an https address
        // does not match "http:" and is passed over. Of several addresses with one scheme, the
        // last stays.
        if (uri.subString(0, 5).compareIC("ldap:") == 0) {
            ldapDCDP_ = uri;
        } else if (uri.subString(0, 5).compareIC("http:") == 0) {
            httpDCDP_ = uri;
        }
    }
}

// ---- locking ---------------------------------------------------------------------------------

void TKvoCrl::lock()
{
    // The owner is locked before its delta, and one fixed order keeps two threads from waiting for
    // each other. delta_ must stay the same until unlock(), or the calls would not pair up.
    lock_.enter();
    if (delta_ != nullptr) {
        delta_->lock();
    }
}

void TKvoCrl::unlock()
{
    // lock_ goes last, so delta_ is still read under it.
    if (delta_ != nullptr) {
        delta_->unlock();
    }
    lock_.leave();
}
