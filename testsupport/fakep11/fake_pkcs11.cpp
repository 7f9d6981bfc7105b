// A PKCS#11 module for the token-access tests. It answers from a scenario (slots, tokens, the
// PIN, data objects, calls that fail, odd value lengths) and logs every call by name; for the
// fuzz target it can instead take each answer from a byte stream. Only the calls the library
// makes are real; the others answer CKR_FUNCTION_NOT_SUPPORTED.
#include <testsupport/fake_pkcs11.h>

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Emulates data objects, sessions and login of a PKCS#11 token on the single State returned by
// st(). A test first calls fakep11_configure with a scenario or fakep11_feed with bytes; both
// discard the previous state. The library then takes the function table from C_GetFunctionList.
// The other calls in the table start with enter() or enterSession(), which log the call and apply
// a scripted failure, or draw the result from the stream while feeding. If that passes in scenario
// mode, the state decides the answer, and fakep11_log and fakep11_objects let the test inspect the
// outcome.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A slot with present set to false is left out of C_GetSlotList, but findSlot() still finds it by
// id. C_GetTokenInfo does not look at present, so its failure for an empty slot has to be set
// through tokenInfoRv.
struct Slot
{
    CK_SLOT_ID id = 0;
    std::string desc;
    bool present = true;
    // These two codes hit this slot alone, while an entry in State::failures hits the call for
    // whichever slot it names.
    CK_RV slotInfoRv = CKR_OK;
    CK_RV tokenInfoRv = CKR_OK;
    std::string label, manufacturer, model, serial;
    CK_ULONG flags = CKF_LOGIN_REQUIRED | CKF_USER_PIN_INITIALIZED | CKF_TOKEN_INITIALIZED;
    CK_ULONG freePriv = 1000, freePub = 2000, minPin = 4, maxPin = 32;
};

struct Object
{
    std::string label, app;
    bool priv = false;
    std::vector<std::uint8_t> value;
};

// With times at 2 the call fails twice and then works; 0 means used up, and a negative number is
// never counted down.
struct Failure
{
    CK_RV rv = CKR_OK;
    int times = -1; // -1: every call
};

struct State
{
    // Kept apart from failures because fInitialize also marks the module initialised for one
    // particular code.
    CK_RV initRv = CKR_OK;
    bool initialised = false;
    std::vector<Slot> slots;
    std::string pin = "1234";
    bool pinLocked = false;
    bool loggedIn = false;
    std::map<CK_SESSION_HANDLE, bool> sessions; // handle -> read-write
    CK_SESSION_HANDLE nextSession = 1;
    std::map<CK_OBJECT_HANDLE, Object> objects;
    // Scenario objects and those made by C_CreateObject share this counter, so the first object
    // gets handle 100. It only goes up, so a destroyed object's handle is not given out again
    // before a reset.
    CK_OBJECT_HANDLE nextObject = 100;
    std::map<std::string, Failure> failures;
    bool grow = false;        // the value gains a byte after each length query
    bool lie = false;         // a read into a buffer reports one byte more than the value has
    bool unavailable = false; // the value's length is unavailable
    // Search state.
    bool finding = false;
    // Handles found by C_FindObjectsInit and not yet handed out. There is one search for the whole
    // module, not one for each session.
    std::vector<CK_OBJECT_HANDLE> matches;
    std::string log;
    // Byte-stream mode.
    bool feeding = false;
    std::vector<std::uint8_t> feed;
    std::size_t pos = 0;
};

// Destroyed when the module is unloaded, so nothing of it outlives its code.
State& st()
{
    static State s;
    return s;
}

// Past the end of the stream it gives 0, which takeRv() turns into CKR_OK and the list calls into
// a count of 0, so a short input still answers any number of calls.
std::uint8_t take8()
{
    State& s = st();
    return s.pos < s.feed.size() ? s.feed[s.pos++] : 0;
}

std::uint32_t take32()
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        // The first byte ends up highest: 00 00 01 02 gives 258.
        v = v << 8 | take8();
    }
    return v;
}

