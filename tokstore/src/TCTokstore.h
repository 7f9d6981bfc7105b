// The token device: one key container on a PKCS#11 token, reached through the token-access
// library's C interface, as a key-storage device of the client library's device host.
#pragma once

#include <baselib/status_codes.h>
#include <medkit/medkit.h>
#include <pkiapi/TKvoBaseDevStorage.h>

#include <cstdint>

/// A token as a key-storage device. Made unconnected; open connects (finding the token by its
/// name among the token families when the media type is 0), opens a read-write session and, with
/// a PIN, logs in. Every failure of the token-access library comes back through mapScmStatus.
/// Used by one thread at a time.
class TCTokstore final : public TKvoBaseDevStorage
{
public:
    explicit TCTokstore(TKvoQFSMediatype type);
    TCTokstore(const char* name, TKvoQFSMediatype type);

    /// 0 when pin equals the cached PIN (constant time in both); else KVO_E_BAD_PIN.
    KvoStatus checkPinInt(const char* pin) override;
    /// Calls callback for every token of every family, in the enumeration order.
    KvoStatus enumDevices(EnumCallback callback, void* user) override;
    ~TCTokstore() override;
    KvoStatus open(char* pin) override;
    void close() override;
    /// Logs in with pin (at most 32 characters) and caches it.
    KvoStatus checkPin(char* pin) override;
    KvoStatus getObjectSize(unsigned short& size, unsigned short objectNumber) override;
    KvoStatus readObject(void* buffer, unsigned short size, unsigned short objectNumber) override;
    KvoStatus writeObject(const void* buffer, unsigned short size, unsigned short objectNumber) override;
    bool existsObject(unsigned short objectNumber) override;
    /// Overwrites the container with as many zero bytes as it holds; the object stays.
    KvoStatus deleteObject(unsigned short objectNumber) override;
    KvoStatus changePin(const char* newPin) override;
    KvoStatus setMediaType(TKvoQFSMediatype type) override;
    unsigned getOptions() override;
    /// The family of the first token, in enumeration order, named name ignoring case; 0 when none.
    TKvoQFSMediatype getDeviceType(const char* name) override;
    /// Always false: a token PIN is never the default password.
    bool isDefPass(const char* pin) override;

    /// Longest PIN the device takes; longer ones are refused, never cut.
    static constexpr std::size_t kMaxPinLength = kKvoPinBufferSize - 1;
    /// Room of the token lists.
    static constexpr std::uint32_t kListRoom = 20;

private:
    KvoStatus connect();
    void disconnect();
    KvoStatus detect();
    /// The token entry of the device's name in the context's list (a token-access status).
    std::uint32_t findOwnEntry(ScmSlotId& entry);
    /// Lists the tokens of the current family to callback; the last answer, or a failure.
    std::uint32_t listTokens(EnumCallback callback, void* user);
    void wipePin();

    medkit_ctx ctx_ = nullptr;
};

/// Bit that moves the token-access library's facilities to the plug-in's ("SCA-SCM", "SCA-P11").
constexpr std::uint32_t kScaFacilityBit = 0x10000000u;
constexpr std::uint32_t kScaFacilityScm = MEDKIT_FACILITY_SCM | kScaFacilityBit;
constexpr std::uint32_t kScaFacilityP11 = MEDKIT_FACILITY_PKCS11 | kScaFacilityBit;

/// A token-access status as the device host sees it: failures (but -1) gain kScaFacilityBit.
constexpr std::uint32_t mapScmStatus(std::uint32_t status)
{
    return !bxl::isFailure(status) || status == 0xFFFFFFFFu ? status : status | kScaFacilityBit;
}

/// The plug-in's own answers.
constexpr std::uint32_t kScaMediaNotFound = mapScmStatus(MEDKIT_E_MEDIA_NOT_FOUND);
constexpr std::uint32_t kScaMediaType = mapScmStatus(MEDKIT_E_MEDIA_TYPE);
constexpr std::uint32_t kScaBadParameter = mapScmStatus(MEDKIT_E_BAD_PARAMETER);
/// A container too large for the device host's 16-bit sizes.
constexpr std::uint32_t kScaTooLarge = mapScmStatus(MEDKIT_E_P11_BUFFER);
