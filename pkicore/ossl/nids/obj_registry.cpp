// Registry of the system objects: sorted indexes over the generated rows, objects added at run
// time, and the map between the system's numbers and the crypto library's, built on first use.
// The library gives other objects some of the system's numbers and knows the national objects
// under numbers of its own, so every number crossing into the library goes through this map.
#include "obj_table_impl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/conf.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <pkicore/ossl/nids/kvo_nids.h>

namespace kvo::ossl {
namespace {

// Below this number the library's standard objects carry the system's numbers.
constexpr int kFirstOwnNid = 958;

struct DynObj
{
    int nid;
    int ossl;
    std::string sn;
    std::string ln;
    std::string der;
    bool hasSn;
    bool hasLn;
};

struct Registry
{
    bool ready = false;
    const KvoObjRow* byNid[kFirstDynamicNid] = {};
    std::vector<const KvoObjRow*> bySn;
    std::vector<const KvoObjRow*> byLn;
    std::vector<const KvoObjRow*> byOid;
    // The same rows by their identifier's content bytes, the lowest number for each, in an open
    // hash table at most half full: every name entry and extension read turns its object into a
    // number through this, many times for one database record.
    std::vector<const KvoObjRow*> derSlots;
    int toOssl[kFirstDynamicNid] = {};
    std::vector<int> fromOssl;

