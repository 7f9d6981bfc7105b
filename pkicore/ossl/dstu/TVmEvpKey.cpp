// Key holder: one owned crypto-library key object.
#include <pkicore/ossl/dstu/TVmEvpKey.h>

#include <openssl/evp.h>

#include <pkicore/ossl/dstu/dstu_keys.h>
#include <pkicore/ossl/nids/kvo_nids.h>

#include "../nids/obj_table_impl.h"

// Owns one EVP_PKEY and frees it on destruction, unless get(true) or a copy has taken it away
// first; a DSTU key is judged by the record inside it, other keys by their base type.
TVmEvpKey::TVmEvpKey() : m_key(EVP_PKEY_new()) {}

TVmEvpKey::TVmEvpKey(EVP_PKEY* key) : m_key(key) {}

// Copying moves ownership: the source is left null, so the key is freed once.
TVmEvpKey::TVmEvpKey(const TVmEvpKey& other) : m_key(other.m_key)
{
    other.m_key = nullptr;
}

TVmEvpKey::~TVmEvpKey()
{
    free();
}

void TVmEvpKey::free()
{
    EVP_PKEY_free(m_key);
    m_key = nullptr;
}

EVP_PKEY* TVmEvpKey::get(bool release)
{
    EVP_PKEY* k = m_key;
    if (release) {
        m_key = nullptr;
    }
    return k;
}

void TVmEvpKey::set(EVP_PKEY* key)
{
    // Setting the key already held must not free it, or the holder would keep a dangling pointer.
    if (key != m_key) {
        free();
    }
    m_key = key;
}

bool TVmEvpKey::empty() const
{
    if (m_key == nullptr || EVP_PKEY_get_base_id(m_key) == EVP_PKEY_NONE) {
        return true;
    }
    if (EVP_PKEY_get_base_id(m_key) == kvo::ossl::nidToOssl(KVO_NID_DSTUkeyFormat_PB)) {
        return EVP_PKEY_DSTU(m_key) == nullptr;
    }
    return false;
}

int TVmEvpKey::nid() const
{
    if (m_key == nullptr) {
        return 0;
    }
    const DSTU_KEYS* keys = EVP_PKEY_DSTU(m_key);
    if (keys != nullptr) {
        return keys->format;
    }
    return kvo::ossl::nidFromOssl(EVP_PKEY_get_base_id(m_key));
}
