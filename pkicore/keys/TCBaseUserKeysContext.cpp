// The key container: state, passwords and the container key, update brackets and saving by name.
// The native stream and the file back-end are in TCBaseUserKeysContext_stream.cpp, the device
// back-end in TCBaseUserKeysContext_dev.cpp, the PKCS#12 back-end in TCBaseUserKeysContext_pfx.cpp.
#include <pkicore/keys/TCBaseUserKeysContext.h>

#include <algbridge/algbridge.h>
#include <baselib/TCMemoryIOStream.h>
#include <baselib/byte_order.h>
#include <baselib/journal.h>
#include <baselib/password_policy.h>
#include <baselib/text_codepage.h>
#include <baselib/text_helpers.h>
#include <pkiapi/kvo_devices.h>
#include <pkicore/keys/TCContainerUndo.h>
#include <pkicore/keys/key_defaults.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <platform/file_system.h>
#include <platform/secure_zero.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include <openssl/obj_mac.h>

#include "../ossl/base/ossl_file_impl.h"
#include "container_file_impl.h"
#include "keys_impl.h"

namespace {

// The built-in default container password: the one place its value is written. The container key
// of every file saved without a password of its own is derived from it, so it is a constant of the
// file format, never a setting.
constexpr const char kDefaultContainerPassword[] = "Wm3rPq8ZcLsN0vYb5dHfK2aT9xJgE7uBoR4yC6nMiVk=";

TCBaseUserKeysContext* g_defKeyCtx = nullptr;

} // namespace

using kvo::keys::kListSections;
using kvo::keys::ListSection;

const char* kvoDefaultContainerPassword()
{
    return kDefaultContainerPassword;
}

bool isNctxFileName(const char* path)
{
    if (path == nullptr) {
        return false;
    }
    const std::size_t n = std::strlen(path);
    return n >= 5 && rStrICmp(path + n - 5, ".nctx", false) == 0;
}

TCBaseUserKeysContext* getDefKeyCtx()
{
    return g_defKeyCtx;
}

void setDefKeyCtx(TCBaseUserKeysContext* ctx)
{
    g_defKeyCtx = ctx;
}

TCBaseUserKeysContext::TCBaseUserKeysContext(bool ownsObjects)
    : ownsObjects_(ownsObjects), newKeys_(KVO_LIST_NEW_KEYS), keys_(KVO_LIST_KEYS),
      storageKeys_(KVO_LIST_STORAGE_KEYS), requests_(KVO_LIST_REQUESTS), certs_(KVO_LIST_CERTS),
      sblocks_(KVO_LIST_SBLOCKS), prevKeys_(KVO_LIST_PREV_KA_KEYS)
{
    // The bag type each list takes in a PKCS#12 container.
    newKeys_.setPfxNid(NID_keyBag);
    keys_.setPfxNid(NID_keyBag);
    storageKeys_.setPfxNid(KVO_NID_velmarStorageKey);
    requests_.setPfxNid(KVO_NID_p12X509Req);
    certs_.setPfxNid(NID_x509Certificate);
    prevKeys_.setPfxNid(NID_keyBag);
    // Whatever frees an item of a list (a deletion, a replacement, a list emptied; the container's
    // own functions or a caller working on a list) makes the container forget it first, so that no
    // key role or own object is left pointing at freed memory.
    for (const ListSection& s : kListSections) {
        list(s.type)->watchFreedItems(
            [](void* user, const TCSBaseBuff* item) {
                static_cast<TCBaseUserKeysContext*>(user)->forgetObject(item);
            },
            this);
    }
    clear();
}

TCBaseUserKeysContext::~TCBaseUserKeysContext()
{
    // A change still open could only give back what is destroyed here.
    while (undo_ != nullptr) {
        undo_->abandon();
    }
    clear();
}

// ---- State.

void TCBaseUserKeysContext::clear()
{
    header_.reset();
    sblock_.clear();
    sblock_.fromList = 0;
    for (const ListSection& s : kListSections) {
        list(s.type)->freeAll();
    }
    freeSignPars();
    freeEncodePars();
    actSignKey_ = actEncodeKey_ = newSignKey_ = newEncodeKey_ = nullptr;
    rootCert_ = selfActCert_ = selfNewCert_ = selfReq_ = nullptr;
    key_.clear();
    name_ = "";
    lastSblock_ = nullptr;
    int minLen = 0;
    int maxLen = 0;
    rememberPassword(getPassMinMax(minLen, maxLen));
    passwordHeld_ = false;
    modified_ = false;
    updateCount_ = 0;
    // Changes never saved are gone with the rest.
    heldLines_.clear();
    freeHPfx();
}