CK_RV takeRv()
{
    static const CK_RV kErrors[16] = {
        CKR_GENERAL_ERROR,
        CKR_FUNCTION_FAILED,
        CKR_HOST_MEMORY,
        CKR_SLOT_ID_INVALID,
        CKR_TOKEN_NOT_PRESENT,
        CKR_DEVICE_ERROR,
        CKR_PIN_INCORRECT,
        CKR_PIN_LOCKED,
        CKR_BUFFER_TOO_SMALL,
        CKR_ATTRIBUTE_SENSITIVE,
        CKR_SESSION_HANDLE_INVALID,
        CKR_USER_NOT_LOGGED_IN,
        CKR_OPERATION_ACTIVE,
        CKR_OPERATION_NOT_INITIALIZED,
        CKR_CRYPTOKI_ALREADY_INITIALIZED,
        CKR_ATTRIBUTE_READ_ONLY,
    };
    const std::uint8_t b = take8();
    // Three quarters of the byte values mean success. Above that the low four bits pick the error:
    // 0xC6 gives index 6, CKR_PIN_INCORRECT.
    return b < 0xC0 ? CKR_OK : kErrors[b & 15];
}

// Logs the call and gives the failure the scenario sets for it, or CKR_OK.
CK_RV enter(const char* name)
{
    State& s = st();
    // While feeding, one byte decides the result; neither the log nor the scripted failures are
    // touched.
    if (s.feeding) {
        return takeRv();
    }
    s.log += name;
    s.log += '\n';
    auto it = s.failures.find(name);
    if (it == s.failures.end() || it->second.times == 0) {
        return CKR_OK;
    }
    if (it->second.times > 0) {
        --it->second.times;
    }
    return it->second.rv;
}

// PKCS#11 text fields have a fixed width, are padded with blanks and carry no terminator. "abc" in
// a field of 16 is followed by 13 blanks, and longer text is cut at n.
void padCopy(unsigned char* dst, std::size_t n, const std::string& text)
{
    std::memset(dst, ' ', n);
    std::memcpy(dst, text.data(), text.size() < n ? text.size() : n);
}

void fillBytes(void* dst, std::size_t n)
{
    auto* p = static_cast<std::uint8_t*>(dst);
    for (std::size_t i = 0; i < n; ++i) {
        p[i] = take8();
    }
}

std::string attrText(const CK_ATTRIBUTE& a)
{
    // Built from the length, since attribute values are not terminated; zero bytes inside are
    // kept.
    return std::string(static_cast<const char*>(a.pValue), a.ulValueLen);
}

// Scenario lines: a word, then name=value pairs; values may be quoted; "hex:" values are bytes.
std::map<std::string, std::string> fields(std::istringstream& in)
{
    // Parses what is left of the line after its first word. For example, label="My token" id=2
    // gives label as My token and id as 2. If a key is repeated, the last value wins.
    std::map<std::string, std::string> f;
    std::string rest;
    std::getline(in, rest);
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == ' ') {
            ++i;
        }
        // Trailing text without an equals sign ends the parse and is dropped without an error.
        const std::size_t eq = rest.find('=', i);
        if (eq == std::string::npos) {
            break;
        }
        const std::string key = rest.substr(i, eq - i);
        std::string value;
        i = eq + 1;
        if (i < rest.size() && rest[i] == '"') {
            const std::size_t close = rest.find('"', i + 1);
            // A quote that is never closed takes the rest of the line as the value.
            value = rest.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
            i = close == std::string::npos ? rest.size() : close + 1;
        } else {
            const std::size_t sp = rest.find(' ', i);
            value = rest.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
            i = sp == std::string::npos ? rest.size() : sp;
        }
        f[key] = value;
    }
    return f;
}

CK_ULONG num(const std::map<std::string, std::string>& f, const char* key, CK_ULONG def)
{
    const auto it = f.find(key);
    // Base 0 accepts decimal, 0x for hex and a leading 0 for octal, so 010 is 8. Text that is no
    // number, such as the name of a CKR_ constant, becomes 0.
    return it == f.end() ? def : std::strtoul(it->second.c_str(), nullptr, 0);
}

std::string text(const std::map<std::string, std::string>& f, const char* key, const char* def = "")
{
    const auto it = f.find(key);
    return it == f.end() ? def : it->second;
}

std::vector<std::uint8_t> bytesOf(const std::string& v)
{
    std::vector<std::uint8_t> out;
    // "hex:0aff" gives the two bytes 0a and ff, and an odd last digit is dropped. "fill:300" gives
    // 300 equal bytes, which makes large values short to write. Other text is taken as its own
    // characters.
    if (v.rfind("hex:", 0) == 0) {
        for (std::size_t i = 4; i + 1 < v.size(); i += 2) {
            out.push_back(static_cast<std::uint8_t>(std::strtoul(v.substr(i, 2).c_str(), nullptr, 16)));
        }
    } else if (v.rfind("fill:", 0) == 0) {
        out.assign(std::strtoul(v.c_str() + 5, nullptr, 0), 0x5A);
    } else {
        out.assign(v.begin(), v.end());
    }
    return out;
}