    // Run-time additions; the fixed part above does not change after start-up and is read unlocked.
    std::shared_mutex lock;
    std::deque<DynObj> dyn;
    std::map<std::string, int, std::less<>> dynSn;
    std::map<std::string, int, std::less<>> dynLn;
    std::map<std::string, int, std::less<>> dynDer;
    std::map<int, int> dynFromOssl;
    // How many run-time objects have not entered the library's table yet.
    size_t outside = 0;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// Texts order by unsigned byte value (strcmp's rule), so code page 1251 Cyrillic sorts after Latin;
// equal keys keep the lower number first, and lookups answer with it.
bool lessSn(const KvoObjRow* a, const KvoObjRow* b)
{
    const int c = std::strcmp(a->sn, b->sn);
    return c != 0 ? c < 0 : a->nid < b->nid;
}

bool lessLn(const KvoObjRow* a, const KvoObjRow* b)
{
    const int c = std::strcmp(a->ln, b->ln);
    return c != 0 ? c < 0 : a->nid < b->nid;
}

int compareDer(const char* a, size_t alen, const char* b, size_t blen)
{
    if (alen != blen) {
        return alen < blen ? -1 : 1;
    }
    return alen == 0 ? 0 : std::memcmp(a, b, alen);
}

bool lessOid(const KvoObjRow* a, const KvoObjRow* b)
{
    const int c = compareDer(a->der, a->derLen, b->der, b->derLen);
    return c != 0 ? c < 0 : a->nid < b->nid;
}

bool sameDer(const ASN1_OBJECT* obj, const char* der, size_t len)
{
    const size_t have = static_cast<size_t>(OBJ_length(obj));
    const unsigned char* data = OBJ_get0_data(obj);
    return have == len && (len == 0 || (data != nullptr && std::memcmp(data, der, len) == 0));
}

// The library's object for the identifier's content bytes, as a fresh object the caller frees.
ASN1_OBJECT* objectOfDer(const unsigned char* der, size_t len)
{
    // The library copies the bytes; its prototype only lacks the const.
    return ASN1_OBJECT_create(NID_undef, const_cast<unsigned char*>(der), static_cast<int>(len), nullptr,
                              nullptr);
}

// A name is handed to the library only where the library does not use it for another object.
const char* freeShortName(const char* sn)
{
    return sn != nullptr && OBJ_sn2nid(sn) == NID_undef ? sn : nullptr;
}

// The short name an object with an identifier gets in the library: its own where the library does not
// use it for another object, else its dotted identifier. The library's name printers and its
// configuration parsers take every object they meet to have a short name. Null only when another
// object's short name is the very text of this identifier.
const char* usableShortName(const char* sn, const char* dotted)
{
    const char* own = freeShortName(sn);
    return own != nullptr ? own : freeShortName(dotted);
}

const char* freeLongName(const char* ln)
{
    return ln != nullptr && OBJ_ln2nid(ln) == NID_undef ? ln : nullptr;
}

// The dotted form of an identifier the library can be given (OBJ_create takes only that); false when
// it does not fit the buffer.
bool dottedOfObject(const ASN1_OBJECT* obj, char (&dotted)[512])
{
    const int n = OBJ_obj2txt(dotted, sizeof dotted, obj, 1);
    return n > 0 && static_cast<size_t>(n) < sizeof dotted;
}

// The library's number for an identifier: its own object when it knows the identifier, else a new
// one made with the system's names. 0 on failure.
int osslNidOfDer(const unsigned char* der, size_t len, const char* sn, const char* ln)
{
    ASN1_OBJECT* tmp = objectOfDer(der, len);
    if (tmp == nullptr) {
        return NID_undef;
    }
    int nid = OBJ_obj2nid(tmp);
    char dotted[512];
    if (nid == NID_undef && dottedOfObject(tmp, dotted)) {
        const char* shortName = usableShortName(sn, dotted);
        if (shortName != nullptr) {
            nid = OBJ_create(dotted, shortName, freeLongName(ln));
        }
    }
    ASN1_OBJECT_free(tmp);
    return nid;
}

// For an object added at run time: the library's own number when the library knows the identifier,
// else NID_undef (the object enters the library's table when a number of it first crosses there).
// False when the library could never take the identifier.
bool osslNidIfKnown(const unsigned char* der, size_t len, int& nid)
{
    ASN1_OBJECT* tmp = objectOfDer(der, len);
    if (tmp == nullptr) {
        return false;
    }
    nid = OBJ_obj2nid(tmp);
    char dotted[512];
    const bool usable = nid != NID_undef || dottedOfObject(tmp, dotted);
    ASN1_OBJECT_free(tmp);
    return usable;
}

// A new library object without an identifier (the library's OBJ_create needs one).
int osslNidWithoutOid(const char* sn, const char* ln)
{
    const int nid = OBJ_new_nid(1);
    ASN1_OBJECT* tmp = ASN1_OBJECT_create(nid, nullptr, 0, freeShortName(sn), freeLongName(ln));
    if (tmp == nullptr) {
        return NID_undef;
    }
    const int added = OBJ_add_object(tmp);
    ASN1_OBJECT_free(tmp);
    return added;
}

int mapRow(const KvoObjRow& row)
{
    if (row.nid == NID_undef) {
        return NID_undef;
    }
    if (row.nid < kFirstOwnNid) {
        // Asking for a number the library lacks queues an error; it is only a probe here.
        ERR_set_mark();
        const ASN1_OBJECT* same = OBJ_nid2obj(row.nid);
        ERR_pop_to_mark();
        if (same != nullptr && sameDer(same, row.der, row.derLen)) {
            return row.nid;
        }
    }
    if (row.derLen != 0) {
        return osslNidOfDer(reinterpret_cast<const unsigned char*>(row.der), row.derLen, row.sn, row.ln);
    }
    const int byName = OBJ_sn2nid(row.sn);
    if (byName != NID_undef && OBJ_length(OBJ_nid2obj(byName)) == 0) {
        return byName;
    }
    return osslNidWithoutOid(row.sn, row.ln);
}

void setFromOssl(Registry& r, int ossl, int nid)
{
    if (ossl <= 0) {
        return;
    }
    if (static_cast<size_t>(ossl) >= r.fromOssl.size()) {
        r.fromOssl.resize(static_cast<size_t>(ossl) + 1, 0);
    }
    if (r.fromOssl[static_cast<size_t>(ossl)] == 0) {
        r.fromOssl[static_cast<size_t>(ossl)] = nid;
    }
}

// FNV-1a over an identifier's content bytes.
size_t derHash(const char* der, size_t len)
{
    std::uint64_t h = 14695981039346656037u;
    for (size_t i = 0; i < len; ++i) {
        h = (h ^ static_cast<unsigned char>(der[i])) * 1099511628211u;
    }
    return static_cast<size_t>(h);
}

bool sameRowDer(const KvoObjRow* row, const char* der, size_t len)
{
    return compareDer(row->der, row->derLen, der, len) == 0;
}

// Fills the table from the rows in identifier order, so that of rows with the same bytes the
// first, the lowest number, is the one found.
void indexDer(Registry& r)
{
    size_t size = 16;
    while (size < 2 * r.byOid.size()) {
        size *= 2;
    }
    r.derSlots.assign(size, nullptr);
    for (const KvoObjRow* row : r.byOid) {
        for (size_t i = derHash(row->der, row->derLen) & (size - 1);; i = (i + 1) & (size - 1)) {
            if (r.derSlots[i] == nullptr) {
                r.derSlots[i] = row;
                break;
            }
            if (sameRowDer(r.derSlots[i], row->der, row->derLen)) {
                break;
            }
        }
    }
}

int findDer(const Registry& r, const unsigned char* der, size_t len)
{
    if (r.derSlots.empty()) {
        return NID_undef;
    }
    const size_t mask = r.derSlots.size() - 1;
    const auto* key = reinterpret_cast<const char*>(der);
    for (size_t i = derHash(key, len) & mask; r.derSlots[i] != nullptr; i = (i + 1) & mask) {
        if (sameRowDer(r.derSlots[i], key, len)) {
            return r.derSlots[i]->nid;
        }
    }
    return NID_undef;
}

int findText(const std::vector<const KvoObjRow*>& index, const char* KvoObjRow::*field, const char* text)
{
    const auto it =
        std::lower_bound(index.begin(), index.end(), text, [field](const KvoObjRow* row, const char* t) {
            return std::strcmp(row->*field, t) < 0;
        });
    if (it != index.end() && std::strcmp((*it)->*field, text) == 0) {
        return (*it)->nid;
    }
    return NID_undef;
}

int findDynamic(const std::map<std::string, int, std::less<>>& map, std::string_view key)
{
    const auto it = map.find(key);
    return it == map.end() ? NID_undef : it->second;
}

// Every row's object is the library's object for the same identifier, and that object's dotted
// text read back by the library leads to a row with this identifier.
bool checkRow(const Registry& r, const KvoObjRow& row)
{
    const int ossl = r.toOssl[row.nid];
    const ASN1_OBJECT* obj = OBJ_nid2obj(ossl);
    if (obj == nullptr || !sameDer(obj, row.der, row.derLen)) {
        return false;
    }
    if (row.nid != NID_undef && (static_cast<size_t>(ossl) >= r.fromOssl.size() ||
                                 r.fromOssl[static_cast<size_t>(ossl)] != row.nid)) {
        return false;
    }
    if (row.derLen == 0) {
        return true;
    }
    char dotted[512];
    const int n = OBJ_obj2txt(dotted, sizeof dotted, obj, 1);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof dotted) {
        return false;
    }
    ASN1_OBJECT* back = OBJ_txt2obj(dotted, 1);
    const int backOssl = back != nullptr ? OBJ_obj2nid(back) : NID_undef;
    ASN1_OBJECT_free(back);
    const int backNid = backOssl > 0 && static_cast<size_t>(backOssl) < r.fromOssl.size()
                            ? r.fromOssl[static_cast<size_t>(backOssl)]
                            : NID_undef;
    const KvoObjRow* found = backNid > 0 && backNid < kFirstDynamicNid ? r.byNid[backNid] : nullptr;
    const auto* der = reinterpret_cast<const unsigned char*>(row.der);
    return found != nullptr && compareDer(found->der, found->derLen, row.der, row.derLen) == 0 &&
           findDer(r, der, row.derLen) == found->nid;
}

// The DSTU 4145 key identifiers also serve as signature algorithms with the GOST 34.311 digest.
struct SigRow
{
    int sig;
    int dig;
    int pkey;
};
constexpr SigRow kOwnSigRows[] = {
    {KVO_NID_DSTUkeyFormat_PB, KVO_NID_dstu34311, KVO_NID_DSTUkeyFormat_PB},
    {KVO_NID_algprovbe, KVO_NID_dstu34311, KVO_NID_algprovbe},
};

bool addSigRows(const Registry& r)
{
    for (const SigRow& s : kOwnSigRows) {
        const int sig = r.toOssl[s.sig];
        const int dig = r.toOssl[s.dig];
        const int pkey = r.toOssl[s.pkey];
        int haveDig = 0;
        int havePkey = 0;
        if (OBJ_find_sigid_algs(sig, &haveDig, &havePkey) != 0) {
            if (haveDig != dig || havePkey != pkey) {
                return false;
            }
            continue;
        }
        if (OBJ_add_sigid(sig, dig, pkey) == 0) {
            return false;
        }
    }
    return true;
}

bool build(Registry& r)
{
    for (size_t i = 0; i < kvoObjRowCount; ++i) {
        const KvoObjRow& row = kvoObjRows[i];
        if (row.nid < 0 || row.nid >= kFirstDynamicNid || r.byNid[row.nid] != nullptr) {
            return false;
        }
        r.byNid[row.nid] = &row;
        r.bySn.push_back(&row);
        r.byLn.push_back(&row);
        if (row.derLen != 0) {
            r.byOid.push_back(&row);
        }
    }
    std::sort(r.bySn.begin(), r.bySn.end(), lessSn);
    std::sort(r.byLn.begin(), r.byLn.end(), lessLn);
    std::sort(r.byOid.begin(), r.byOid.end(), lessOid);
    indexDer(r);

    for (size_t i = 0; i < kvoObjRowCount; ++i) {
        const KvoObjRow& row = kvoObjRows[i];
        const int ossl = mapRow(row);
        if (ossl == NID_undef && row.nid != NID_undef) {
            ERR_raise_data(ERR_LIB_OBJ, OBJ_R_UNKNOWN_NID, "object %d (%s) not registered", row.nid, row.sn);
            return false;
        }
        r.toOssl[row.nid] = ossl;
        setFromOssl(r, ossl, row.nid);
    }
    if (!addSigRows(r)) {
        ERR_raise_data(ERR_LIB_OBJ, OBJ_R_UNKNOWN_NID, "signature algorithm rows not registered");
        return false;
    }
    for (size_t i = 0; i < kvoObjRowCount; ++i) {
        if (!checkRow(r, kvoObjRows[i])) {
            ERR_raise_data(ERR_LIB_OBJ, OBJ_R_UNKNOWN_NID, "object %d (%s) does not round-trip",
                           kvoObjRows[i].nid, kvoObjRows[i].sn);
            return false;
        }
    }
    return true;
}

} // namespace

bool objRegistryReady()
{
    // Built by the first caller. Every object lookup asks this first, so the later calls cost a
    // test of the initialised static, not a call through a once flag.
    static const bool ready = [] {
        Registry& r = registry();
        try {
            r.ready = build(r);
        } catch (const std::bad_alloc&) {
            r.ready = false;
        }
        return r.ready;
    }();
    return ready;
}

const KvoObjRow* rowOf(int nid)
{
    return nid >= 0 && nid < kFirstDynamicNid ? registry().byNid[nid] : nullptr;
}

bool knownNid(int nid)
{
    if (!objRegistryReady()) {
        return false;
    }
    Registry& r = registry();
    if (nid >= 0 && nid < kFirstDynamicNid) {
        return r.byNid[nid] != nullptr;
    }
    std::shared_lock lock(r.lock);
    return nid >= kFirstDynamicNid && static_cast<size_t>(nid - kFirstDynamicNid) < r.dyn.size();
}

int nidToOssl(int nid)
{
    if (!objRegistryReady()) {
        return NID_undef;
    }
    Registry& r = registry();
    if (nid >= 0 && nid < kFirstDynamicNid) {
        return r.byNid[nid] != nullptr ? r.toOssl[nid] : NID_undef;
    }
    if (nid < kFirstDynamicNid) {
        return NID_undef;
    }
    const size_t index = static_cast<size_t>(nid - kFirstDynamicNid);
    {
        std::shared_lock lock(r.lock);
        if (index >= r.dyn.size()) {
            return NID_undef;
        }
        if (r.dyn[index].ossl != NID_undef) {
            return r.dyn[index].ossl;
        }
    }
    // An object added at run time enters the library's table the first time its number is needed
    // there. The library keeps its added objects in a hash that puts the identifiers of one arc
    // together, so entering a whole dictionary up front would make loading it quadratic.
    std::unique_lock lock(r.lock);
    DynObj& obj = r.dyn[index];
    if (obj.ossl == NID_undef) {
        const auto* der = reinterpret_cast<const unsigned char*>(obj.der.data());
        const int ossl = osslNidOfDer(der, obj.der.size(), obj.hasSn ? obj.sn.c_str() : nullptr,
                                      obj.hasLn ? obj.ln.c_str() : nullptr);
        if (ossl == NID_undef) {
            return NID_undef;
        }
        try {
            r.dynFromOssl.emplace(ossl, nid);
        } catch (const std::bad_alloc&) {
            // The library's object stays; the number is looked up again next time.
            return ossl;
        }
        obj.ossl = ossl;
        --r.outside;
    }
    return obj.ossl;
}

int nidFromOssl(int osslNid)
{
    if (!objRegistryReady() || osslNid <= 0) {
        return NID_undef;
    }
    Registry& r = registry();
    if (static_cast<size_t>(osslNid) < r.fromOssl.size() && r.fromOssl[static_cast<size_t>(osslNid)] != 0) {
        return r.fromOssl[static_cast<size_t>(osslNid)];
    }
    std::shared_lock lock(r.lock);
    const auto it = r.dynFromOssl.find(osslNid);
    return it == r.dynFromOssl.end() ? NID_undef : it->second;
}

namespace {

const DynObj* dynamicOf(Registry& r, int nid)
{
    const size_t index = static_cast<size_t>(nid - kFirstDynamicNid);
    return nid >= kFirstDynamicNid && index < r.dyn.size() ? &r.dyn[index] : nullptr;
}

} // namespace

const char* shortNameOf(int nid)
{
    if (!objRegistryReady()) {
        return nullptr;
    }
    if (const KvoObjRow* row = rowOf(nid)) {
        return row->sn;
    }
    Registry& r = registry();
    std::shared_lock lock(r.lock);
    const DynObj* obj = dynamicOf(r, nid);
    return obj != nullptr && obj->hasSn ? obj->sn.c_str() : nullptr;
}

const char* longNameOf(int nid)
{
    if (!objRegistryReady()) {
        return nullptr;
    }
    if (const KvoObjRow* row = rowOf(nid)) {
        return row->ln;
    }
    Registry& r = registry();
    std::shared_lock lock(r.lock);
    const DynObj* obj = dynamicOf(r, nid);
    return obj != nullptr && obj->hasLn ? obj->ln.c_str() : nullptr;
}

int nidOfShortName(const char* sn)
{
    if (sn == nullptr || !objRegistryReady()) {
        return NID_undef;
    }
    Registry& r = registry();
    const int nid = findText(r.bySn, &KvoObjRow::sn, sn);
    if (nid != NID_undef) {
        return nid;
    }
    std::shared_lock lock(r.lock);
    return findDynamic(r.dynSn, sn);
}

int nidOfLongName(const char* ln)
{
    if (ln == nullptr || !objRegistryReady()) {
        return NID_undef;
    }
    Registry& r = registry();
    const int nid = findText(r.byLn, &KvoObjRow::ln, ln);
    if (nid != NID_undef) {
        return nid;
    }
    std::shared_lock lock(r.lock);
    return findDynamic(r.dynLn, ln);
}

int nidOfDer(const unsigned char* der, size_t len)
{
    if (der == nullptr || len == 0 || !objRegistryReady()) {
        return NID_undef;
    }
    Registry& r = registry();
    const int nid = findDer(r, der, len);
    if (nid != NID_undef) {
        return nid;
    }
    std::shared_lock lock(r.lock);
    return findDynamic(r.dynDer, std::string_view(reinterpret_cast<const char*>(der), len));
}

namespace {

bool shortNameTaken(const Registry& r, const char* sn)
{
    return findText(r.bySn, &KvoObjRow::sn, sn) != NID_undef || findDynamic(r.dynSn, sn) != NID_undef;
}

bool longNameTaken(const Registry& r, const char* ln)
{
    return findText(r.byLn, &KvoObjRow::ln, ln) != NID_undef || findDynamic(r.dynLn, ln) != NID_undef;
}

// The number of an object with the identifier; the caller holds the registry's lock.
int nidOfKey(const Registry& r, const std::string& key)
{
    const int nid = findDer(r, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    return nid != NID_undef ? nid : findDynamic(r.dynDer, key);
}

// Adds an object whose identifier and names the caller has found free, under the registry's lock.
int addLocked(Registry& r, const std::string& key, const char* sn, const char* ln)
{
    int ossl = NID_undef;
    if (!osslNidIfKnown(reinterpret_cast<const unsigned char*>(key.data()), key.size(), ossl)) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_PASSED_INVALID_ARGUMENT);
        return NID_undef;
    }
    const int nid = kFirstDynamicNid + static_cast<int>(r.dyn.size());
    r.dyn.push_back(DynObj{nid, ossl, sn != nullptr ? sn : "", ln != nullptr ? ln : "", key, sn != nullptr,
                           ln != nullptr});
    try {
        if (sn != nullptr) {
            r.dynSn.emplace(sn, nid);
        }
        if (ln != nullptr) {
            r.dynLn.emplace(ln, nid);
        }
        r.dynDer.emplace(key, nid);
        if (ossl != NID_undef) {
            r.dynFromOssl.emplace(ossl, nid);
        }
    } catch (const std::bad_alloc&) {
        // Out of memory half-way: the object is not added at all.
        if (sn != nullptr) {
            r.dynSn.erase(sn);
        }
        if (ln != nullptr) {
            r.dynLn.erase(ln);
        }
        r.dynDer.erase(key);
        if (ossl != NID_undef) {
            r.dynFromOssl.erase(ossl);
        }
        r.dyn.pop_back();
        throw;
    }
    if (ossl == NID_undef) {
        ++r.outside;
    }
    return nid;
}

} // namespace