void TCBaseUserKeysContext::clearKeyObjects()
{
    for (const uint8_t t :
         {KVO_LIST_NEW_KEYS, KVO_LIST_KEYS, KVO_LIST_REQUESTS, KVO_LIST_CERTS, KVO_LIST_PREV_KA_KEYS}) {
        list(t)->freeAll();
    }
    actSignKey_ = actEncodeKey_ = newSignKey_ = newEncodeKey_ = nullptr;
    rootCert_ = selfActCert_ = selfNewCert_ = selfReq_ = nullptr;
    modified_ = false;
    updateCount_ = 0;
}

void TCBaseUserKeysContext::setFlags(uint32_t bits, bool on)
{
    header_.flags = on ? (header_.flags | bits) : (header_.flags & ~bits);
}

void TCBaseUserKeysContext::setFileName(const char* name)
{
    name_ = name != nullptr ? name : "";
}

const char* TCBaseUserKeysContext::dp() const
{
    return password_.getSize() > 0 ? reinterpret_cast<const char*>(password_.buffPtr()) : "";
}

void TCBaseUserKeysContext::rememberPassword(const char* text)
{
    if (text == nullptr) {
        text = "";
    }
    if (text == dp()) {
        return;
    }
    // Kept whole, with its terminator; the old text is wiped as the block is released.
    password_.free();
    password_.setData(text, static_cast<int>(std::strlen(text)) + 1);
}

void TCBaseUserKeysContext::setDefSignPars(const TCBaseDomainPars* pars)
{
    freeSignPars();
    signPars_ = pars != nullptr ? pars->duplicate() : nullptr;
    setFlags(KVO_CTX_SIGN_PARS, signPars_ != nullptr);
}

void TCBaseUserKeysContext::setDefEncodePars(const TCBaseDomainPars* pars)
{
    freeEncodePars();
    encodePars_ = pars != nullptr ? pars->duplicate() : nullptr;
    setFlags(KVO_CTX_ENCODE_PARS, encodePars_ != nullptr);
}

void TCBaseUserKeysContext::freeSignPars()
{
    releasePars(signPars_);
    signPars_ = nullptr;
    setFlags(KVO_CTX_SIGN_PARS, false);
}

void TCBaseUserKeysContext::freeEncodePars()
{
    releasePars(encodePars_);
    encodePars_ = nullptr;
    setFlags(KVO_CTX_ENCODE_PARS, false);
}

void TCBaseUserKeysContext::releasePars(TCBaseDomainPars* pars)
{
    if (pars == nullptr) {
        return;
    }
    if (undo_ != nullptr) {
        undo_->keepPars(pars);
        return;
    }
    delete pars;
}

TCSBlock* TCBaseUserKeysContext::getDefSblock()
{
    if (!sblock_.empty()) {
        return &sblock_;
    }
    return getDefSblockPtr();
}

void TCBaseUserKeysContext::setDefSblock(const TCSBlock& sblock)
{
    sblock_.copy(sblock);
    sblock_.fromList = sblock.fromList;
    setFlags(KVO_CTX_SBLOCK, !sblock_.empty());
}

void TCBaseUserKeysContext::setupFlags()
{
    setFlags(KVO_CTX_SIGN_PARS, signPars_ != nullptr);
    setFlags(KVO_CTX_ENCODE_PARS, encodePars_ != nullptr);
    setFlags(KVO_CTX_SBLOCK, !sblock_.empty());
    for (const ListSection& s : kListSections) {
        setFlags(s.bit, list(s.type)->getCount() > 0);
    }
}

int TCBaseUserKeysContext::getDSSize(bool bytes) const
{
    const TCPrivateKey* key = actSignKey_ != nullptr ? actSignKey_ : newSignKey_;
    int n = 0;
    if (key != nullptr) {
        n = key->getDSSize();
    } else if (signPars_ != nullptr) {
        n = signPars_->getDSSize();
    }
    return bytes ? n / 8 : n;
}

KvoStatus TCBaseUserKeysContext::initID(bool force)
{
    if (header_.uid() != 0 && !force) {
        return 0;
    }
    TCSBaseKey random;
    const KvoStatus st = random.generate(true);
    if (st != 0) {
        return st;
    }
    header_.setUid(kvo::bytes::loadLe32(random.buffPtr()) |
                   (static_cast<uint64_t>(kvo::bytes::loadLe32(random.buffPtr() + 4)) << 32));
    return 0;
}

uint64_t TCBaseUserKeysContext::getUID()
{
    if (header_.uid() == 0 && initID(false) == 0) {
        modified_ = true;
        update();
    }
    return header_.uid();
}

