// The PKCS#11 media driver: token lists and information, the session, PIN login and change, and
// the key container as one data object.
#include "CTvSCPKCS11Driver.h"

#include "MedkitMediaTable.h"
#include "module_files_impl.h"
#include "p11_text_impl.h"

#include <platform/secure_zero.h>

#include <cstring>
#include <vector>

namespace tev::scm {
namespace {

// A slot list longer than this is taken as a module fault, answered as a list that could not
// be allocated: no real module has thousands of slots with tokens.
constexpr CK_ULONG kMaxSlots = 65536;

// Cuts a module's number to the 32 bits of the interface by saturation: 0x100000000 becomes
// 0xFFFFFFFF, where a plain cast would give 0.
std::uint32_t clampU32(CK_ULONG v)
{
    return v > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

// Sets out only once the module has loaded; both callers empty it first, so a failure leaves it
// empty. A load failure of 6 comes back as 0xC9000006, which is MEDKIT_E_MODULE_LOAD.
std::uint32_t makeDriver(std::uint32_t mediaType, std::string moduleFile, std::shared_ptr<CTvSCDriver>& out)
{
    auto module = std::make_shared<CTvPKCS11Lib>(std::move(moduleFile));
    const CK_RV rv = module->load();
    if (rv != CKR_OK) {
        return mapP11Status(rv);
    }
    out = std::make_shared<CTvSCPKCS11Driver>(mediaType, std::move(module));
    return 0;
}

} // namespace

std::uint32_t CTvSCPKCS11Driver::createByType(std::uint32_t mediaType, std::shared_ptr<CTvSCDriver>& out)
{
    out.reset();
    const MedkitMediaRow* row = findMediaRow(mediaType);
    if (row == nullptr) {
        return MEDKIT_E_MEDIA_TYPE;
    }
    // A family without a module file (the one without PKCS#11) stays without one.
    std::string file = row->moduleFile;
    if (!file.empty()) {
        // A configured file name takes the place of the table's; an empty answer keeps the table's
        // name.
        std::string configured = configuredModuleFile(mediaType);
        if (!configured.empty()) {
            file = std::move(configured);
        }
    }
    return makeDriver(mediaType, std::move(file), out);
}

std::uint32_t CTvSCPKCS11Driver::createByModule(std::uint32_t mediaType, const char* moduleFile,
                                                std::shared_ptr<CTvSCDriver>& out)
{
    out.reset();
    // CTvPKCS11Lib expects UTF-8, hence the conversion. The media type is not looked up, so a
    // number without a table row is no error on this path.
    return makeDriver(mediaType, cp1251ToUtf8(moduleFile), out);
}

// The session holds only a bare pointer to the module and calls C_CloseSession through it, so the
// reverse order would leave that pointer dangling.
CTvSCPKCS11Driver::~CTvSCPKCS11Driver()
{
    // The session closes before the module is let go.
    session_.reset();
    module_.reset();
}

CK_FUNCTION_LIST_PTR CTvSCPKCS11Driver::calls() const
{
    return module_->initialised() ? module_->functionList() : nullptr;
}

// Nothing is left to do: makeDriver loads and initialises the module before it builds the driver.
std::uint32_t CTvSCPKCS11Driver::init()
{
    return 0;
}

// Asks the module twice, first for the number of slots and then for their ids, and keeps those
// whose token answers. A short array is no error: with three tokens and a capacity of 2, two
// entries are filled, *count becomes 2 and the answer is 0. When the call fails, *count keeps its
// old value.
std::uint32_t CTvSCPKCS11Driver::getMediaList(ScmSlotId* entries, std::uint32_t* count)
{
    CK_FUNCTION_LIST_PTR f = calls();
    if (f == nullptr) {
        return MEDKIT_E_P11_NOT_INIT;
    }
    CK_ULONG n = 0;
    CK_RV rv = f->C_GetSlotList(CK_TRUE, nullptr, &n);
    if (rv != CKR_OK) {
        return mapP11Status(rv);
    }
    if (n == 0) {
        *count = 0;
        return 0;
    }
    if (n > kMaxSlots) {
        return MEDKIT_E_NO_MEMORY;
    }
    std::vector<CK_SLOT_ID> slots(n);
    // listed tells the module how many ids fit. If a token is inserted between the two calls, the
    // module can answer CKR_BUFFER_TOO_SMALL, which goes back as 0xC9000150.
    CK_ULONG listed = n;
    rv = f->C_GetSlotList(CK_TRUE, slots.data(), &listed);
    if (rv != CKR_OK) {
        return mapP11Status(rv);
    }
    // The second answer can only shrink the list: the array holds n slots.
    if (listed > n) {
        listed = n;
    }
    // The capacity has to be read before *count is overwritten with the result; it matters only
    // when entries is given.
    const std::uint32_t capacity = *count;
    std::uint32_t found = 0;
    for (CK_ULONG i = 0; i < listed; ++i) {
        if (entries != nullptr && found >= capacity) {
            break;
        }
        // The interface carries 32-bit slot ids; a slot it cannot name is left out.
        if (slots[i] > 0xFFFFFFFFul) {
            continue;
        }
        CK_SLOT_INFO si;
        std::memset(&si, 0, sizeof si);
        // A token may be pulled out after the list was made. Such a slot is skipped, so one
        // failing slot does not spoil the whole list.
        if (f->C_GetSlotInfo(slots[i], &si) != CKR_OK || (si.flags & CKF_TOKEN_PRESENT) == 0) {
            continue;
        }
        CK_TOKEN_INFO ti;
        std::memset(&ti, 0, sizeof ti);
        // The contents of ti are not used; the call only shows whether the token can be read.
        if (f->C_GetTokenInfo(slots[i], &ti) != CKR_OK) {
            continue;
        }
        if (entries != nullptr) {
            // Indexed by found, not by i, so skipped slots leave no gaps in the caller's array.
            ScmSlotId& e = entries[found];
            e.slotId = static_cast<std::uint32_t>(slots[i]);
            e.mediaType = mediaType_;
            copyP11Text(si.slotDescription, sizeof si.slotDescription, e.name, sizeof e.name);
        }
        ++found;
    }
    *count = found;
    return 0;
}

// Uses only the slot id of the entry and needs no session. info is written only after the module
// has answered, so a failure leaves it as it was.
std::uint32_t CTvSCPKCS11Driver::getMediaInfo(const ScmSlotId* entry, ScmMediaInfo* info)
{
    CK_FUNCTION_LIST_PTR f = calls();
    if (f == nullptr) {
        return MEDKIT_E_P11_NOT_INIT;
    }
    CK_TOKEN_INFO ti;
    std::memset(&ti, 0, sizeof ti);
    const CK_RV rv = f->C_GetTokenInfo(entry->slotId, &ti);
    if (rv != CKR_OK) {
        return mapP11Status(rv);
    }
    info->freePrivateMemory = clampU32(ti.ulFreePrivateMemory);
    info->freePublicMemory = clampU32(ti.ulFreePublicMemory);
    // PKCS#11 texts are fixed-width fields padded with blanks and without a terminating zero, so
    // the size of the source is passed along with that of the target.
    copyP11Text(ti.manufacturerID, sizeof ti.manufacturerID, info->manufacturer, sizeof info->manufacturer);
    copyP11Text(ti.label, sizeof ti.label, info->label, sizeof info->label);
    copyP11Text(ti.model, sizeof ti.model, info->model, sizeof info->model);
    copyP11Text(ti.serialNumber, sizeof ti.serialNumber, info->serial, sizeof info->serial);
    info->flags = static_cast<std::uint32_t>(ti.flags);
    info->minPinLength = clampU32(ti.ulMinPinLen);
    info->maxPinLength = clampU32(ti.ulMaxPinLen);
    info->mediaType = mediaType_;
    return 0;
}

std::uint32_t CTvSCPKCS11Driver::openSession(const ScmSlotId* entry, bool readOnly)
{
    // The old session goes first, so a failed open leaves the driver with no session at all. If it
    // was the process's last session on that token, the login ends with it and the PIN must be
    // given again.
    if (session_) {
        closeSession();
    }
    // Without CKF_RW_SESSION the module refuses to change the PIN or to create, change or destroy
    // objects on the token.
    const CK_FLAGS flags = readOnly ? CKF_SERIAL_SESSION : CKF_SERIAL_SESSION | CKF_RW_SESSION;
    return mapP11Status(CTvPKCS11Session::open(module_.get(), entry->slotId, flags, session_));
}

// Succeeds without an open session too. The session object closes its handle in its destructor, so
// a failure of C_CloseSession is not seen here.
std::uint32_t CTvSCPKCS11Driver::closeSession()
{
    session_.reset();
    return 0;
}

std::uint32_t CTvSCPKCS11Driver::login(const char* pin)
{
    CK_FUNCTION_LIST_PTR f = calls();
    if (f == nullptr) {
        return MEDKIT_E_P11_NOT_INIT;
    }
    if (!session_) {
        return MEDKIT_E_P11_NO_SESSION;
    }
    auto* p = reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(pin));
    // The length leaves out the terminating zero: the PIN "1234" is passed as 4 bytes. pin must
    // not be null, since strlen reads it.
    return mapP11Status(f->C_Login(session_->handle(), CKU_USER, p, std::strlen(pin)));
}

std::uint32_t CTvSCPKCS11Driver::logout()
{
    // Without a session there is nothing to log out of, so this is a success; login and changePin
    // answer MEDKIT_E_P11_NO_SESSION in the same state.
    if (!session_) {
        return 0;
    }
    CK_FUNCTION_LIST_PTR f = calls();
    if (f == nullptr) {
        return MEDKIT_E_P11_NOT_INIT;
    }
    return mapP11Status(f->C_Logout(session_->handle()));
}

std::uint32_t CTvSCPKCS11Driver::changePin(const char* oldPin, const char* newPin)
{
    CK_FUNCTION_LIST_PTR f = calls();
    if (f == nullptr) {
        return MEDKIT_E_P11_NOT_INIT;
    }
    if (!session_) {
        return MEDKIT_E_P11_NO_SESSION;
    }
    auto* o = reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(oldPin));
    auto* n = reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(newPin));
    // C_SetPIN needs a read/write session. On one opened with readOnly the module's
    // CKR_SESSION_READ_ONLY (0xB5) comes back as 0xC90000B5.
    return mapP11Status(f->C_SetPIN(session_->handle(), o, std::strlen(oldPin), n, std::strlen(newPin)));
}

