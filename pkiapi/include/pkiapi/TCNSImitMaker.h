// GOST 28147 MAC wrapper: one MAC context of the forwarding library and the collected data.
#pragma once

#include <cstdint>
#include <vector>

#include <algbridge/algbridge.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>

/// Collects data and gives its GOST 28147 MAC (data padded with zeros to whole blocks). One object
/// serves one MAC: construct, update any number of times, get once. The collected data is wiped
/// when the object goes. The start value given at initialisation has no effect: the MAC always
/// starts from 0, as stored files made by the system rely on.
class PKIAPI_API TCNSImitMaker
{
public:
    TCNSImitMaker();
    /// in key: 32 bytes (null: the built-in default key); in sblock: 128 bytes (null: the
    /// provider's default); start: ignored.
    TCNSImitMaker(const void* key, const void* sblock, const void* start);
    ~TCNSImitMaker();
    TCNSImitMaker(const TCNSImitMaker&) = delete;
    TCNSImitMaker& operator=(const TCNSImitMaker&) = delete;

    KvoStatus initCtx(const void* key, const void* sblock, const void* start);
    /// Presets the MAC value (8 bytes) when a value and a context are given.
    void set(const void* value8);
    KvoStatus update(const void* data, unsigned length);
    /// MACs everything collected and finishes into out8 (8 bytes).
    KvoStatus get(void* out8);
    KvoStatus begin();
    void clear();
    void destroy();
    KvoStatus duplicate(TCNSImitMaker& target);
    CSPHandle context() const { return ctx_; }

private:
    CSPHandle ctx_;
    std::vector<uint8_t> data_;
};