TCSBaseKeysList* TCBaseUserKeysContext::list(uint8_t type)
{
    return const_cast<TCSBaseKeysList*>(static_cast<const TCBaseUserKeysContext*>(this)->list(type));
}

const TCSBaseKeysList* TCBaseUserKeysContext::list(uint8_t type) const
{
    switch (type) {
    case KVO_LIST_NEW_KEYS:
        return &newKeys_;
    case KVO_LIST_KEYS:
        return &keys_;
    case KVO_LIST_REQUESTS:
        return &requests_;
    case KVO_LIST_CERTS:
        return &certs_;
    case KVO_LIST_SBLOCKS:
        return &sblocks_;
    case KVO_LIST_STORAGE_KEYS:
        return &storageKeys_;
    case KVO_LIST_PREV_KA_KEYS:
        return &prevKeys_;
    default:
        return nullptr;
    }
}

bool TCBaseUserKeysContext::empty() const
{
    return header_.uid() == 0;
}

// ---- Passwords and keys.

bool TCBaseUserKeysContext::initCtxKey(const char* password, TCSBaseKey* key)
{
    TCSBaseKey* target = key != nullptr ? key : &key_;
    const char* text = password != nullptr && password[0] != '\0' ? password : kDefaultContainerPassword;
    return target->fromPassw(text);
}

void TCBaseUserKeysContext::setCxtKey(const TCSBaseBuff& key)
{
    key_.setData(key.buffPtr(), key.getSize());
    setFlags(KVO_CTX_GIVEN_KEY, true);
}

KvoStatus TCBaseUserKeysContext::checkEncodeKey(const TCSBaseBuff& key) const
{
    if (header_.keyCheck == 0) {
        return 0;
    }
    if (key.getSize() < 32) {
        return KVO_E_WRONG_KEY;
    }
    return TCBaseUserKeysFileHeader::keyCheckOf(key.buffPtr()) == header_.keyCheck ? 0 : KVO_E_WRONG_KEY;
}

KvoStatus TCBaseUserKeysContext::checkPassword(const char* password)
{
    TCSBaseKey key;
    if (!initCtxKey(password, &key)) {
        return KVO_E_KEY_GENERATION;
    }
    if (checkEncodeKey(key) != 0) {
        return KVO_E_DATA_PASSWORD;
    }
    key_.setData(key.buffPtr(), key.getSize());
    return 0;
}

KvoStatus TCBaseUserKeysContext::paswEncode(const char* password, TCSBaseBuff* sblock)
{
    if (encoded()) {
        return 0;
    }
    if (!checkFlags(KVO_CTX_GIVEN_KEY) && !initCtxKey(password, nullptr)) {
        return KVO_E_KEY_GENERATION;
    }
    const KvoStatus st = encode(&key_, sblock);
    if (st == 0) {
        lastSblock_ = sblock;
    }
    return st;
}

KvoStatus TCBaseUserKeysContext::paswDecodeInt(const char* password, TCSBaseBuff* sblock)
{
    if (!encoded()) {
        return 0;
    }
    if (!checkFlags(KVO_CTX_GIVEN_KEY)) {
        const KvoStatus st = checkPassword(password);
        if (st != 0) {
            return st;
        }
    }
    const KvoStatus st = decode(&key_, sblock);
    if (st == 0) {
        lastSblock_ = sblock;
    }
    return st;
}

bool TCBaseUserKeysContext::isHeldPassword(const char* password) const
{
    return std::strcmp(password != nullptr ? password : "", dp()) == 0;
}

KvoStatus TCBaseUserKeysContext::paswDecode(const char* password, TCSBaseBuff* sblock)
{
    // Deciphered already: nothing proves the password, and remembering it would key the next save
    // with whatever was typed. A container kept under a password takes only that one.
    if (!encoded() && passwordHeld_) {
        return isHeldPassword(password) ? 0 : KVO_E_DATA_PASSWORD;
    }
    const KvoStatus st = paswDecodeInt(password, sblock);
    if (st == KVO_E_WRONG_KEY) {
        return KVO_E_WRONG_PASSWORD;
    }
    if (st == 0) {
        rememberPassword(password);
        passwordHeld_ = true;
    }
    return st;
}

