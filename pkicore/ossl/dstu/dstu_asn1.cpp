// DSTU 4145 ASN.1 records (domain parameters, keys, GOST 28147 keys) and the functions over them.
#include <pkicore/ossl/dstu/dstu_keys.h>

#include <cstring>
#include <utility>

#include <openssl/asn1t.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <pkicore/ossl/nids/kvo_nids.h>
#include <platform/secure_zero.h>

#include "../nids/obj_table_impl.h"
#include "dstu_ossl_impl.h"

namespace {

// The key of a GOST 28147 key record is wiped before the record is freed, as the crypto library
// does for PKCS#8 keys: the freed block would otherwise still hold it.
int wipeGostKeyOnFree(int operation, ASN1_VALUE** value, const ASN1_ITEM*, void*)
{
    // The pre-free call comes while the members still exist; after the free there would be no key
    // string left to wipe.
    if (operation == ASN1_OP_FREE_PRE && value != nullptr && *value != nullptr) {
        const ASN1_OCTET_STRING* key = reinterpret_cast<GOST28147_KEY*>(*value)->key;
        if (key != nullptr && ASN1_STRING_length(key) > 0) {
            kvo::platform::secureZero(const_cast<unsigned char*>(ASN1_STRING_get0_data(key)),
                                      static_cast<std::size_t>(ASN1_STRING_length(key)));
        }
    }
    // 1 lets the library carry on with its own handling, so the record is still freed by its
    // template after the wipe.
    return 1;
}

} // namespace

// clang-format off
ASN1_SEQUENCE(DSTU_PENTANOMIAL) = {
    ASN1_SIMPLE(DSTU_PENTANOMIAL, k, LONG),
    ASN1_SIMPLE(DSTU_PENTANOMIAL, j, LONG),
    ASN1_SIMPLE(DSTU_PENTANOMIAL, i, LONG),
} ASN1_SEQUENCE_END(DSTU_PENTANOMIAL)

ASN1_CHOICE(DSTU_BF_PARS) = {
    ASN1_SIMPLE(DSTU_BF_PARS, value.trinomial, LONG),
    ASN1_SIMPLE(DSTU_BF_PARS, value.pentanomial, DSTU_PENTANOMIAL),
} ASN1_CHOICE_END(DSTU_BF_PARS)

ASN1_SEQUENCE(DSTU_BINARY_FIELD) = {
    ASN1_SIMPLE(DSTU_BINARY_FIELD, m, LONG),
    ASN1_OPT(DSTU_BINARY_FIELD, bfPars, DSTU_BF_PARS),
} ASN1_SEQUENCE_END(DSTU_BINARY_FIELD)

ASN1_CHOICE(DSTU_BP) = {
    ASN1_SIMPLE(DSTU_BP, value.p, ASN1_OCTET_STRING),
    ASN1_SIMPLE(DSTU_BP, value.bpNull, ASN1_NULL),
} ASN1_CHOICE_END(DSTU_BP)

ASN1_SEQUENCE(DSTU_ECBINARY) = {
    ASN1_SIMPLE(DSTU_ECBINARY, binaryFiled, DSTU_BINARY_FIELD),
    ASN1_SIMPLE(DSTU_ECBINARY, A, LONG),
    ASN1_SIMPLE(DSTU_ECBINARY, B, ASN1_OCTET_STRING),
    ASN1_SIMPLE(DSTU_ECBINARY, N, ASN1_INTEGER),
    ASN1_SIMPLE(DSTU_ECBINARY, bp, DSTU_BP),
} ASN1_SEQUENCE_END(DSTU_ECBINARY)

ASN1_CHOICE(DSTU_PARAMS_VAR) = {
    ASN1_SIMPLE(DSTU_PARAMS_VAR, value.ecBinary, DSTU_ECBINARY),
    ASN1_SIMPLE(DSTU_PARAMS_VAR, value.namedCurve, ASN1_OBJECT),
} ASN1_CHOICE_END(DSTU_PARAMS_VAR)

