// The "dstu" engine's binding: the engine that offers the DSTU 4145 key type's methods and the
// GOST 34.311 digest to the crypto library, its error texts, and the crypto library's start-up and
// shut-down for the system.
#include <pkicore/ossl/dstu/dstu_engine.h>

#include <cstring>
#include <mutex>

#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>

#include "../base/crypto_state_impl.h"
#include "../ext/v3_own_impl.h"
#include "../nids/obj_table_impl.h"
#include "dstu_engine_impl.h"
#include "dstu_ossl_impl.h"

using kvo::ossl::addExtMethods;
using kvo::ossl::dropExtMethods;
using kvo::ossl::kFnBind;
using kvo::ossl::kRsAsn1Meth;
using kvo::ossl::kRsEngine;
using kvo::ossl::kRsEvp;
using kvo::ossl::kRsPkeyMeth;
using kvo::ossl::makeAsn1Method;
using kvo::ossl::makeDigest;
using kvo::ossl::makeKeyMethod;
using kvo::ossl::nidToOssl;
using kvo::ossl::osslDstuType;
using kvo::ossl::pushError;

namespace {

constexpr const char* kEngineId = "dstu";
constexpr const char* kEngineName = "Reference implementation of DSTU engine";
constexpr int kEngineFlags = 1664;
constexpr int kTextLibrary = 101;

// Method objects of one engine: made at binding, owned by that engine (it frees them when it
// goes). An engine taken out of the list lives on while keys hold it, beside a newer one, so
// each engine's selectors answer with its own methods.
struct EngineMethods
{
    ENGINE* engine = nullptr; // no reference held
    EVP_PKEY_ASN1_METHOD* ameth = nullptr;
    EVP_PKEY_METHOD* pmeth = nullptr;
    // The same key method under the big-endian number, a separate object so that the engine
    // frees each once. The crypto library reads a public key through the legacy methods only
    // when an engine offers a key method for its algorithm's number.
    EVP_PKEY_METHOD* pmethBe = nullptr;
};
constexpr int kMaxEngines = 8;
EngineMethods g_engines[kMaxEngines];
// The engine in the crypto library's list, whose methods dstu4145PKM and dstu4145ASN1Meth give.
ENGINE* g_current = nullptr;
// The digest stays for the process: the crypto library's name table may hand it out.
EVP_MD* g_md = nullptr;

std::mutex& methodsLock()
{
    static std::mutex m;
    return m;
}

EngineMethods* methodsOf(const ENGINE* e)
{
    for (EngineMethods& m : g_engines) {
        if (e != nullptr && m.engine == e) {
            return &m;
        }
    }
    return nullptr;
}

int g_methNids[1];
int g_pmethNids[2];
int g_mdNids[1];

int engInit(ENGINE*)
{
    return 1;
}

int engFinish(ENGINE*)
{
    return 1;
}

int engDestroy(ENGINE* e)
{
    // The engine has freed the methods it was given.
    const std::lock_guard<std::mutex> lock(methodsLock());
    EngineMethods* m = methodsOf(e);
    if (m != nullptr) {
        *m = EngineMethods{};
    }
    if (e == g_current) {
        g_current = nullptr;
    }
    return 1;
}

int engPkeyMeths(ENGINE* e, EVP_PKEY_METHOD** pmeth, const int** nids, int nid)
{
    if (pmeth == nullptr) {
        *nids = g_pmethNids;
        return 2;
    }
    const std::lock_guard<std::mutex> lock(methodsLock());
    const EngineMethods* m = methodsOf(e);
    *pmeth = nullptr;
    if (m != nullptr) {
        *pmeth = nid == g_pmethNids[0] ? m->pmeth : (nid == g_pmethNids[1] ? m->pmethBe : nullptr);
    }
    return *pmeth != nullptr ? 1 : 0;
}

// One method object per number: the engine frees each listed method when it goes, so the
// big-endian format is an alias of the little-endian type rather than a second listing.
int engAsn1Meths(ENGINE* e, EVP_PKEY_ASN1_METHOD** ameth, const int** nids, int nid)
{
    if (ameth == nullptr) {
        *nids = g_methNids;
        return 1;
    }
    const std::lock_guard<std::mutex> lock(methodsLock());
    const EngineMethods* m = methodsOf(e);
    *ameth = m != nullptr && nid == g_methNids[0] ? m->ameth : nullptr;
    return *ameth != nullptr ? 1 : 0;
}

int engDigests(ENGINE*, const EVP_MD** md, const int** nids, int nid)
{
    if (md == nullptr) {
        *nids = g_mdNids;
        return 1;
    }
    *md = nid == g_mdNids[0] ? g_md : nullptr;
    return *md != nullptr ? 1 : 0;
}

void loadErrorTexts()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static ERR_STRING_DATA functions[] = {
            {ERR_PACK(kTextLibrary, 100, 0), "Установка открытого ключа"},
            {ERR_PACK(kTextLibrary, 101, 0), "Ввод в действие очередного ключа"},
            {0, nullptr},
        };
        static ERR_STRING_DATA reasons[] = {
            {ERR_PACK(kTextLibrary, 0, 100), "Отсутствует необходимый ключ"},
            {ERR_PACK(kTextLibrary, 0, 101), "Веденный ключ не соответвует очередному"},
            {0, nullptr},
        };
        ERR_load_strings(kTextLibrary, functions);
        ERR_load_strings(kTextLibrary, reasons);
    });
}