// Finds the data object whose label and application both match exactly. The callers must have
// checked calls() and session_ beforehand, as neither is tested here. A private object is visible
// only after login; until then it counts as not found.
std::uint32_t CTvSCPKCS11Driver::findObject(const char* label, const char* application,
                                            CK_OBJECT_HANDLE* object)
{
    *object = 0;
    CK_FUNCTION_LIST_PTR f = calls();
    CK_OBJECT_CLASS cls = CKO_DATA;
    CK_BBOOL onToken = CK_TRUE;
    CK_ATTRIBUTE tmpl[4] = {
        {CKA_CLASS, &cls, sizeof cls},
        {CKA_TOKEN, &onToken, sizeof onToken},
        {CKA_LABEL, const_cast<char*>(label), std::strlen(label)},
        {CKA_APPLICATION, const_cast<char*>(application), std::strlen(application)},
    };
    const CK_SESSION_HANDLE s = session_->handle();
    CK_RV rv = f->C_FindObjectsInit(s, tmpl, 4);
    if (rv != CKR_OK) {
        return mapP11Status(rv);
    }
    CK_ULONG found = 0;
    // Asks for one handle only; if several objects match, the one the module names first is used.
    rv = f->C_FindObjects(s, object, 1, &found);
    // The search is ended even when C_FindObjects failed; left active, it would make the next
    // C_FindObjectsInit on this session fail with CKR_OPERATION_ACTIVE.
    f->C_FindObjectsFinal(s);
    if (rv != CKR_OK) {
        *object = 0;
        return mapP11Status(rv);
    }
    if (found == 0) {
        *object = 0;
        return MEDKIT_E_NO_CONTAINER;
    }
    return 0;
}