// The key strings, format, signing mark and prepared context sit behind the encoded members and
// are never encoded; DSTU_KEYS_free releases them.
ASN1_SEQUENCE(DSTU_KEYS) = {
    ASN1_SIMPLE(DSTU_KEYS, params, DSTU_PARAMS_VAR),
    ASN1_OPT(DSTU_KEYS, sblock, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(DSTU_KEYS)

ASN1_SEQUENCE(GOST28147_PAR) = {
    ASN1_OPT(GOST28147_PAR, sbox, ASN1_OCTET_STRING),
    ASN1_OPT(GOST28147_PAR, iv, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(GOST28147_PAR)

ASN1_SEQUENCE_cb(GOST28147_KEY, wipeGostKeyOnFree) = {
    ASN1_SIMPLE(GOST28147_KEY, key, ASN1_OCTET_STRING),
    ASN1_EXP_OPT(GOST28147_KEY, params, GOST28147_PAR, 0),
    ASN1_EXP_SEQUENCE_OF_OPT(GOST28147_KEY, attributes, X509_ATTRIBUTE, 1),
} ASN1_SEQUENCE_END_cb(GOST28147_KEY, GOST28147_KEY)
    // clang-format on

    IMPLEMENT_ASN1_FUNCTIONS(DSTU_PENTANOMIAL) IMPLEMENT_ASN1_FUNCTIONS(DSTU_BF_PARS)
        IMPLEMENT_ASN1_FUNCTIONS(DSTU_BINARY_FIELD) IMPLEMENT_ASN1_FUNCTIONS(DSTU_BP)
            IMPLEMENT_ASN1_FUNCTIONS(DSTU_ECBINARY) IMPLEMENT_ASN1_FUNCTIONS(DSTU_PARAMS_VAR)
                IMPLEMENT_ASN1_FUNCTIONS(GOST28147_PAR) IMPLEMENT_ASN1_FUNCTIONS(GOST28147_KEY)

                    namespace
{

    // The template does not know these two strings, so freeing the record through it would leak
    // them. Both pointers are nulled, which makes a second call harmless.
    void freeKeyStrings(DSTU_KEYS * keys)
    {
        ASN1_OCTET_STRING_free(keys->pubkey);
        keys->pubkey = nullptr;
        // The private scalar is wiped, not only released.
        ASN1_STRING_clear_free(keys->privkey);
        keys->privkey = nullptr;
    }

    // Puts a fresh copy of the bytes into the slot and releases the old string only once the copy
    // exists, so a failure returns 0 and leaves the slot as it was. Null bytes with length 0 are
    // accepted and store an empty string.
    int replaceString(ASN1_OCTET_STRING * *slot, const void* bytes, int length, bool secret)
    {
        // A negative length has to be stopped here, because the library would take it as a request
        // to measure the bytes as a C string.
        if (length < 0 || (bytes == nullptr && length != 0)) {
            return 0;
        }
        ASN1_OCTET_STRING* s = ASN1_OCTET_STRING_new();
        if (s == nullptr || ASN1_OCTET_STRING_set(s, static_cast<const unsigned char*>(bytes), length) == 0) {
            ASN1_STRING_clear_free(s);
            return 0;
        }
        if (secret) {
            ASN1_STRING_clear_free(*slot);
        } else {
            ASN1_OCTET_STRING_free(*slot);
        }
        *slot = s;
        return 1;
    }

} // namespace

extern "C" {

// The library zeroes the whole structure, so the members outside the template start as null and
// the record can go straight to DSTU_KEYS_free.
DSTU_KEYS* DSTU_KEYS_new(void)
{
    return reinterpret_cast<DSTU_KEYS*>(ASN1_item_new(ASN1_ITEM_rptr(DSTU_KEYS)));
}

void DSTU_KEYS_free(DSTU_KEYS* keys)
{
    if (keys == nullptr) {
        return;
    }
    // The members outside the template go first, since the item free below releases the structure
    // that points to them.
    freeKeyStrings(keys);
    kvo::ossl::dropPrepared(keys);
    ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(keys), ASN1_ITEM_rptr(DSTU_KEYS));
}

DSTU_KEYS* d2i_DSTU_KEYS(DSTU_KEYS** out, const unsigned char** in, long len)
{
    if (in == nullptr || *in == nullptr || len <= 0) {
        return nullptr;
    }
    // Decoded aside: the crypto library's reuse would free a given record on failure by its
    // template alone, leaking its key strings (the private key unwiped) under whoever else holds
    // the record. A given record changes only once the bytes have been read.
    DSTU_KEYS* fresh =
        reinterpret_cast<DSTU_KEYS*>(ASN1_item_d2i(nullptr, in, len, ASN1_ITEM_rptr(DSTU_KEYS)));
    if (fresh == nullptr || out == nullptr) {
        return fresh;
    }
    if (*out == nullptr) {
        *out = fresh;
        return fresh;
    }
    // Into the given record, as reuse fills it: its encoded members are replaced, its key
    // strings and format stay; the adapter context kept for its former parameters goes.
    DSTU_KEYS* keys = *out;
    // After the swaps fresh carries the old parameters and sblock, so freeing it below releases
    // exactly what was replaced. It has no key strings of its own, as decoding never sets them.
    std::swap(keys->params, fresh->params);
    std::swap(keys->sblock, fresh->sblock);
    kvo::ossl::dropPrepared(keys);
    DSTU_KEYS_free(fresh);
    return keys;
}

int i2d_DSTU_KEYS(const DSTU_KEYS* keys, unsigned char** out)
{
    return ASN1_item_i2d(reinterpret_cast<const ASN1_VALUE*>(keys), out, ASN1_ITEM_rptr(DSTU_KEYS));
}

// Returns the record still owned by the key, with no reference added: the caller must not free it,
// and it lasts no longer than the key. A null key or one of another base type gives null, so this
// also serves as a type test.
DSTU_KEYS* EVP_PKEY_DSTU(const EVP_PKEY* pkey)
{
    if (pkey == nullptr || EVP_PKEY_get_base_id(pkey) != kvo::ossl::nidToOssl(KVO_NID_DSTUkeyFormat_PB)) {
        return nullptr;
    }
    return static_cast<DSTU_KEYS*>(EVP_PKEY_get0(pkey));
}

// The exponents come in i, j, k order, the reverse of the encoded record. For example {7, 6, 3} is
// stored as a pentanomial with k=3, j=6, i=7, while {9, 0, 0} has no second or third exponent and
// becomes the trinomial 9.
int DSTU_BF_PARS_assign_polinomial(DSTU_BF_PARS* bfPars, const uint32_t exponents[3])
{
    if (bfPars == nullptr || exponents == nullptr) {
        return 0;
    }
    if (exponents[2] != 0 || exponents[1] != 0) {
        // An existing pentanomial is filled in place. With any other type the union holds no such
        // pointer, so a new one is made, and if that fails the record is unchanged.
        DSTU_PENTANOMIAL* p = bfPars->type == 1 && bfPars->value.pentanomial != nullptr
                                  ? bfPars->value.pentanomial
                                  : DSTU_PENTANOMIAL_new();
        if (p == nullptr) {
            return 0;
        }
        p->k = static_cast<long>(exponents[2]);
        p->j = static_cast<long>(exponents[1]);
        p->i = static_cast<long>(exponents[0]);
        bfPars->type = 1;
        bfPars->value.pentanomial = p;
        return 1;
    }
    // The pentanomial has to be freed before the number overwrites its pointer in the union.
    if (bfPars->type == 1) {
        DSTU_PENTANOMIAL_free(bfPars->value.pentanomial);
    }
    bfPars->type = 0;
    bfPars->value.trinomial = static_cast<long>(exponents[0]);
    return 1;
}

// Selects the octet string choice with a copy of the bytes. The copy is made before the old value
// is touched, so a failure keeps the former choice whole.
int DSTU_BP_assign(DSTU_BP* bp, const void* bytes, int length)
{
    if (bp == nullptr) {
        return 0;
    }
    ASN1_OCTET_STRING* s = nullptr;
    if (replaceString(&s, bytes, length, false) == 0) {
        return 0;
    }
    // The type tells which union member is live and so which free fits. A newly created choice has
    // type -1 and a null value, and the else branch frees nothing for it.
    if (bp->type == 0) {
        ASN1_OCTET_STRING_free(bp->value.p);
    } else {
        ASN1_NULL_free(bp->value.bpNull);
    }
    bp->type = 0;
    bp->value.p = s;
    return 1;
}

int DSTU_BP_assign_NULL(DSTU_BP* bp)
{
    if (bp == nullptr) {
        return 0;
    }
    // Made first for the same reason as the string in DSTU_BP_assign: on failure the old value
    // stays in place.
    ASN1_NULL* n = ASN1_NULL_new();
    if (n == nullptr) {
        return 0;
    }
    if (bp->type == 0) {
        ASN1_OCTET_STRING_free(bp->value.p);
    } else {
        ASN1_NULL_free(bp->value.bpNull);
    }
    bp->type = 1;
    bp->value.bpNull = n;
    return 1;
}

int DSTU_KEYS_setSBlock(DSTU_KEYS* keys, const void* bytes, int length)
{
    return keys == nullptr ? 0 : replaceString(&keys->sblock, bytes, length, false);
}

// The returned bytes belong to the record and are valid only until its sblock is replaced or the
// record is freed. An absent sblock gives null and length 0.
const unsigned char* DSTU_KEYS_getSBlock(const DSTU_KEYS* keys, int* length)
{
    if (keys == nullptr || keys->sblock == nullptr) {
        if (length != nullptr) {
            *length = 0;
        }
        return nullptr;
    }
    if (length != nullptr) {
        *length = ASN1_STRING_length(keys->sblock);
    }
    return ASN1_STRING_get0_data(keys->sblock);
}

int DSTU_KEYS_set_pubkey(DSTU_KEYS* keys, const void* bytes, int length)
{
    return keys == nullptr ? 0 : replaceString(&keys->pubkey, bytes, length, false);
}

// Passing true has the replaced scalar wiped before its memory is released, unlike the public key
// and sblock setters.
int DSTU_KEYS_set_prive_key(DSTU_KEYS* keys, const void* bytes, int length)
{
    return keys == nullptr ? 0 : replaceString(&keys->privkey, bytes, length, true);
}

// On entry length holds the buffer's capacity, on success the key's size; a null buffer asks for
// the size alone. With a 42-byte key, a capacity of 64 copies 42 bytes and sets length to 42,
// while 40 returns 0 and leaves length unchanged.
int DSTU_KEYS_get_pubkey(const DSTU_KEYS* keys, void* buffer, int* length)
{
    if (keys == nullptr || keys->pubkey == nullptr || length == nullptr) {
        return 0;
    }
    const int n = ASN1_STRING_length(keys->pubkey);
    if (buffer != nullptr) {
        if (*length < n) {
            return 0;
        }
        std::memcpy(buffer, ASN1_STRING_get0_data(keys->pubkey), static_cast<size_t>(n));
    }
    *length = n;
    return 1;
}

DSTU_KEYS* DSTU_KEYS_dup(const DSTU_KEYS* keys)
{
    if (keys == nullptr) {
        return nullptr;
    }
    // The library duplicates by encoding and decoding again, which carries over only the template
    // members. Format and key strings are therefore copied by hand below, and the prepared context
    // is not passed on to the copy.
    DSTU_KEYS* copy = static_cast<DSTU_KEYS*>(ASN1_item_dup(ASN1_ITEM_rptr(DSTU_KEYS), keys));
    if (copy == nullptr) {
        return nullptr;
    }
    copy->format = keys->format;
    if ((keys->pubkey != nullptr && replaceString(&copy->pubkey, ASN1_STRING_get0_data(keys->pubkey),
                                                  ASN1_STRING_length(keys->pubkey), false) == 0) ||
        (keys->privkey != nullptr && replaceString(&copy->privkey, ASN1_STRING_get0_data(keys->privkey),
                                                   ASN1_STRING_length(keys->privkey), true) == 0)) {
        // The full free is needed here, as the public key may already have been copied and the
        // template does not cover it.
        DSTU_KEYS_free(copy);
        return nullptr;
    }
    return copy;
}

void DSTU_EVP_PKEY_free(EVP_PKEY* pkey)
{
    // The key method's free releases the DSTU data with the last reference; stripping it here
    // would leave other holders of the same key (a certificate's cached key) without it.
    EVP_PKEY_free(pkey);
}

// 0 does not by itself mean a big-endian DSTU key, since unrelated nids give it too;
// isDSTU4145_nid tells those apart.
int isLittleEndian(int nid)
{
    return nid == KVO_NID_DSTUkeyFormat_PB ? 1 : 0;
}

// Accepts both byte-order variants of the key format, the little-endian one and its big-endian
// alias.
int isDSTU4145_nid(int nid)
{
    return nid == KVO_NID_DSTUkeyFormat_PB || nid == KVO_NID_algprovbe ? 1 : 0;
}

} // extern "C"