// enter() for a call on a session: the scenario's failure first, then CKR_SESSION_HANDLE_INVALID for a
// session that is not open (while feeding, the fed value alone).
CK_RV enterSession(const char* name, CK_SESSION_HANDLE h)
{
    const CK_RV rv = enter(name);
    if (st().feeding || rv != CKR_OK) {
        return rv;
    }
    return st().sessions.count(h) != 0 ? CKR_OK : CKR_SESSION_HANDLE_INVALID;
}

// Searching, reading, changing and destroying share this test, so a private object's handle
// obtained while logged in turns invalid after logout.
bool visible(const Object& o)
{
    return !o.priv || st().loggedIn;
}

// ---- PKCS#11 calls ----

CK_RV fInitialize(void*)
{
    State& s = st();
    const CK_RV rv = enter("C_Initialize");
    if (s.feeding) {
        return rv;
    }
    if (rv != CKR_OK) {
        return rv;
    }
    if (s.initRv != CKR_OK) {
        // This code means that somebody else initialised the module, so the flag is set and a
        // caller that accepts the code can go on. After other codes the flag stays as it was, and
        // calls that check it answer CKR_CRYPTOKI_NOT_INITIALIZED.
        if (s.initRv == CKR_CRYPTOKI_ALREADY_INITIALIZED) {
            s.initialised = true;
        }
        return s.initRv;
    }
    if (s.initialised) {
        return CKR_CRYPTOKI_ALREADY_INITIALIZED;
    }
    s.initialised = true;
    return CKR_OK;
}

CK_RV fFinalize(void*)
{
    State& s = st();
    const CK_RV rv = enter("C_Finalize");
    if (s.feeding || rv != CKR_OK) {
        return rv;
    }
    if (!s.initialised) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    // Sessions and login end here, but objects and a changed PIN stay, as on a real token, and are
    // there after the next C_Initialize.
    s.initialised = false;
    s.sessions.clear();
    s.loggedIn = false;
    return CKR_OK;
}

CK_RV fGetSlotList(CK_BBOOL, CK_SLOT_ID_PTR list, CK_ULONG_PTR count)
{
    State& s = st();
    const CK_RV rv = enter("C_GetSlotList");
    if (s.feeding) {
        if (rv != CKR_OK) {
            return rv;
        }
        // A hostile module: any count, whatever the caller's room; ids as the stream gives them.
        const CK_ULONG n = take8();
        if (list != nullptr) {
            for (CK_ULONG i = 0; i < n && i < *count; ++i) {
                CK_SLOT_ID id = take8();
                // Makes an id that does not fit in 32 bits: the bytes FF 05 give 0x100000005,
                // which shows up callers that narrow slot ids.
                if (id == 0xFF) {
                    id = 0x100000000ull + take8();
                }
                list[i] = id;
            }
        }
        *count = n;
        return CKR_OK;
    }
    if (rv != CKR_OK) {
        return rv;
    }
    if (!s.initialised) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    // Counts all present slots, even those beyond the caller's room, so that the needed size can
    // be reported. With three present and room for two, two ids are written, the count becomes 3
    // and the result is CKR_BUFFER_TOO_SMALL. A null list only asks for the count.
    CK_ULONG n = 0;
    for (const Slot& sl : s.slots) {
        if (sl.present) {
            if (list != nullptr && n < *count) {
                list[n] = sl.id;
            }
            ++n;
        }
    }
    if (list != nullptr && n > *count) {
        *count = n;
        return CKR_BUFFER_TOO_SMALL;
    }
    *count = n;
    return CKR_OK;
}

// The pointer leads into st().slots and is good only until the state is replaced. If two slots
// share an id, the first one wins.
const Slot* findSlot(CK_SLOT_ID id)
{
    for (const Slot& sl : st().slots) {
        if (sl.id == id) {
            return &sl;
        }
    }
    return nullptr;
}