// Relies on the caller's checks of module and session, as findObject does.
std::uint32_t CTvSCPKCS11Driver::createObject(const char* label, const char* application, bool isPrivate,
                                              const void* data, std::uint32_t length,
                                              CK_OBJECT_HANDLE* object)
{
    CK_OBJECT_CLASS cls = CKO_DATA;
    // CKA_TOKEN set to true stores the object on the token; a session object would vanish when the
    // session closes.
    CK_BBOOL onToken = CK_TRUE;
    CK_BBOOL priv = isPrivate ? CK_TRUE : CK_FALSE;
    CK_ATTRIBUTE attrs[6] = {
        {CKA_CLASS, &cls, sizeof cls},
        {CKA_TOKEN, &onToken, sizeof onToken},
        {CKA_PRIVATE, &priv, sizeof priv},
        {CKA_LABEL, const_cast<char*>(label), std::strlen(label)},
        {CKA_APPLICATION, const_cast<char*>(application), std::strlen(application)},
        {CKA_VALUE, const_cast<void*>(data), length},
    };
    *object = 0;
    return mapP11Status(calls()->C_CreateObject(session_->handle(), attrs, 6, object));
}

// Reads in two steps, length first and then value, and serves size queries too. For a container of
// 300 bytes a null buffer gives 0 with *length 300; a buffer of 100 gives MEDKIT_E_P11_BUFFER,
// also with *length 300, and stays untouched. If the object is not found, *length is not changed.
std::uint32_t CTvSCPKCS11Driver::readContainerEx(const char* label, const char* application, void* buffer,
                                                 std::uint32_t* length)
{
    CK_FUNCTION_LIST_PTR f = calls();
    if (f == nullptr) {
        return MEDKIT_E_P11_NOT_INIT;
    }
    if (!session_) {
        return MEDKIT_E_P11_NO_SESSION;
    }
    CK_OBJECT_HANDLE object = 0;
    const std::uint32_t st = findObject(label, application, &object);
    if (st != 0) {
        return st;
    }
    // With a null pValue the module reports only the length of the value.
    CK_ATTRIBUTE a = {CKA_VALUE, nullptr, 0};
    CK_RV rv = f->C_GetAttributeValue(session_->handle(), object, &a, 1);
    if (rv != CKR_OK) {
        return mapP11Status(rv);
    }
    // A length the module cannot give, or one the interface cannot carry, names no container.
    if (a.ulValueLen == CK_UNAVAILABLE_INFORMATION || a.ulValueLen > 0xFFFFFFFFul) {
        *length = 0;
        return MEDKIT_E_P11_GENERAL;
    }
    const auto valueLength = static_cast<std::uint32_t>(a.ulValueLen);
    if (buffer == nullptr) {
        *length = valueLength;
        return 0;
    }
    // The caller's capacity must be saved before *length is replaced by the container's size.
    const std::uint32_t capacity = *length;
    *length = valueLength;
    if (capacity < valueLength) {
        return MEDKIT_E_P11_BUFFER;
    }
    a.pValue = buffer;
    // Offers the module the length just reported, not the whole capacity. A value that has grown
    // since then fails as too small, and one that has shrunk shows a different length; the test
    // below catches both.
    a.ulValueLen = valueLength;
    rv = f->C_GetAttributeValue(session_->handle(), object, &a, 1);
    // The value changed between the two reads (or the read failed): what reached the buffer is
    // not the container the length described, so none of it is handed out.
    if (rv != CKR_OK || a.ulValueLen != valueLength) {
        // The bytes are key container data, so they are wiped and not left behind in a buffer that
        // the caller is told holds nothing.
        kvo::platform::secureZero(buffer, valueLength);
        *length = 0;
        return rv != CKR_OK ? mapP11Status(rv) : MEDKIT_E_P11_GENERAL;
    }
    return 0;
}

