// The token device: connection by family or by detection, the session and login, the one
// container object, PIN change and the enumeration of every family's tokens.
#include "TCTokstore.h"

#include <baselib/TCString.h>
#include <baselib/journal.h>
#include <baselib/status_codes.h>
#include <platform/secure_zero.h>

#include <cstring>

namespace {

// Families tried when a token is looked for by name, and when every token is listed.
constexpr TKvoQFSMediatype kDetectOrder[] = {kvoMediaArmorino,       kvoMediaAvestKey, kvoMediaEToken,
                                             kvoMediaSecureTokenP11, kvoMediaSafeSign, kvoMediaGemalto,
                                             kvoMediaAthena,         kvoMediaUaToken};
// The order differs from detection's, so a name present in several families can open as one family
// and be reported by getDeviceType as another. The last family also matters: its outcome becomes
// the answer of enumDevices.
constexpr TKvoQFSMediatype kEnumOrder[] = {kvoMediaSecureTokenP11, kvoMediaEToken,   kvoMediaSafeSign,
                                           kvoMediaUaToken,        kvoMediaArmorino, kvoMediaAvestKey,
                                           kvoMediaGemalto,        kvoMediaAthena};

// Largest container the device host's 16-bit sizes can carry; deleteObject writes up to this many
// zeros from one block that is never on the heap.
constexpr std::size_t kMaxObjectSize = 0xFFFF;
const unsigned char kZeros[kMaxObjectSize] = {};

// A callback's -1 after the cast to unsigned; mapScmStatus passes it on unchanged.
constexpr std::uint32_t kEnumStop = 0xFFFFFFFFu;

// Relies on the enum values from kvoMediaSafeSign to kvoMediaAthena being contiguous. Types 2 and
// 10 fall outside and are refused by connect.
bool isFixedFamily(TKvoQFSMediatype type)
{
    return type == kvoMediaEToken || (type >= kvoMediaSafeSign && type <= kvoMediaAthena);
}

bool sameName(const char* a, const char* b)
{
    return TCString(a).compareIC(b) == 0;
}

// The length of pin when it is at most max characters; max + 1 otherwise, without reading past
// that.
std::size_t boundedLength(const char* pin, std::size_t max)
{
    std::size_t n = 0;
    while (n <= max && pin[n] != '\0') {
        ++n;
    }
    return n;
}

// Whether two PINs of at most kMaxPinLength characters are equal, looking at every byte of both
// fixed-size copies so the time does not tell how much of a PIN was right.
bool samePin(const char* cached, const char* given)
{
    // Zero filling makes PINs of different lengths differ inside the compared range: "12" and
    // "123" part at index 2, where 0 meets '3'.
    char a[kKvoPinBufferSize] = {};
    char b[kKvoPinBufferSize] = {};
    std::memcpy(a, cached, boundedLength(cached, TCTokstore::kMaxPinLength));
    std::memcpy(b, given, boundedLength(given, TCTokstore::kMaxPinLength));
    unsigned char diff = 0;
    for (std::size_t i = 0; i < sizeof a; ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    kvo::platform::secureZero(a, sizeof a);
    kvo::platform::secureZero(b, sizeof b);
    return diff == 0;
}

// The device's media name in a zeroed token entry, cut to the entry's room.
void nameEntry(ScmSlotId& entry, const char* name)
{
    std::memset(&entry, 0, sizeof entry);
    std::strncpy(entry.name, name, sizeof entry.name - 1);
}

} // namespace

TCTokstore::TCTokstore(TKvoQFSMediatype type) : TKvoBaseDevStorage(type)
{
    devChar_ = '#';
}

TCTokstore::TCTokstore(const char* name, TKvoQFSMediatype type) : TKvoBaseDevStorage(name, type)
{
    devChar_ = '#';
}

TCTokstore::~TCTokstore()
{
    // disconnect returns early when there is no context, so the PIN buffer is wiped separately
    // afterwards.
    disconnect();
    wipePin();
}

void TCTokstore::wipePin()
{
    kvo::platform::secureZero(pinBuff(), kKvoPinBufferSize);
}

KvoStatus TCTokstore::checkPinInt(const char* pin)
{
    // Nothing cached means not logged in: no PIN, the empty one included, matches that.
    if (pin == nullptr || !logined() || boundedLength(pin, kMaxPinLength) > kMaxPinLength) {
        return KVO_E_BAD_PIN;
    }
    return samePin(pinBuff(), pin) ? 0 : KVO_E_BAD_PIN;
}

// Does nothing when a context exists. ctx_ is set on success alone, so a failed attempt leaves the
// device unconnected and a later call can try again.
KvoStatus TCTokstore::connect()
{
    if (ctx_ != nullptr) {
        return 0;
    }
    const TKvoQFSMediatype type = mediaType();
    if (type == kvoMediaUnknown) {
        return detect();
    }
    if (!isFixedFamily(type)) {
        return kScaMediaType;
    }
    medkit_ctx ctx = nullptr;
    const std::uint32_t status = medkit_create_ctx(&ctx, type);
    if (status != 0) {
        return mapScmStatus(status);
    }
    ctx_ = ctx;
    return 0;
}

KvoStatus TCTokstore::detect()
{
    ScmSlotId wanted;
    nameEntry(wanted, name());
    // A family whose context cannot be made or whose list fails is passed over, not reported. Each
    // context made here is either kept in ctx_ or destroyed before the next family is tried.
    for (const TKvoQFSMediatype type : kDetectOrder) {
        medkit_ctx ctx = nullptr;
        if (medkit_create_ctx(&ctx, type) != 0) {
            continue;
        }
        ScmSlotId list[kListRoom];
        // count carries the room of the list in and the number of listed tokens out.
        std::uint32_t count = kListRoom;
        const ScmSlotId* found = nullptr;
        if (medkit_get_media_list(ctx, list, &count) == 0) {
            for (std::uint32_t i = 0; i < count && found == nullptr; ++i) {
                if (wanted.name[0] == '\0' || sameName(list[i].name, wanted.name)) {
                    found = &list[i];
                }
            }
        }
        if (found == nullptr) {
            medkit_destroy_ctx(ctx);
            continue;
        }
        ctx_ = ctx;
        // The device takes the token's own spelling, so "sHaReD" becomes "Shared", and an empty
        // name becomes that of the token found. With the family recorded too, a later connect
        // skips detection.
        setName(found->name);
        descriptor_.mediaType = type;
        return 0;
    }
    BX_HLogFmtText(static_cast<int>(kScaMediaNotFound),
                   "Носитель \"%s\" не найден в списке подключенных устройств!", wanted.name);
    return kScaMediaNotFound;
}

void TCTokstore::disconnect()
{
    if (ctx_ == nullptr) {
        return;
    }
    // Must come before the context is destroyed, since logout and session closing still use it.
    close();
    medkit_destroy_ctx(ctx_);
    ctx_ = nullptr;
}

std::uint32_t TCTokstore::findOwnEntry(ScmSlotId& entry)
{
    if (ctx_ == nullptr) {
        return MEDKIT_E_BAD_CONTEXT;
    }
    ScmSlotId list[kListRoom];
    std::uint32_t count = kListRoom;
    // The list is read afresh, so a token removed since detection is noticed here. A failing list
    // call gives the same status as a missing name.
    if (medkit_get_media_list(ctx_, list, &count) != 0) {
        return MEDKIT_E_NO_CONTAINER;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (sameName(list[i].name, name())) {
            entry = list[i];
            return 0;
        }
    }
    return MEDKIT_E_NO_CONTAINER;
}

KvoStatus TCTokstore::open(char* pin)
{
    // Ends any earlier session and login but keeps the context, so reopening does not detect
    // again. It also zeroes the cached PIN, so pin must not point into that buffer.
    close();
    KvoStatus status = connect();
    if (status != 0) {
        return status;
    }
    ScmSlotId entry;
    std::uint32_t scm = findOwnEntry(entry);
    if (scm == 0) {
        scm = medkit_open_session(ctx_, &entry, 0);
    }
    ScmMediaInfo info{};
    info.cbSize = sizeof info;
    if (scm == 0) {
        scm = medkit_get_media_info(ctx_, &entry, &info);
    }
    if (scm != 0) {
        return mapScmStatus(scm);
    }
    descriptor_.setMediaSerial(info.serial);
    descriptor_.setLabel(info.manufacturer);
    // A null pin leaves the session open without a login. A refused PIN also leaves the session
    // open, with nothing cached.
    return pin != nullptr ? checkPin(pin) : 0;
}

void TCTokstore::close()
{
    if (ctx_ != nullptr) {
        medkit_logout(ctx_);
        medkit_close_session(ctx_);
    }
    // The cached PIN stands for a login; with the login gone it goes too.
    wipePin();
}

KvoStatus TCTokstore::checkPin(char* pin)
{
    // Checked before the login, so an overlong PIN does not reach the token. The strcpy below
    // depends on it: 32 characters and the terminator just fill the buffer.
    if (pin == nullptr || boundedLength(pin, kMaxPinLength) > kMaxPinLength) {
        return kScaBadParameter;
    }
    const std::uint32_t status = medkit_login(ctx_, pin);
    // pin may be the cached buffer itself, for a repeated login; wiping it before the copy would
    // then lose the PIN. With a caller's own buffer, a failed login drops the previously cached
    // PIN as well.
    if (pin != pinBuff()) {
        wipePin();
        if (status == 0) {
            std::strcpy(pinBuff(), pin);
        }
    } else if (status != 0) {
        wipePin();
    }
    return mapScmStatus(status);
}

KvoStatus TCTokstore::getObjectSize(unsigned short& size, unsigned short /*objectNumber*/)
{
    std::uint32_t length = 0;
    const std::uint32_t status = medkit_get_container_size(ctx_, &length);
    if (status != 0) {
        return mapScmStatus(status);
    }
    // A container the 16-bit size cannot carry is an error, never a shorter size.
    if (length > kMaxObjectSize) {
        // size is left untouched here. A cast would turn 70,000 bytes into 4,464.
        return kScaTooLarge;
    }
    size = static_cast<unsigned short>(length);
    return 0;
}

KvoStatus TCTokstore::readObject(void* buffer, unsigned short size, unsigned short /*objectNumber*/)
{
    if (buffer == nullptr) {
        return kScaBadParameter;
    }
    // Goes in as the buffer's room; the length that comes back is not handed to the caller.
    std::uint32_t length = size;
    return mapScmStatus(medkit_read_container(ctx_, buffer, &length));
}

KvoStatus TCTokstore::writeObject(const void* buffer, unsigned short size, unsigned short /*objectNumber*/)
{
    return mapScmStatus(medkit_write_container(ctx_, 1, buffer, size));
}

bool TCTokstore::existsObject(unsigned short /*objectNumber*/)
{
    std::uint32_t length = 0;
    // Any failure of the size query counts as absent, while a container too large for
    // getObjectSize still counts as existing.
    return medkit_get_container_size(ctx_, &length) == 0;
}

KvoStatus TCTokstore::deleteObject(unsigned short objectNumber)
{
    unsigned short size = 0;
    // Asking for the size first means a missing or oversized container is refused before anything
    // is written.
    const KvoStatus status = getObjectSize(size, objectNumber);
    if (status != 0) {
        return status;
    }
    return mapScmStatus(medkit_write_container(ctx_, 1, kZeros, size));
}

KvoStatus TCTokstore::changePin(const char* newPin)
{
    if (newPin == nullptr || boundedLength(newPin, kMaxPinLength) > kMaxPinLength) {
        return kScaBadParameter;
    }
    // The cached PIN serves as the old one, so a login must have come first. The cache changes
    // after the token accepts the new PIN; on refusal the old one stays usable.
    const std::uint32_t status = medkit_change_pin(ctx_, pinBuff(), newPin);
    if (status == 0) {
        wipePin();
        std::strcpy(pinBuff(), newPin);
    }
    return mapScmStatus(status);
}

KvoStatus TCTokstore::setMediaType(TKvoQFSMediatype type)
{
    if (type == mediaType()) {
        return 0;
    }
    // The new type stays recorded even if connecting then fails.
    descriptor_.mediaType = type;
    if (ctx_ == nullptr) {
        return 0;
    }
    // This drops the session and the cached PIN, and connect restores neither, so the caller has
    // to open the device again.
    disconnect();
    return connect();
}

unsigned TCTokstore::getOptions()
{
    return 1;
}

std::uint32_t TCTokstore::listTokens(EnumCallback callback, void* user)
{
    const KvoStatus status = connect();
    if (status != 0) {
        return status;
    }
    ScmSlotId list[kListRoom];
    std::uint32_t count = kListRoom;
    const std::uint32_t scm = medkit_get_media_list(ctx_, list, &count);
    if (scm != 0) {
        return scm;
    }
    std::uint32_t answer = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        answer = static_cast<std::uint32_t>(callback(this, list[i].name, user));
        // A failure other than -1 ends this family's list, but enumDevices goes on to the next
        // family.
        if (answer == kEnumStop || bxl::isFailure(answer)) {
            break;
        }
    }
    return answer;
}