CK_RV fGetSlotInfo(CK_SLOT_ID id, CK_SLOT_INFO_PTR info)
{
    State& s = st();
    const CK_RV rv = enter("C_GetSlotInfo");
    if (s.feeding) {
        if (rv == CKR_OK) {
            fillBytes(info->slotDescription, sizeof info->slotDescription);
            info->flags = take8() & 1 ? CKF_TOKEN_PRESENT : 0;
        }
        return rv;
    }
    const Slot* sl = findSlot(id);
    // A failure scripted for the call comes before the check of the id, and the slot's own code
    // comes last.
    if (rv != CKR_OK) {
        return rv;
    }
    if (sl == nullptr) {
        return CKR_SLOT_ID_INVALID;
    }
    if (sl->slotInfoRv != CKR_OK) {
        return sl->slotInfoRv;
    }
    padCopy(info->slotDescription, sizeof info->slotDescription, sl->desc);
    padCopy(info->manufacturerID, sizeof info->manufacturerID, "kvo tests");
    info->flags = sl->present ? CKF_TOKEN_PRESENT : 0;
    return CKR_OK;
}

CK_RV fGetTokenInfo(CK_SLOT_ID id, CK_TOKEN_INFO_PTR info)
{
    State& s = st();
    const CK_RV rv = enter("C_GetTokenInfo");
    if (s.feeding) {
        if (rv == CKR_OK) {
            // The whole structure is raw stream data, so texts may lack blank padding and flags,
            // sizes and PIN limits can hold extreme values.
            fillBytes(info, sizeof *info);
        }
        return rv;
    }
    const Slot* sl = findSlot(id);
    if (rv != CKR_OK) {
        return rv;
    }
    if (sl == nullptr) {
        return CKR_SLOT_ID_INVALID;
    }
    if (sl->tokenInfoRv != CKR_OK) {
        return sl->tokenInfoRv;
    }
    padCopy(info->label, sizeof info->label, sl->label);
    padCopy(info->manufacturerID, sizeof info->manufacturerID, sl->manufacturer);
    padCopy(info->model, sizeof info->model, sl->model);
    padCopy(info->serialNumber, sizeof info->serialNumber, sl->serial);
    info->flags = sl->flags;
    info->ulFreePrivateMemory = sl->freePriv;
    info->ulFreePublicMemory = sl->freePub;
    info->ulMinPinLen = sl->minPin;
    info->ulMaxPinLen = sl->maxPin;
    return CKR_OK;
}

CK_RV fOpenSession(CK_SLOT_ID id, CK_FLAGS flags, void*, CK_NOTIFY, CK_SESSION_HANDLE_PTR h)
{
    State& s = st();
    const CK_RV rv = enter("C_OpenSession");
    // The handle is set even when the fed result is an error. It is not entered in sessions, which
    // does no harm because enterSession() skips that lookup while feeding.
    if (s.feeding) {
        *h = 7;
        return rv;
    }
    if (rv != CKR_OK) {
        return rv;
    }
    if (!s.initialised) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    if (findSlot(id) == nullptr) {
        return CKR_SLOT_ID_INVALID;
    }
    // PKCS#11 requires this flag on every open; without it the standard names exactly this error.
    if ((flags & CKF_SERIAL_SESSION) == 0) {
        return CKR_SESSION_PARALLEL_NOT_SUPPORTED;
    }
    *h = s.nextSession++;
    // Remembers whether the session may write; C_SetPIN and the calls that change objects refuse a
    // read-only one.
    s.sessions[*h] = (flags & CKF_RW_SESSION) != 0;
    return CKR_OK;
}

CK_RV fCloseSession(CK_SESSION_HANDLE h)
{
    State& s = st();
    const CK_RV rv = enter("C_CloseSession");
    if (s.feeding || rv != CKR_OK) {
        return rv;
    }
    if (s.sessions.erase(h) == 0) {
        return CKR_SESSION_HANDLE_INVALID;
    }
    // Login belongs to the application, not to one session, so it ends with the last session. One
    // flag serves all slots here.
    if (s.sessions.empty()) {
        s.loggedIn = false;
    }
    return CKR_OK;
}

CK_RV fLogin(CK_SESSION_HANDLE h, CK_USER_TYPE, CK_UTF8CHAR_PTR pin, CK_ULONG len)
{
    State& s = st();
    const CK_RV rv = enterSession("C_Login", h);
    if (s.feeding || rv != CKR_OK) {
        return rv;
    }
    // A locked PIN is reported even if the given PIN is right. Wrong attempts are not counted, so
    // the lock comes only from the scenario.
    if (s.pinLocked) {
        return CKR_PIN_LOCKED;
    }
    if (std::string(reinterpret_cast<const char*>(pin), len) != s.pin) {
        return CKR_PIN_INCORRECT;
    }
    // Checked after the PIN, so a wrong PIN gives CKR_PIN_INCORRECT even when already logged in.
    if (s.loggedIn) {
        return CKR_USER_ALREADY_LOGGED_IN;
    }
    s.loggedIn = true;
    return CKR_OK;
}