int bindDstu(ENGINE* e, const char* id)
{
    if (id != nullptr && std::strcmp(id, kEngineId) != 0) {
        return 0;
    }
    if (ENGINE_set_id(e, kEngineId) == 0 || ENGINE_set_name(e, kEngineName) == 0 ||
        ENGINE_set_init_function(e, engInit) == 0 || ENGINE_set_finish_function(e, engFinish) == 0 ||
        ENGINE_set_destroy_function(e, engDestroy) == 0 || ENGINE_set_digests(e, engDigests) == 0) {
        pushError(kFnBind, kRsEngine);
        return 0;
    }
    g_methNids[0] = osslDstuType();
    g_pmethNids[0] = osslDstuType();
    g_pmethNids[1] = nidToOssl(KVO_NID_algprovbe);
    g_mdNids[0] = nidToOssl(KVO_NID_dstu34311);
    if (g_md == nullptr) {
        g_md = makeDigest();
        if (g_md == nullptr) {
            pushError(kFnBind, kRsEvp);
            return 0;
        }
    }
    EVP_PKEY_METHOD* pm = makeKeyMethod(g_pmethNids[0]);
    EVP_PKEY_METHOD* pmBe = makeKeyMethod(g_pmethNids[1]);
    if (pm == nullptr || pmBe == nullptr) {
        EVP_PKEY_meth_free(pm);
        EVP_PKEY_meth_free(pmBe);
        pushError(kFnBind, kRsPkeyMeth);
        return 0;
    }
    EVP_PKEY_ASN1_METHOD* am = makeAsn1Method();
    if (am == nullptr) {
        EVP_PKEY_meth_free(pm);
        EVP_PKEY_meth_free(pmBe);
        pushError(kFnBind, kRsAsn1Meth);
        return 0;
    }
    if (ENGINE_set_pkey_meths(e, engPkeyMeths) == 0 || ENGINE_set_pkey_asn1_meths(e, engAsn1Meths) == 0 ||
        ENGINE_set_flags(e, kEngineFlags) == 0) {
        EVP_PKEY_meth_free(pm);
        EVP_PKEY_meth_free(pmBe);
        EVP_PKEY_asn1_free(am);
        pushError(kFnBind, kRsEngine);
        return 0;
    }
    // From here the engine owns the methods and frees them with itself.
    {
        const std::lock_guard<std::mutex> lock(methodsLock());
        EngineMethods* slot = methodsOf(nullptr);
        for (EngineMethods& m : g_engines) {
            if (m.engine == nullptr) {
                slot = &m;
                break;
            }
        }
        if (slot == nullptr) {
            EVP_PKEY_meth_free(pm);
            EVP_PKEY_meth_free(pmBe);
            EVP_PKEY_asn1_free(am);
            pushError(kFnBind, kRsEngine);
            return 0;
        }
        *slot = EngineMethods{e, am, pm, pmBe};
    }
    if (ENGINE_register_pkey_meths(e) == 0 || ENGINE_register_pkey_asn1_meths(e) == 0 ||
        ENGINE_register_digests(e) == 0) {
        pushError(kFnBind, kRsEngine);
        return 0;
    }
    if (EVP_add_digest(g_md) == 0) {
        pushError(kFnBind, kRsEvp);
        return 0;
    }
    const int prf = nidToOssl(KVO_NID_hmacWithDstu34311);
    if (EVP_PBE_find(EVP_PBE_TYPE_PRF, prf, nullptr, nullptr, nullptr) == 0 &&
        EVP_PBE_alg_add_type(EVP_PBE_TYPE_PRF, prf, -1, g_mdNids[0], nullptr) == 0) {
        pushError(kFnBind, kRsEvp);
        return 0;
    }
    loadErrorTexts();
    return 1;
}