int addObject(const unsigned char* der, size_t len, const char* sn, const char* ln)
{
    if (der == nullptr || len == 0 || !objRegistryReady()) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_PASSED_INVALID_ARGUMENT);
        return NID_undef;
    }
    Registry& r = registry();
    const std::string key(reinterpret_cast<const char*>(der), len);
    std::unique_lock lock(r.lock);
    const bool taken = (sn != nullptr && shortNameTaken(r, sn)) || (ln != nullptr && longNameTaken(r, ln)) ||
                       nidOfKey(r, key) != NID_undef;
    if (taken) {
        ERR_raise(ERR_LIB_OBJ, OBJ_R_OID_EXISTS);
        return NID_undef;
    }
    return addLocked(r, key, sn, ln);
}

int objectOfIdentifier(const unsigned char* der, size_t len, const char* sn, const char* ln)
{
    if (der == nullptr || len == 0 || !objRegistryReady()) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_PASSED_INVALID_ARGUMENT);
        return NID_undef;
    }
    Registry& r = registry();
    const std::string key(reinterpret_cast<const char*>(der), len);
    // One lock for the look and the addition: a name another thread takes in between would
    // otherwise refuse the object.
    std::unique_lock lock(r.lock);
    const int known = nidOfKey(r, key);
    if (known != NID_undef) {
        return known;
    }
    const bool snFree = sn != nullptr && *sn != '\0' && !shortNameTaken(r, sn);
    const bool lnFree = ln != nullptr && *ln != '\0' && !longNameTaken(r, ln);
    return addLocked(r, key, snFree ? sn : nullptr, lnFree ? ln : nullptr);
}