CK_RV fLogout(CK_SESSION_HANDLE h)
{
    State& s = st();
    const CK_RV rv = enterSession("C_Logout", h);
    if (s.feeding || rv != CKR_OK) {
        return rv;
    }
    if (!s.loggedIn) {
        return CKR_USER_NOT_LOGGED_IN;
    }
    s.loggedIn = false;
    return CKR_OK;
}

CK_RV fSetPIN(CK_SESSION_HANDLE h, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLen, CK_UTF8CHAR_PTR newPin,
              CK_ULONG newLen)
{
    State& s = st();
    const CK_RV rv = enterSession("C_SetPIN", h);
    if (s.feeding || rv != CKR_OK) {
        return rv;
    }
    // enterSession() has proved that h is in the map, so operator[] cannot add a new session here.
    // The other writing calls rely on the same order.
    if (!s.sessions[h]) {
        return CKR_SESSION_READ_ONLY;
    }
    if (std::string(reinterpret_cast<const char*>(oldPin), oldLen) != s.pin) {
        return CKR_PIN_INCORRECT;
    }
    s.pin.assign(reinterpret_cast<const char*>(newPin), newLen);
    return CKR_OK;
}

CK_RV fFindObjectsInit(CK_SESSION_HANDLE h, CK_ATTRIBUTE_PTR tmpl, CK_ULONG n)
{
    State& s = st();
    const CK_RV rv = enterSession("C_FindObjectsInit", h);
    if (s.feeding || rv != CKR_OK) {
        return rv;
    }
    // A search left open by a missing C_FindObjectsFinal makes the next one fail here, whichever
    // session asks.
    if (s.finding) {
        return CKR_OPERATION_ACTIVE;
    }
    s.matches.clear();
    for (const auto& [handle, o] : s.objects) {
        if (!visible(o)) {
            continue;
        }
        // All attributes must agree, so an empty template matches all visible objects, while an
        // attribute type not handled below matches none.
        bool match = true;
        for (CK_ULONG i = 0; i < n; ++i) {
            const CK_ATTRIBUTE& a = tmpl[i];
            if (a.type == CKA_CLASS) {
                // The length is compared first, so the value is read only when it has the size of
                // the type.
                match = match && a.ulValueLen == sizeof(CK_OBJECT_CLASS) &&
                        *static_cast<const CK_OBJECT_CLASS*>(a.pValue) == CKO_DATA;
            } else if (a.type == CKA_TOKEN) {
                match = match && a.ulValueLen == 1 && *static_cast<const CK_BBOOL*>(a.pValue) == CK_TRUE;
            } else if (a.type == CKA_LABEL) {
                match = match && attrText(a) == o.label;
            } else if (a.type == CKA_APPLICATION) {
                match = match && attrText(a) == o.app;
            } else {
                match = false;
            }
        }
        if (match) {
            s.matches.push_back(handle);
        }
    }
    s.finding = true;
    return CKR_OK;
}

CK_RV fFindObjects(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE_PTR out, CK_ULONG max, CK_ULONG_PTR found)
{
    State& s = st();
    const CK_RV rv = enterSession("C_FindObjects", h);
    if (s.feeding) {
        // The count, 0 to 3, may exceed max and is reported as it is, though no more than max
        // handles are written.
        const CK_ULONG n = take8() & 3;
        for (CK_ULONG i = 0; i < n && i < max; ++i) {
            out[i] = take8();
        }
        *found = n;
        return rv;
    }
    if (rv != CKR_OK) {
        return rv;
    }
    if (!s.finding) {
        return CKR_OPERATION_NOT_INITIALIZED;
    }
    CK_ULONG n = 0;
    // Hands out matches from the front in ascending handle order. With three matches and max 2,
    // successive calls find 2, 1 and 0, and the 0 tells the caller to stop.
    while (n < max && !s.matches.empty()) {
        out[n++] = s.matches.front();
        s.matches.erase(s.matches.begin());
    }
    *found = n;
    return CKR_OK;
}