KvoStatus TCBaseUserKeysContext::changePassword(const char* oldPassword, const char* newPassword, bool flag)
{
    if (!isFile()) {
        return devChangePin(oldPassword, newPassword, nullptr, flag);
    }
    if (!key_.empty() && oldPassword != nullptr && oldPassword[0] != '\0') {
        TCSBaseKey oldKey;
        if (!initCtxKey(oldPassword, &oldKey) || oldKey.compare(key_) != 0) {
            return KVO_E_WRONG_KEY;
        }
    }
    // A container kept under a password (read or saved with it; a PKCS#12 one has no container key
    // to compare) changes only from that password, an empty old one included. A container being
    // made anew (flag) takes its first password whatever it held.
    if (!flag && passwordHeld_ && !checkFlags(KVO_CTX_GIVEN_KEY) && !isHeldPassword(oldPassword)) {
        return KVO_E_WRONG_KEY;
    }
    // Only an enciphered container has anything to decipher with the old password; a deciphered
    // one was checked above.
    KvoStatus st = encoded() ? paswDecode(oldPassword, lastSblock_) : 0;
    if (st != 0) {
        return st;
    }
    TCSBaseKey newKey;
    if (!initCtxKey(newPassword, &newKey)) {
        return KVO_E_KEY_GENERATION;
    }
    // An open PFX that refuses the new password would be saved under the old one.
    st = setPfxPassword(newPassword);
    if (st != 0) {
        return st;
    }
    key_.setData(newKey.buffPtr(), newKey.getSize());
    rememberPassword(newPassword);
    passwordHeld_ = true;
    return update();
}

void TCBaseUserKeysContext::setupVolatileParams()
{
    if (!sblock_.empty()) {
        for (TCBaseDomainPars* pars : {signPars_, encodePars_}) {
            if (pars != nullptr && pars->sblock().TCSBaseBuff::empty()) {
                pars->setSBlock(sblock_, true);
            }
        }
    }
    setupDefKeyParameters(keys_);
    setupDefKeyParameters(newKeys_);
    setupDefKeyParameters(prevKeys_);
}

void TCBaseUserKeysContext::setupDefKeyParameters(TCSBaseKeysList& l)
{
    for (int i = 0; i < l.getCount(); ++i) {
        TCPrivateKey* key = l.asPrivateKey(i);
        if (key == nullptr) {
            break;
        }
        const TCBaseDomainPars* own = key->getDomainPars();
        if (own != nullptr && !own->borrowed()) {
            continue;
        }
        const TCBaseDomainPars* pars = signPars_;
        if ((key->flags() & KVO_PKEY_KEY_AGREEMENT) != 0 && encodePars_ != nullptr) {
            pars = encodePars_;
        }
        if (pars != nullptr) {
            key->setDomainPars(pars, true);
        }
    }
}