namespace {

// The pieces of a configuration text that the library's configuration parsers may look up as an
// object's name: the items of a list (split at commas and line ends), the parts of an item between
// the marks that part a name from its value, type or section (':' ';' '=' '@' '+'), and the words
// of those (a section key may be written "1.name"); each without the blanks around it.
constexpr std::string_view kPieceMarks[] = {",\r\n", ",\r\n:;=@+", ",\r\n:;=@+. \t"};

std::string_view trimmed(std::string_view s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

template <class Found> void findNames(const Registry& r, std::string_view text, Found& found)
{
    for (const std::string_view marks : kPieceMarks) {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find_first_of(marks, start);
            if (end == std::string_view::npos) {
                end = text.size();
            }
            const std::string_view piece = trimmed(text.substr(start, end - start));
            if (!piece.empty()) {
                found(findDynamic(r.dynSn, piece));
                found(findDynamic(r.dynLn, piece));
            }
            start = end + 1;
        }
    }
}

// Deepest nesting of a DER encoding opened when looking for identifiers.
constexpr int kMaxDerDepth = 32;

// Calls visit with the content of every primitive element of a DER encoding, opening the constructed
// ones; stops at the first element the crypto library's reader finds malformed (or of indefinite
// length, which DER has not).
template <class Visit> void forEachPrimitive(const unsigned char* p, long len, int depth, Visit& visit)
{
    while (len > 0) {
        const unsigned char* content = p;
        long length = 0;
        int tag = 0;
        int cls = 0;
        const int info = ASN1_get_object(&content, &length, &tag, &cls, len);
        if ((info & 0x80) != 0 || (info & 0x01) != 0) {
            return;
        }
        if ((info & V_ASN1_CONSTRUCTED) != 0) {
            if (depth < kMaxDerDepth) {
                forEachPrimitive(content, length, depth + 1, visit);
            }
        } else {
            visit(std::string_view(reinterpret_cast<const char*>(content), static_cast<size_t>(length)));
        }
        len -= static_cast<long>(content - p) + length;
        p = content + length;
    }
}

// Enters in the library's table the run-time objects that look finds and that are not there yet. look
// runs under the registry's shared lock with the registry and a function it calls with each number
// it finds (0 for none).
template <class Look> void enterFound(Look look)
{
    if (!objRegistryReady()) {
        return;
    }
    Registry& r = registry();
    try {
        std::vector<int> outside;
        {
            std::shared_lock lock(r.lock);
            if (r.outside == 0) {
                return;
            }
            auto found = [&r, &outside](int nid) {
                const DynObj* obj = nid != NID_undef ? dynamicOf(r, nid) : nullptr;
                if (obj != nullptr && obj->ossl == NID_undef &&
                    std::find(outside.begin(), outside.end(), nid) == outside.end()) {
                    outside.push_back(nid);
                }
            };
            look(static_cast<const Registry&>(r), found);
        }
        for (const int nid : outside) {
            nidToOssl(nid);
        }
    } catch (const std::bad_alloc&) {
        // Objects not entered now are entered at their next use.
    }
}

} // namespace