std::uint32_t CTvSCPKCS11Driver::readContainer(void* buffer, std::uint32_t* length)
{
    return readContainerEx(DefaultContainerLabel, DefaultContainerApplication, buffer, length);
}

std::uint32_t CTvSCPKCS11Driver::getContainerSizeEx(const char* label, const char* application,
                                                    std::uint32_t* size)
{
    // The null buffer selects the length query, so the incoming value of *size is never used as a
    // capacity.
    return readContainerEx(label, application, nullptr, size);
}

std::uint32_t CTvSCPKCS11Driver::getContainerSize(std::uint32_t* size)
{
    return readContainer(nullptr, size);
}

// Refuses before looking at module or session, and leaves the buffer and the length untouched.
std::uint32_t CTvSCPKCS11Driver::readContainerPart(void*, std::uint32_t, std::uint32_t*)
{
    return MEDKIT_E_NOT_SUPPORTED;
}

// Takes one of three ways: create when no container exists, change the value in place when the
// privacy matches, else create a new object and destroy the old one. All of them need a read/write
// session.
std::uint32_t CTvSCPKCS11Driver::writeContainerEx(const char* label, const char* application, bool isPrivate,
                                                  const void* data, std::uint32_t length)
{
    CK_FUNCTION_LIST_PTR f = calls();
    if (f == nullptr) {
        return MEDKIT_E_P11_NOT_INIT;
    }
    if (!session_) {
        return MEDKIT_E_P11_NO_SESSION;
    }
    const CK_SESSION_HANDLE s = session_->handle();
    CK_OBJECT_HANDLE old = 0;
    const std::uint32_t found = findObject(label, application, &old);
    // Only a search that finds nothing means there is no container: after a failed search one may
    // well exist, and a second object beside it would never be read.
    if (found == MEDKIT_E_NO_CONTAINER) {
        CK_OBJECT_HANDLE created = 0;
        return createObject(label, application, isPrivate, data, length, &created);
    }
    if (found != 0) {
        return found;
    }
    // The privacy of an object never changes in place; an object of the same privacy takes the
    // new value in place where the token allows it (some tokens refuse any change of a value).
    CK_BBOOL stored = CK_FALSE;
    CK_ATTRIBUTE p = {CKA_PRIVATE, &stored, sizeof stored};
    // If the privacy cannot be read, or comes back in another size, it counts as different and the
    // object is replaced.
    if (f->C_GetAttributeValue(s, old, &p, 1) == CKR_OK && p.ulValueLen == sizeof stored &&
        (stored != CK_FALSE) == isPrivate) {
        CK_ATTRIBUTE v = {CKA_VALUE, const_cast<void*>(data), length};
        // A refusal here is not reported; the code goes on to the replacement below.
        if (f->C_SetAttributeValue(s, old, &v, 1) == CKR_OK) {
            return 0;
        }
    }
    // Replace: the new object exists before the old one goes, so a failed write keeps the old
    // container; when the old one cannot go, the new one goes instead and the old stays alone.
    CK_OBJECT_HANDLE created = 0;
    // For a moment two objects carry the same label and application, so the token needs room for
    // both. Turning a public container private always comes this way.
    const std::uint32_t st = createObject(label, application, isPrivate, data, length, &created);
    if (st != 0) {
        return st;
    }
    const CK_RV rv = f->C_DestroyObject(s, old);
    if (rv != CKR_OK) {
        // The result of this clean-up is ignored; the caller gets the reason why the old object
        // could not be destroyed.
        f->C_DestroyObject(s, created);
        return mapP11Status(rv);
    }
    return 0;
}

