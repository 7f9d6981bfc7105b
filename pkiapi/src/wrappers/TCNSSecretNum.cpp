// A self-wiping copy of a private DSTU 4145 number.
#include <pkiapi/TCNSSecretNum.h>

#include <cstring>

#include <platform/secure_zero.h>

// Holds a private number as a raw byte copy of its fixed-size record. Each construction or
// assignment makes an independent copy, and each object's destructor zeroes its own copy through
// secureZero.
TCNSSecretNum::TCNSSecretNum(const __Kvo_CDSTUBigNum& value)
{
    std::memcpy(&value_, &value, sizeof value_);
}

TCNSSecretNum::TCNSSecretNum(const TCNSSecretNum& other)
{
    std::memcpy(&value_, &other.value_, sizeof value_);
}

TCNSSecretNum& TCNSSecretNum::operator=(const TCNSSecretNum& other)
{
    if (this != &other) {
        std::memcpy(&value_, &other.value_, sizeof value_);
    }
    return *this;
}

TCNSSecretNum::~TCNSSecretNum()
{
    kvo::platform::secureZero(&value_, sizeof value_);
}