void enterObjectsNamedIn(std::string_view text)
{
    enterFound([text](const Registry& r, auto& found) { findNames(r, text, found); });
}

void enterObjectsNamedIn(const CONF* conf)
{
    if (conf == nullptr || conf->data == nullptr) {
        return;
    }
    auto* data = reinterpret_cast<OPENSSL_LHASH*>(conf->data);
    std::vector<std::string_view> texts;
    try {
        // Room for every entry's name and value, so that the walk below allocates nothing.
        texts.reserve(2 * OPENSSL_LH_num_items(data));
    } catch (const std::bad_alloc&) {
        return;
    }
    OPENSSL_LH_doall_arg(
        data,
        [](void* item, void* arg) {
            const auto* v = static_cast<const CONF_VALUE*>(item);
            auto* out = static_cast<std::vector<std::string_view>*>(arg);
            // A section's own record has no name; its value is the section's list, not text.
            if (v->name != nullptr) {
                out->emplace_back(v->name);
                if (v->value != nullptr) {
                    out->emplace_back(v->value);
                }
            }
        },
        &texts);
    enterFound([&texts](const Registry& r, auto& found) {
        for (const std::string_view text : texts) {
            findNames(r, text, found);
        }
    });
}

void enterObjectsOfName(const X509_NAME* name)
{
    if (name == nullptr) {
        return;
    }
    enterFound([name](const Registry& r, auto& found) {
        for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
            const ASN1_OBJECT* obj = X509_NAME_ENTRY_get_object(X509_NAME_get_entry(name, i));
            const unsigned char* data = OBJ_get0_data(obj);
            if (data != nullptr && OBJ_length(obj) > 0) {
                found(findDynamic(r.dynDer,
                                  std::string_view(reinterpret_cast<const char*>(data), OBJ_length(obj))));
            }
        }
    });
}

void enterObjectsIn(const unsigned char* der, size_t len)
{
    if (der == nullptr) {
        return;
    }
    enterFound([der, len](const Registry& r, auto& found) {
        auto visit = [&r, &found](std::string_view content) { found(findDynamic(r.dynDer, content)); };
        // A malformed value only ends the look: the reader's complaints leave the caller's queue.
        ERR_set_mark();
        forEachPrimitive(der, static_cast<long>(len), 0, visit);
        ERR_pop_to_mark();
    });
}

const KvoObjRow* const* snIndex(size_t* count)
{
    objRegistryReady();
    *count = registry().bySn.size();
    return registry().bySn.data();
}

const KvoObjRow* const* lnIndex(size_t* count)
{
    objRegistryReady();
    *count = registry().byLn.size();
    return registry().byLn.data();
}

const KvoObjRow* const* oidIndex(size_t* count)
{
    objRegistryReady();
    *count = registry().byOid.size();
    return registry().byOid.data();
}

} // namespace kvo::ossl
