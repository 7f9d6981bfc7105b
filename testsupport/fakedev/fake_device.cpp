// A scripted key-storage device plug-in for the device host's tests: every operation of the device
// class on data objects kept in memory, PIN checks against the state's PIN, and two media to list.
#include <testsupport/fake_device.h>

#include <pkiapi/TKvoBaseDevStorage.h>
#include <pkiapi/kvo_status.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

// Keeps one shared script and one shared object store for all device instances, so PIN, counters
// and stored objects outlive a single device and are seen by the next one made. The exported
// functions create and destroy devices; open() stores an accepted PIN in the device's buffer, and
// writing, deleting and changing the PIN are refused unless logined() holds. Call fakedev_state()
// before scripting a test, because it resets both globals and returns the pointer for setting and
// reading the script.
FakeDevState g_state;
std::map<unsigned short, std::vector<unsigned char>> g_objects;

class FakeDevice final : public TKvoBaseDevStorage
{
public:
    explicit FakeDevice(const char* name) : TKvoBaseDevStorage(name, kvoMediaUnknown)
    {
        // Taken once at construction, so a symbol scripted later affects only devices created
        // after that.
        devChar_ = g_state.symbol;
    }

    KvoStatus checkPinInt(const char* pin) override
    {
        // Counted before the comparison, so null and wrong PINs add to the counter too.
        ++g_state.pinChecks;
        return pin != nullptr && std::strcmp(pin, g_state.correctPin) == 0 ? 0 : KVO_E_BAD_PIN;
    }

    KvoStatus enumDevices(EnumCallback callback, void* user) override
    {
        static const char* const names[] = {"tok0", "tok1", "tok2"};
        static const TKvoQFSMediatype types[] = {kvoMediaArmorino, kvoMediaEToken, kvoMediaPkcs11};
        for (int i = 0; i < g_state.mediaCount && i < 3; ++i) {
            // The type is set before the callback runs because the callback receives this same
            // object. With mediaCount 2 it sees tok0 as kvoMediaArmorino, then tok1 as
            // kvoMediaEToken. A failing callback ends the listing, but the result is still 0.
            setMediaType(types[i]);
            if (KVO_FAILED(callback(this, names[i], user))) {
                break;
            }
        }
        return 0;
    }

    KvoStatus open(char* pin) override
    {
        // Wipes the PIN of an earlier open first, so a failed reopen cannot stay logged in with
        // it. This also adds one to closes for each open.
        close();
        ++g_state.opens;
        if (g_state.openStatus != 0) {
            return g_state.openStatus;
        }
        setMediaType(kvoMediaArmorino);
        descriptor_.setMediaSerial("00ab12cd");
        descriptor_.setLabel("fake label");
        // A null PIN opens the medium without a login: objects can be read, but not written or
        // deleted.
        if (pin == nullptr) {
            return 0;
        }
        const KvoStatus status = checkPin(pin);
        if (status == 0) {
            std::strncpy(pinBuff(), pin, kKvoPinBufferSize - 1);
        }
        return status;
    }

    TCString getMediaIDStr() override
    {
        return g_state.mediaId[0] != '\0' ? TCString(g_state.mediaId) : TKvoBaseDevStorage::getMediaIDStr();
    }

    void close() override
    {
        if (logined()) {
            std::memset(pinBuff(), 0, kKvoPinBufferSize);
        }
        ++g_state.closes;
    }

    KvoStatus getObjectSize(unsigned short& size, unsigned short objectNumber) override
    {
        const auto it = g_objects.find(objectNumber);
        if (it == g_objects.end()) {
            return KVO_E_KEY_MISSING;
        }
        size = static_cast<unsigned short>(it->second.size());
        return 0;
    }

    KvoStatus readObject(void* buffer, unsigned short size, unsigned short objectNumber) override
    {
        const auto it = g_objects.find(objectNumber);
        if (it == g_objects.end()) {
            return KVO_E_KEY_MISSING;
        }
        // Too small a buffer gets nothing, not a part; a larger one is accepted and its tail stays
        // untouched.
        if (size < it->second.size()) {
            return KVO_E_BUFFER_TOO_SMALL;
        }
        std::memcpy(buffer, it->second.data(), it->second.size());
        return 0;
    }

    KvoStatus writeObject(const void* buffer, unsigned short size, unsigned short objectNumber) override
    {
        if (!logined()) {
            return KVO_E_BAD_PIN;
        }
        // Only logged-in writes use up a scripted failure. With failWrites at 2, two such writes
        // fail and the third is stored.
        if (g_state.failWrites > 0) {
            --g_state.failWrites;
            return KVO_E_SAVE_OBJECT;
        }
        const auto* p = static_cast<const unsigned char*>(buffer);
        g_objects[objectNumber].assign(p, p + size);
        return 0;
    }

    bool existsObject(unsigned short objectNumber) override { return g_objects.count(objectNumber) != 0; }

    KvoStatus deleteObject(unsigned short objectNumber) override
    {
        if (!logined()) {
            return KVO_E_BAD_PIN;
        }
        return g_objects.erase(objectNumber) != 0 ? 0 : KVO_E_KEY_MISSING;
    }

    KvoStatus changePin(const char* newPin) override
    {
        // The length must leave room for the terminator that strcpy adds below.
        if (!logined() || newPin == nullptr || std::strlen(newPin) >= sizeof g_state.correctPin) {
            return KVO_E_BAD_PIN;
        }
        std::strcpy(g_state.correctPin, newPin);
        return 0;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) TKvoBaseDevStorage* _createDevice(const char* mediaName)
{
    ++g_state.created;
    std::strncpy(g_state.lastCreateName, mediaName != nullptr ? mediaName : "(null)",
                 sizeof g_state.lastCreateName - 1);
    return new FakeDevice(mediaName);
}

extern "C" __attribute__((visibility("default"))) void _destroyDevice(TKvoBaseDevStorage* device)
{
    if (device != nullptr) {
        ++g_state.destroyed;
    }
    delete device;
}

extern "C" __attribute__((visibility("default"))) unsigned _getOptions()
{
    return g_state.options;
}

extern "C" __attribute__((visibility("default"))) FakeDevState* fakedev_state()
{
    g_objects.clear();
    // Assigned in place, so pointers from earlier calls stay valid and see the fresh values.
    g_state = FakeDevState();
    return &g_state;
}