CK_RV fFindObjectsFinal(CK_SESSION_HANDLE h)
{
    State& s = st();
    const CK_RV rv = enterSession("C_FindObjectsFinal", h);
    if (s.feeding || rv != CKR_OK) {
        return rv;
    }
    if (!s.finding) {
        return CKR_OPERATION_NOT_INITIALIZED;
    }
    s.finding = false;
    return CKR_OK;
}

CK_RV fGetAttributeValue(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE obj, CK_ATTRIBUTE_PTR attrs, CK_ULONG n)
{
    State& s = st();
    const CK_RV rv = enterSession("C_GetAttributeValue", h);
    if (s.feeding) {
        if (rv != CKR_OK) {
            return rv;
        }
        for (CK_ULONG i = 0; i < n; ++i) {
            const std::uint8_t kind = take8();
            // The kind byte FF makes the length unavailable; otherwise four more bytes give a
            // length from 0 to 69999.
            CK_ULONG len = kind == 0xFF ? CK_UNAVAILABLE_INFORMATION : take32() % 70000;
            if (attrs[i].pValue != nullptr && len != CK_UNAVAILABLE_INFORMATION) {
                // Writes no more than the caller's room, but may report another length.
                fillBytes(attrs[i].pValue, len < attrs[i].ulValueLen ? len : attrs[i].ulValueLen);
            }
            attrs[i].ulValueLen = len;
        }
        return CKR_OK;
    }
    if (rv != CKR_OK) {
        return rv;
    }
    const auto it = s.objects.find(obj);
    if (it == s.objects.end() || !visible(it->second)) {
        return CKR_OBJECT_HANDLE_INVALID;
    }
    Object& o = it->second;
    CK_RV result = CKR_OK;
    // A bad attribute does not stop the loop: the remaining ones are still answered, and the last
    // error becomes the result.
    for (CK_ULONG i = 0; i < n; ++i) {
        CK_ATTRIBUTE& a = attrs[i];
        std::vector<std::uint8_t> v;
        if (a.type == CKA_VALUE) {
            v = o.value;
            // Only the length is marked unavailable; the result stays CKR_OK, so the caller has to
            // check the length itself.
            if (s.unavailable) {
                a.ulValueLen = CK_UNAVAILABLE_INFORMATION;
                continue;
            }
        } else if (a.type == CKA_PRIVATE) {
            v.push_back(o.priv ? CK_TRUE : CK_FALSE);
        } else if (a.type == CKA_LABEL) {
            v.assign(o.label.begin(), o.label.end());
        } else {
            a.ulValueLen = CK_UNAVAILABLE_INFORMATION;
            result = CKR_ATTRIBUTE_TYPE_INVALID;
            continue;
        }
        if (a.pValue == nullptr) {
            a.ulValueLen = v.size();
            // The old size has already been reported when the value grows. A value of 10 bytes
            // reports 10 and then has 11, so a read into 10 bytes ends in CKR_BUFFER_TOO_SMALL.
            if (a.type == CKA_VALUE && s.grow) {
                o.value.push_back(0xEE);
            }
        } else if (a.ulValueLen < v.size()) {
            a.ulValueLen = CK_UNAVAILABLE_INFORMATION;
            result = CKR_BUFFER_TOO_SMALL;
        } else {
            std::memcpy(a.pValue, v.data(), v.size());
            // Under the lie quirk 10 bytes are copied and 11 reported; the extra byte is never
            // written to the buffer.
            a.ulValueLen = v.size() + (a.type == CKA_VALUE && s.lie ? 1 : 0);
        }
    }
    return result;
}

// Fills o attribute by attribute and may leave it half changed when it returns false, so callers
// pass an object that is not yet stored. Attributes not given keep what o already had.
bool readAttrs(CK_ATTRIBUTE_PTR attrs, CK_ULONG n, Object& o)
{
    for (CK_ULONG i = 0; i < n; ++i) {
        const CK_ATTRIBUTE& a = attrs[i];
        if (a.type == CKA_LABEL) {
            o.label = attrText(a);
        } else if (a.type == CKA_APPLICATION) {
            o.app = attrText(a);
        } else if (a.type == CKA_PRIVATE) {
            o.priv = a.ulValueLen == 1 && *static_cast<const CK_BBOOL*>(a.pValue) != CK_FALSE;
        } else if (a.type == CKA_VALUE) {
            const auto* p = static_cast<const std::uint8_t*>(a.pValue);
            o.value.assign(p, p + a.ulValueLen);
        } else if (a.type == CKA_CLASS) {
            if (a.ulValueLen != sizeof(CK_OBJECT_CLASS) ||
                *static_cast<const CK_OBJECT_CLASS*>(a.pValue) != CKO_DATA) {
                return false;
            }
        } else if (a.type != CKA_TOKEN) {
            return false;
        }
    }
    return true;
}