KvoStatus TCTokstore::enumDevices(EnumCallback callback, void* user)
{
    if (callback == nullptr) {
        return kScaBadParameter;
    }
    // A separate device does the walk, so this one keeps its context, session and PIN. It starts
    // with the first family's type, so the first setMediaType returns 0 at once and listTokens
    // makes the connection.
    TCTokstore probe(kEnumOrder[0]);
    std::uint32_t result = 0;
    for (const TKvoQFSMediatype type : kEnumOrder) {
        result = probe.setMediaType(type);
        if (result == 0) {
            result = probe.listTokens(callback, user);
        }
        if (result == kEnumStop) {
            return kEnumStop;
        }
    }
    // Earlier families' failures have been overwritten by now. A failure from connect is already
    // mapped, and setting the same bit again changes nothing; a raw 0xC9000030 from the list
    // becomes 0xD9000030.
    return mapScmStatus(result);
}

TKvoQFSMediatype TCTokstore::getDeviceType(const char* name)
{
    struct Search
    {
        const char* name;
        TKvoQFSMediatype found;
    } search{name != nullptr ? name : "", kvoMediaUnknown};
    enumDevices(
        [](TKvoBaseDevStorage* device, const char* mediaName, void* user) -> int {
            auto* s = static_cast<Search*>(user);
            if (!sameName(mediaName, s->name)) {
                return 0;
            }
            // device is the probe doing the walk, so this is the family being listed, not the type
            // of the device that was asked. The -1 below then ends the search at the first match.
            s->found = device->mediaType();
            return -1;
        },
        &search);
    return search.found;
}

bool TCTokstore::isDefPass(const char* /*pin*/)
{
    return false;
}
