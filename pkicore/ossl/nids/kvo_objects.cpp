// Object functions in the system's numbering over the system object registry.
#include <pkicore/ossl/nids/kvo_objects.h>

#include <cstring>
#include <new>

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include "obj_table_impl.h"

using namespace kvo::ossl;

namespace {

void unknownNid(int nid)
{
    ERR_raise_data(ERR_LIB_OBJ, OBJ_R_UNKNOWN_NID, "nid %d", nid);
}

// Copies text into buf as the library's object texts do: cut to fit, always terminated; the
// result is the text's whole length.
int copyText(char* buf, int bufLen, const char* text)
{
    const size_t len = std::strlen(text);
    if (buf != nullptr && bufLen > 0) {
        const size_t n = len < static_cast<size_t>(bufLen) ? len : static_cast<size_t>(bufLen) - 1;
        std::memcpy(buf, text, n);
        buf[n] = '\0';
    }
    return static_cast<int>(len);
}

} // namespace

extern "C" {

int Kvo_OBJ_init(void)
{
    return objRegistryReady() ? 1 : 0;
}

ASN1_OBJECT* Kvo_OBJ_nid2obj(int nid)
{
    if (!knownNid(nid)) {
        unknownNid(nid);
        return nullptr;
    }
    const int ossl = nidToOssl(nid);
    if (ossl == NID_undef && nid >= kFirstDynamicNid) {
        // An object added at run time that the library refused to take now.
        unknownNid(nid);
        return nullptr;
    }
    return OBJ_nid2obj(ossl);
}

const char* Kvo_OBJ_nid2sn(int nid)
{
    if (!knownNid(nid)) {
        unknownNid(nid);
        return nullptr;
    }
    return shortNameOf(nid);
}

const char* Kvo_OBJ_nid2ln(int nid)
{
    if (!knownNid(nid)) {
        unknownNid(nid);
        return nullptr;
    }
    return longNameOf(nid);
}

int Kvo_OBJ_obj2nid(const ASN1_OBJECT* obj)
{
    if (obj == nullptr || !objRegistryReady()) {
        return NID_undef;
    }
    const int len = OBJ_length(obj);
    const unsigned char* data = OBJ_get0_data(obj);
    if (len > 0 && data != nullptr) {
        return nidOfDer(data, static_cast<size_t>(len));
    }
    // Objects without an identifier are known only by the library's number they carry.
    return nidFromOssl(OBJ_obj2nid(obj));
}

int Kvo_OBJ_sn2nid(const char* sn)
{
    return nidOfShortName(sn);
}

int Kvo_OBJ_ln2nid(const char* ln)
{
    return nidOfLongName(ln);
}

ASN1_OBJECT* Kvo_OBJ_txt2obj(const char* text, int noName)
{
    if (text == nullptr || !objRegistryReady()) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    if (noName == 0) {
        int nid = nidOfShortName(text);
        if (nid == NID_undef) {
            nid = nidOfLongName(text);
        }
        if (nid != NID_undef) {
            return Kvo_OBJ_nid2obj(nid);
        }
    }
    // Only a dotted identifier is left; the library parses it and queues its error if it is not one.
    return OBJ_txt2obj(text, 1);
}

int Kvo_OBJ_txt2nid(const char* text)
{
    ERR_set_mark();
    ASN1_OBJECT* obj = Kvo_OBJ_txt2obj(text, 0);
    const int nid = Kvo_OBJ_obj2nid(obj);
    ASN1_OBJECT_free(obj);
    // An unknown text answers NID_undef, as a name lookup does, without leaving an error behind.
    ERR_pop_to_mark();
    return nid;
}

int Kvo_OBJ_obj2txt(char* buf, int buf_len, const ASN1_OBJECT* obj, int noName)
{
    if (obj == nullptr || OBJ_length(obj) == 0 || OBJ_get0_data(obj) == nullptr) {
        return copyText(buf, buf_len, "");
    }
    if (noName == 0) {
        const int nid = Kvo_OBJ_obj2nid(obj);
        if (nid != NID_undef) {
            const char* name = longNameOf(nid);
            if (name == nullptr) {
                name = shortNameOf(nid);
            }
            if (name != nullptr) {
                return copyText(buf, buf_len, name);
            }
        }
    }
    return OBJ_obj2txt(buf, buf_len, obj, 1);
}

int Kvo_OBJ_create(const char* oid, const char* sn, const char* ln)
{
    if (oid == nullptr) {
        // The library's own OBJ_create crashes on a missing identifier; refuse it here.
        ERR_raise(ERR_LIB_OBJ, ERR_R_PASSED_NULL_PARAMETER);
        return NID_undef;
    }
    ASN1_OBJECT* obj = OBJ_txt2obj(oid, 1);
    if (obj == nullptr) {
        return NID_undef;
    }
    int nid = NID_undef;
    try {
        nid = addObject(OBJ_get0_data(obj), static_cast<size_t>(OBJ_length(obj)), sn, ln);
    } catch (const std::bad_alloc&) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_MALLOC_FAILURE);
    }
    ASN1_OBJECT_free(obj);
    return nid;
}

int Kvo_OBJ_find_sigid_algs(int signid, int* pdig_nid, int* ppkey_nid)
{
    const int sig = nidToOssl(signid);
    int dig = NID_undef;
    int pkey = NID_undef;
    if (sig == NID_undef || OBJ_find_sigid_algs(sig, &dig, &pkey) == 0) {
        return 0;
    }
    const int sysDig = nidFromOssl(dig);
    const int sysPkey = nidFromOssl(pkey);
    // A row naming an object the system does not know is not one of the system's rows.
    if ((dig != NID_undef && sysDig == NID_undef) || (pkey != NID_undef && sysPkey == NID_undef)) {
        return 0;
    }
    if (pdig_nid != nullptr) {
        *pdig_nid = sysDig;
    }
    if (ppkey_nid != nullptr) {
        *ppkey_nid = sysPkey;
    }
    return 1;
}

int Kvo_OBJ_find_sigid_by_algs(int* psignid, int dig_nid, int pkey_nid)
{
    const int dig = nidToOssl(dig_nid);
    const int pkey = nidToOssl(pkey_nid);
    if ((dig == NID_undef && dig_nid != NID_undef) || pkey == NID_undef) {
        return 0;
    }
    int sig = NID_undef;
    if (OBJ_find_sigid_by_algs(&sig, dig, pkey) == 0) {
        return 0;
    }
    const int sysSig = nidFromOssl(sig);
    if (sysSig == NID_undef) {
        return 0;
    }
    if (psignid != nullptr) {
        *psignid = sysSig;
    }
    return 1;
}

int Kvo_OBJ_add_sigid(int signid, int dig_id, int pkey_id)
{
    const int sig = nidToOssl(signid);
    const int dig = nidToOssl(dig_id);
    const int pkey = nidToOssl(pkey_id);
    if (sig == NID_undef || (dig == NID_undef && dig_id != NID_undef) || pkey == NID_undef) {
        unknownNid(sig == NID_undef ? signid : (pkey == NID_undef ? pkey_id : dig_id));
        return 0;
    }
    return OBJ_add_sigid(sig, dig, pkey);
}

} // extern "C"