CK_RV fSetAttributeValue(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE obj, CK_ATTRIBUTE_PTR attrs, CK_ULONG n)
{
    State& s = st();
    const CK_RV rv = enterSession("C_SetAttributeValue", h);
    if (s.feeding || rv != CKR_OK) {
        return rv;
    }
    if (!s.sessions[h]) {
        return CKR_SESSION_READ_ONLY;
    }
    const auto it = s.objects.find(obj);
    if (it == s.objects.end() || !visible(it->second)) {
        return CKR_OBJECT_HANDLE_INVALID;
    }
    // Changes go to a copy that is stored only if all attributes are accepted, so a refused call
    // leaves the object as it was.
    Object copy = it->second;
    if (!readAttrs(attrs, n, copy)) {
        return CKR_ATTRIBUTE_TYPE_INVALID;
    }
    it->second = copy;
    return CKR_OK;
}

CK_RV fCreateObject(CK_SESSION_HANDLE h, CK_ATTRIBUTE_PTR attrs, CK_ULONG n, CK_OBJECT_HANDLE_PTR obj)
{
    State& s = st();
    const CK_RV rv = enterSession("C_CreateObject", h);
    if (s.feeding) {
        *obj = 9;
        return rv;
    }
    if (rv != CKR_OK) {
        return rv;
    }
    if (!s.sessions[h]) {
        return CKR_SESSION_READ_ONLY;
    }
    Object o;
    if (!readAttrs(attrs, n, o)) {
        return CKR_ATTRIBUTE_TYPE_INVALID;
    }
    // Without this check a caller could create an object that visible() would then hide from it.
    if (o.priv && !s.loggedIn) {
        return CKR_USER_NOT_LOGGED_IN;
    }
    *obj = s.nextObject++;
    s.objects[*obj] = o;
    return CKR_OK;
}

CK_RV fDestroyObject(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE obj)
{
    State& s = st();
    const CK_RV rv = enterSession("C_DestroyObject", h);
    if (s.feeding || rv != CKR_OK) {
        return rv;
    }
    if (!s.sessions[h]) {
        return CKR_SESSION_READ_ONLY;
    }
    const auto it = s.objects.find(obj);
    if (it == s.objects.end() || !visible(it->second)) {
        return CKR_OBJECT_HANDLE_INVALID;
    }
    // Handles already collected in matches are not removed, so a running search can still return
    // this one; using it then gives CKR_OBJECT_HANDLE_INVALID.
    s.objects.erase(it);
    return CKR_OK;
}

// Declared ahead because functionList() stores its address while its body calls functionList().
CK_RV fGetFunctionList(CK_FUNCTION_LIST_PTR_PTR list);

CK_FUNCTION_LIST& functionList()
{
    // Built once on first use and static, so the pointer given to the library stays valid while
    // the module is loaded.
    static CK_FUNCTION_LIST f = [] {
        CK_FUNCTION_LIST l;
        std::memset(&l, 0, sizeof l);
        l.version.major = 2;
        l.version.minor = 40;
        l.C_Initialize = fInitialize;
        l.C_Finalize = fFinalize;
        l.C_GetFunctionList = fGetFunctionList;
        l.C_GetSlotList = fGetSlotList;
        l.C_GetSlotInfo = fGetSlotInfo;
        l.C_GetTokenInfo = fGetTokenInfo;
        l.C_OpenSession = fOpenSession;
        l.C_CloseSession = fCloseSession;
        l.C_Login = fLogin;
        l.C_Logout = fLogout;
        l.C_SetPIN = fSetPIN;
        l.C_FindObjectsInit = fFindObjectsInit;
        l.C_FindObjects = fFindObjects;
        l.C_FindObjectsFinal = fFindObjectsFinal;
        l.C_GetAttributeValue = fGetAttributeValue;
        l.C_SetAttributeValue = fSetAttributeValue;
        l.C_CreateObject = fCreateObject;
        l.C_DestroyObject = fDestroyObject;
        return l;
    }();
    return f;
}

