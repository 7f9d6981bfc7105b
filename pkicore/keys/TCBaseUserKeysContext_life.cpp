// The key container's key life cycle: new keys, putting them into force, previous key-agreement
// keys, deletions, and the bookkeeping of its certificates and requests.
#include <pkicore/keys/TCBaseUserKeysContext.h>

#include <pkicore/keys/TCX509ObjBuffer.h>

#include <initializer_list>

int TCBaseUserKeysContext::findSignEncodeKeys(TCPrivateKey*& sign, TCPrivateKey*& ka, TCSBaseKeysList& list)
{
    sign = nullptr;
    ka = nullptr;
    for (int i = 0; i < list.getCount(); ++i) {
        TCPrivateKey* key = list.asPrivateKey(i);
        if (key == nullptr) {
            break;
        }
        if ((key->flags() & KVO_PKEY_KEY_AGREEMENT) != 0) {
            if (ka == nullptr) {
                ka = key;
            }
        } else if (sign == nullptr) {
            sign = key;
        }
    }
    return list.getCount();
}

KvoStatus TCBaseUserKeysContext::loaded()
{
    findSignEncodeKeys(actSignKey_, actEncodeKey_, keys_);
    findSignEncodeKeys(newSignKey_, newEncodeKey_, newKeys_);
    setupSelfBuffs();
    if (header_.uid() == 0) {
        TCPrivateKey* key = actSignKey_ != nullptr ? actSignKey_ : newSignKey_;
        if (key != nullptr) {
            header_.setUid(key->getID()->getIn64());
        }
    }
    return 0;
}

bool TCBaseUserKeysContext::alreadyGenerated(unsigned, bool) const
{
    return false;
}

TCPrivateKey* TCBaseUserKeysContext::findPrivateKey(const ASN1_OCTET_STRING*)
{
    return nullptr;
}

TCPrivateKey* TCBaseUserKeysContext::findPrivateEncodeKey(const TCIdentifier*)
{
    return nullptr;
}

int TCBaseUserKeysContext::getPrivatesKeysIDList(TCStringList&, unsigned)
{
    return 0;
}

KvoStatus TCBaseUserKeysContext::generateNewSignKeys(const TCBaseDomainPars*, const TCPrivateKey*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TCBaseUserKeysContext::generateNewEncodeKeys(const TCBaseDomainPars*, const TCPrivateKey*, bool)
{
    return KVO_E_NOT_SUPPORTED;
}

void TCBaseUserKeysContext::fitEncodeKeyID(TCPrivateKey*, TCPrivateKey*) {}

KvoStatus TCBaseUserKeysContext::actualizeDefNewKeys(unsigned)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TCBaseUserKeysContext::pushPrevEncodeKey(TCPrivateKey*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TCBaseUserKeysContext::archOldEncodeKeys()
{
    return KVO_E_NOT_SUPPORTED;
}

void TCBaseUserKeysContext::checkPKeyDeletion(const TCSBaseBuff* item)
{
    for (TCPrivateKey** p : {&actSignKey_, &actEncodeKey_, &newSignKey_, &newEncodeKey_}) {
        if (*p == item) {
            *p = nullptr;
        }
    }
}

KvoStatus TCBaseUserKeysContext::deleteAllKeyData(const TCIdentifier&)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TCBaseUserKeysContext::addCertificate(const TKvo509*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TCBaseUserKeysContext::addCertificate(const void*, int)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TCBaseUserKeysContext::checkSelfCertificateRegistered(TCSBaseBuff*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TCBaseUserKeysContext::deleteCertificate(const TCIdentifier&)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TCBaseUserKeysContext::delCertificate(const __Kvo_CDSTUBigNum*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TCBaseUserKeysContext::addRequest(const TKvo509Req*, bool)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TCBaseUserKeysContext::addRequest(const void*, int, int, bool)
{
    return KVO_E_NOT_SUPPORTED;
}

void TCBaseUserKeysContext::checkRequestIsSelf(const TKvo509Req*, int) {}

KvoStatus TCBaseUserKeysContext::delRequestInt(const TCIdentifier&, bool)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TCBaseUserKeysContext::delRequest(const __Kvo_CDSTUBigNum*)
{
    return KVO_E_NOT_SUPPORTED;
}

void TCBaseUserKeysContext::setupSelfBuffs() {}

TCX509ObjBuffer* TCBaseUserKeysContext::getRootCrtBuff()
{
    return rootCert_;
}

TCX509ObjBuffer* TCBaseUserKeysContext::getSelfActCrtBuff()
{
    return selfActCert_;
}

TCX509ObjBuffer* TCBaseUserKeysContext::getSelfNewCrtBuff()
{
    return selfNewCert_;
}

TCX509ObjBuffer* TCBaseUserKeysContext::getSelfReqBuff()
{
    return selfReq_;
}

void TCBaseUserKeysContext::setCSP(TKvo509Csp* csp)
{
    csp_ = csp;
}

TKvo509* TCBaseUserKeysContext::findCert(const TCIdentifier&)
{
    return nullptr;
}

TKvo509* TCBaseUserKeysContext::findCert(const TCPrivateKey*)
{
    return nullptr;
}

TKvo509Base* TCBaseUserKeysContext::findCertReq(const TCIdentifier&, bool)
{
    return nullptr;
}

TCX509ObjBuffer* TCBaseUserKeysContext::findIssuer(const TKvo509*)
{
    return nullptr;
}

TCX509ObjBuffer* TCBaseUserKeysContext::getReq(const char*)
{
    return nullptr;
}

int TCBaseUserKeysContext::getRequestClass(const char*)
{
    return -1;
}

TCX509ObjBuffer* TCBaseUserKeysContext::findEncodeReqBuff(bool)
{
    return nullptr;
}

TCX509ObjBuffer* TCBaseUserKeysContext::findEncodeCertBuff(bool, bool)
{
    return nullptr;
}

TKvo509Base* TCBaseUserKeysContext::findEncodeKeyX509Object(bool, bool)
{
    return nullptr;
}

TKvo509Base* TCBaseUserKeysContext::findRelatedPKIObject(const TCPrivateKey*)
{
    return nullptr;
}