std::mutex& startLock()
{
    static std::mutex m;
    return m;
}

// The alias stays in the crypto library's own table for the process, past an engine reload.
bool aliasRegistered(int type)
{
    const int count = EVP_PKEY_asn1_get_count();
    for (int i = 0; i < count; ++i) {
        int id = 0;
        if (EVP_PKEY_asn1_get0_info(&id, nullptr, nullptr, nullptr, nullptr, EVP_PKEY_asn1_get0(i)) == 1 &&
            id == type) {
            return true;
        }
    }
    return false;
}

ENGINE* findEngine()
{
    // Walks the list instead of asking by id, which would try to load a dynamic engine.
    for (ENGINE* e = ENGINE_get_first(); e != nullptr; e = ENGINE_get_next(e)) {
        const char* id = ENGINE_get_id(e);
        if (id != nullptr && std::strcmp(id, kEngineId) == 0) {
            return e;
        }
    }
    return nullptr;
}

} // namespace

namespace kvo::ossl {

int errorLibrary()
{
    static const int lib = ERR_get_next_error_library();
    return lib;
}

void pushError(int function, int reason)
{
    ERR_raise_data(errorLibrary(), reason, "function %d", function);
}

} // namespace kvo::ossl

extern "C" {

const EVP_PKEY_ASN1_METHOD* dstu4145ASN1Meth(void)
{
    const std::lock_guard<std::mutex> lock(methodsLock());
    const EngineMethods* m = methodsOf(g_current);
    return m == nullptr ? nullptr : m->ameth;
}

const EVP_PKEY_METHOD* dstu4145PKM(void)
{
    const std::lock_guard<std::mutex> lock(methodsLock());
    const EngineMethods* m = methodsOf(g_current);
    return m == nullptr ? nullptr : m->pmeth;
}

const EVP_MD* dstu34311_md(void)
{
    return g_md;
}

int Kvo_OSSLInit(void)
{
    const std::lock_guard<std::mutex> lock(startLock());
    if (Kvo_OBJ_init() == 0) {
        return 0;
    }
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    ENGINE* found = findEngine();
    if (found != nullptr) {
        ENGINE_free(found);
        return addExtMethods() ? KVO_NID_DSTUkeyFormat_PB : 0;
    }
    // The big-endian format reads as the same key type; the format stays in the key's record.
    const int be = nidToOssl(KVO_NID_algprovbe);
    if (!aliasRegistered(be) && EVP_PKEY_asn1_add_alias(osslDstuType(), be) == 0) {
        return 0;
    }
    ENGINE* e = ENGINE_new();
    if (e == nullptr) {
        return 0;
    }
    if (bindDstu(e, kEngineId) == 0) {
        ENGINE_unregister_pkey_meths(e);
        ENGINE_unregister_pkey_asn1_meths(e);
        ENGINE_unregister_digests(e);
        ENGINE_free(e);
        return 0;
    }
    if (ENGINE_add(e) == 0) {
        ENGINE_unregister_pkey_meths(e);
        ENGINE_unregister_pkey_asn1_meths(e);
        ENGINE_unregister_digests(e);
        ENGINE_free(e);
        return 0;
    }
    {
        const std::lock_guard<std::mutex> lock(methodsLock());
        g_current = e;
    }
    ENGINE_free(e);
    ERR_clear_error();
    return addExtMethods() ? KVO_NID_DSTUkeyFormat_PB : 0;
}

int Kvo_OSSLCleanup(void)
{
    const std::lock_guard<std::mutex> lock(startLock());
    if (kvo::ossl::cryptoLibraryStopped()) {
        // The crypto library took the engine and the extension table down with itself; only the
        // pointer kept here is left to forget.
        const std::lock_guard<std::mutex> methods(methodsLock());
        g_current = nullptr;
        return 1;
    }
    ENGINE* e = findEngine();
    if (e != nullptr) {
        ENGINE_unregister_pkey_meths(e);
        ENGINE_unregister_pkey_asn1_meths(e);
        ENGINE_unregister_digests(e);
        ENGINE_remove(e);
        {
            const std::lock_guard<std::mutex> lock(methodsLock());
            if (g_current == e) {
                g_current = nullptr;
            }
        }
        ENGINE_free(e);
    }
    dropExtMethods();
    ERR_clear_error();
    return 1;
}

} // extern "C"