// Does not pass through enter(), so it is not logged, cannot be made to fail by a scenario and
// takes no byte from the stream.
CK_RV fGetFunctionList(CK_FUNCTION_LIST_PTR_PTR list)
{
    if (list == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    *list = &functionList();
    return CKR_OK;
}

} // namespace

FAKE_EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list)
{
    return fGetFunctionList(list);
}

// Reads one command per line, such as: slot id=3 label="My token". Returns 0, or -1 at the first
// unknown word; lines before it stay in effect. A null scenario gives an empty state with no
// slots.
FAKE_EXPORT int fakep11_configure(const char* scenario)
{
    State& s = st();
    s = State();
    std::istringstream all(scenario != nullptr ? scenario : "");
    std::string line;
    while (std::getline(all, line)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word.empty() || word[0] == '#') {
            continue;
        }
        // The stream stands just behind the first word, so fields() sees only the pairs.
        const auto f = fields(in);
        if (word == "init") {
            s.initRv = num(f, "rv", 0);
        } else if (word == "slot") {
            Slot sl;
            sl.id = num(f, "id", 0);
            sl.desc = text(f, "desc", "Fake reader");
            // token=0 describes a reader without a token in it.
            sl.present = num(f, "token", 1) != 0;
            sl.slotInfoRv = num(f, "slotinfo", 0);
            sl.tokenInfoRv = num(f, "tokeninfo", 0);
            sl.label = text(f, "label", "Fake token");
            sl.manufacturer = text(f, "manufacturer", "kvo tests");
            sl.model = text(f, "model", "fake");
            sl.serial = text(f, "serial", "0001");
            // Fields missing from the line keep the defaults of Slot, which is why sl itself
            // supplies the fallback.
            sl.flags = num(f, "flags", sl.flags);
            sl.freePriv = num(f, "freepriv", sl.freePriv);
            sl.freePub = num(f, "freepub", sl.freePub);
            sl.minPin = num(f, "minpin", sl.minPin);
            sl.maxPin = num(f, "maxpin", sl.maxPin);
            s.slots.push_back(sl);
        } else if (word == "pin") {
            s.pin = text(f, "value", "1234");
            s.pinLocked = num(f, "locked", 0) != 0;
        } else if (word == "object") {
            Object o;
            o.label = text(f, "label", "key_container");
            o.app = text(f, "app", "kvx509");
            o.priv = num(f, "private", 0) != 0;
            o.value = bytesOf(text(f, "value"));
            s.objects[s.nextObject++] = o;
        } else if (word == "fail") {
            Failure fl;
            fl.rv = num(f, "rv", CKR_GENERAL_ERROR);
            // The default passes through the unsigned type and comes back as -1, meaning that the
            // call fails every time.
            fl.times = static_cast<int>(num(f, "times", static_cast<CK_ULONG>(-1)));
            // The key must be the full name that the call gives to enter(), such as C_Login. A
            // second line for the same call replaces the first.
            s.failures[text(f, "call")] = fl;
        } else if (word == "quirk") {
            const std::string q = text(f, "name");
            // Quirks add up over several lines, and an unknown name is ignored without an error.
            s.grow = s.grow || q == "grow";
            s.lie = s.lie || q == "lie";
            s.unavailable = s.unavailable || q == "unavailable";
        } else {
            return -1;
        }
    }
    return 0;
}

FAKE_EXPORT void fakep11_feed(const unsigned char* data, size_t size)
{
    State& s = st();
    s = State();
    s.feeding = true;
    // The bytes are copied, so the caller may release its buffer after this call.
    s.feed.assign(data, data + size);
}

FAKE_EXPORT const char* fakep11_log()
{
    // The pointer can become invalid when a further call is logged or the state is reset, so copy
    // the text to keep it.
    return st().log.c_str();
}

// Lists private objects regardless of login, one per line, for example: 100 key_container/kvx509
// public 0aff. The text lies in a static buffer that the next call overwrites.
FAKE_EXPORT const char* fakep11_objects()
{
    static std::string out;
    out.clear();
    static const char hex[] = "0123456789abcdef";
    for (const auto& [handle, o] : st().objects) {
        out += std::to_string(handle) + " " + o.label + "/" + o.app + (o.priv ? " private " : " public ");
        for (std::uint8_t b : o.value) {
            out += hex[b >> 4];
            out += hex[b & 15];
        }
        out += '\n';
    }
    return out.c_str();
}

FAKE_EXPORT int fakep11_initialised()
{
    return st().initialised ? 1 : 0;
}