KvoStatus TCBaseUserKeysContext::setupKeyDomainParameters(TCBaseDomainPars* pars)
{
    if (pars == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TCSBlock& sb = pars->sblock();
    if (sb.haseData()) {
        return 0;
    }
    if (sb.empty()) {
        TCSBlock* def = getDefSblock();
        if (def == nullptr) {
            return KVO_E_NO_SBLOCK;
        }
        pars->setSBlock(*def, true);
        return 0;
    }
    TCSBlock* found = nullptr;
    for (int i = 0; i < sblocks_.getCount() && found == nullptr; ++i) {
        TCSBlock* item = sblocks_.asSblock(i);
        if (item != nullptr && item->getID()->compare(*sb.getID()) == 0) {
            found = item;
        }
    }
    if (found == nullptr) {
        return KVO_E_NO_SBLOCK;
    }
    const KvoStatus st = sb.TCSBaseBuff::setData(found->buffPtr(), found->getSize());
    if (st == 0) {
        sb.fromList = 1;
    }
    return st;
}

// ---- Update brackets and saving by name.

KvoStatus TCBaseUserKeysContext::update()
{
    if (updateCount_ > 0) {
        return 0;
    }
    if (nothingToSave()) {
        // Nothing to save: a change still open (TCContainerUndo) may yet be taken back, and
        // releases the lines itself when it is kept.
        if (undo_ == nullptr) {
            releaseHeldLines();
        }
        return 0;
    }
    // Copies: a device save remembers the PIN and name, which may be these very texts.
    const TCString name(name_);
    TCDynBuff password;
    password.setData(dp(), static_cast<int>(std::strlen(dp())) + 1);
    const KvoStatus st = doSave(reinterpret_cast<const char*>(password.buffPtr()), name.c_str());
    if (st == 0) {
        modified_ = false;
    }
    return st;
}

void TCBaseUserKeysContext::journalChange(int code, const char* fmt, ...)
{
    TCString text;
    va_list args;
    va_start(args, fmt);
    text.vprintf(fmt, args);
    va_end(args);
    if (updateCount_ == 0 && undo_ == nullptr) {
        BX_HLogFmtText(code, "%s", text.c_str());
        return;
    }
    try {
        heldLines_.push_back(HeldLine{linesHeld_, code, text});
        ++linesHeld_;
    } catch (const std::bad_alloc&) {
        // Out of memory: the line is lost, the change goes on.
    }
}

void TCBaseUserKeysContext::releaseHeldLines()
{
    // Taken out first: an output that journals back into this container finds none held.
    std::vector<HeldLine> lines;
    lines.swap(heldLines_);
    for (const HeldLine& line : lines) {
        BX_HLogFmtText(line.code, "%s", line.text.c_str());
    }
}

void TCBaseUserKeysContext::dropHeldLines(uint64_t mark)
{
    std::erase_if(heldLines_, [mark](const HeldLine& line) { return line.number >= mark; });
}

KvoStatus TCBaseUserKeysContext::endUpdate(bool force)
{
    --updateCount_;
    if (updateCount_ > 0 && !force) {
        return 0;
    }
    updateCount_ = 0;
    return update();
}

void TCBaseUserKeysContext::cancelUpdate()
{
    updateCount_ = 0;
    modified_ = false;
    // What the brackets changed is no longer to be saved: nothing of it is said as done.
    heldLines_.clear();
}

bool TCBaseUserKeysContext::isFileName(const char* name)
{
    return Kvo_IsFileContainer(name);
}

bool TCBaseUserKeysContext::isFile() const
{
    return isFileName(name_.c_str());
}

KvoStatus TCBaseUserKeysContext::load(const char* name, const char* password)
{
    // Copies first: clear wipes the remembered texts a caller may have passed.
    const TCString keep(name != nullptr ? name : "");
    TCDynBuff pw;
    pw.setData(password != nullptr ? password : "",
               password != nullptr ? static_cast<int>(std::strlen(password)) + 1 : 1);
    const char* const text = reinterpret_cast<const char*>(pw.buffPtr());
    clear();
    // The stamp of what was read survives the reads' own clearing; a failed load keeps none.
    fileStamp_.known = false;
    const KvoStatus st =
        isFileName(keep.c_str()) ? fileLoad(keep.c_str(), text) : devLoad(keep.c_str(), text);
    if (st == 0) {
        modified_ = false;
        setFileName(keep.c_str());
    } else {
        fileStamp_.known = false;
    }
    return st;
}

KvoStatus TCBaseUserKeysContext::save(const char* name, const char* password)
{
    const TCString keep(name != nullptr ? name : "");
    const KvoStatus st = doSave(password, keep.c_str());
    if (st == 0) {
        setFileName(keep.c_str());
        // The password that saved the file is the one later saves use (a device save has
        // remembered its PIN already).
        if (isFileName(keep.c_str())) {
            rememberPassword(password);
            passwordHeld_ = true;
        }
    }
    return st;
}

KvoStatus TCBaseUserKeysContext::doSave(const char* password, const char* name)
{
    const KvoStatus st = isFileName(name) ? fileSave(name, password) : devSave(name, password);
    if (st == 0) {
        // What the held lines say is in the file now, whichever save wrote it (an update, save or
        // saveAs): a later clear or load must not lose them.
        releaseHeldLines();
    }
    return st;
}

KvoStatus TCBaseUserKeysContext::saveAs(const char* name, bool removeOld)
{
    const TCString oldName(name_);
    // Whether the two names are one file is asked of the files, never of the texts ("./", "..",
    // "//", links, a relative and an absolute name), and before the save: the save puts a new file
    // in place of the old one, after which a second name of the old file (a hard link) no longer
    // leads to the file saved. A name that led to the file saved is never deleted.
    const std::string oldPath = removeOld && oldName.length() > 0 && isFileName(oldName.c_str())
                                    ? kvo::ossl::osPath(oldName.c_str())
                                    : std::string();
    const std::string newPath =
        name != nullptr && name[0] != '\0' && isFileName(name) ? kvo::ossl::osPath(name) : std::string();
    const auto oneFile = [&] {
        return !newPath.empty() && kvo::platform::sameFile(oldPath.c_str(), newPath.c_str());
    };
    const bool oneFileBefore = !oldPath.empty() && oneFile();
    TCDynBuff password;
    password.setData(dp(), static_cast<int>(std::strlen(dp())) + 1);
    const KvoStatus st = save(name, reinterpret_cast<const char*>(password.buffPtr()));
    if (st == 0 && !oldPath.empty() && !oneFileBefore && !oneFile()) {
        kvo::platform::removeFile(oldPath.c_str());
    }
    return st;
}