std::uint32_t CTvSCPKCS11Driver::writeContainer(bool isPrivate, const void* data, std::uint32_t length)
{
    return writeContainerEx(DefaultContainerLabel, DefaultContainerApplication, isPrivate, data, length);
}

std::uint32_t CTvSCPKCS11Driver::writeContainerPart(bool, const void*, std::uint32_t, std::uint32_t)
{
    return MEDKIT_E_NOT_SUPPORTED;
}

// Destroys the single object that findObject returns. A container that does not exist is an error,
// MEDKIT_E_NO_CONTAINER, not a silent success.
std::uint32_t CTvSCPKCS11Driver::deleteContainerEx(const char* label, const char* application)
{
    CK_FUNCTION_LIST_PTR f = calls();
    if (f == nullptr) {
        return MEDKIT_E_P11_NOT_INIT;
    }
    if (!session_) {
        return MEDKIT_E_P11_NO_SESSION;
    }
    CK_OBJECT_HANDLE object = 0;
    const std::uint32_t st = findObject(label, application, &object);
    if (st != 0) {
        return st;
    }
    return mapP11Status(f->C_DestroyObject(session_->handle(), object));
}

std::uint32_t CTvSCPKCS11Driver::deleteContainer()
{
    return deleteContainerEx(DefaultContainerLabel, DefaultContainerApplication);
}

} // namespace tev::scm
