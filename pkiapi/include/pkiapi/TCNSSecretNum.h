// A copy of a private DSTU 4145 number that wipes itself when it goes.
#pragma once

#include <algbridge/algbridge.h>
#include <pkiapi/export.h>

/// Holds a number record by value and wipes it on destruction, so a private key handed out by
/// value never outlives its holder in the clear.
class PKIAPI_API TCNSSecretNum
{
public:
    explicit TCNSSecretNum(const __Kvo_CDSTUBigNum& value);
    TCNSSecretNum(const TCNSSecretNum& other);
    TCNSSecretNum& operator=(const TCNSSecretNum& other);
    ~TCNSSecretNum();

    const __Kvo_CDSTUBigNum& get() const { return value_; }
    const __Kvo_CDSTUBigNum* operator->() const { return &value_; }
    operator const __Kvo_CDSTUBigNum&() const { return value_; }

private:
    __Kvo_CDSTUBigNum value_;
};
