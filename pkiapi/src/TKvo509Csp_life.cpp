// Key life cycle of the container context: next keys, activation, the default-keys check, signed
// requests, key changes, key records, issuing.
#include <pkiapi/TKvo509Csp.h>

#include <pkicore/objects/TKvoCrl.h>

// Issues a revocation list through the CRL object and answers the other key life-cycle calls with
// a fixed refusal. needActivateKey() returns false and the rest return KVO_E_NOT_SUPPORTED. The
// refusals look at no argument and change nothing in the context, so output buffers and sizes keep
// what the caller put there.
KvoStatus TKvo509Csp::issueCrl(TKvoCrl* crl, long a, long b)
{
    if (crl == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // The two numbers swap places on the way: b goes first, with -1 turned into 0, and a goes last
    // unchanged.
    return static_cast<KvoStatus>(crl->issue(this, b == -1 ? 0 : b, a));
}

KvoStatus TKvo509Csp::generate(TCIdentifier*)
{
    // Unlike the other refusals here, this one passes through iLogError(), which journals failure
    // codes and returns the status as it came.
    return iLogError(KVO_E_NOT_SUPPORTED, "Генерация очередных ключей");
}

KvoStatus TKvo509Csp::generateNextKeys(unsigned)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvo509Csp::generateNewSignKeys(TCIdentifier*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvo509Csp::generateNewEncodeKeysEx(TCIdentifier*, TCBaseDomainPars*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvo509Csp::generateNewEncodeKeys(TCIdentifier*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvo509Csp::velmarCreateNextEncodeKey(__Kvo_CDSTUBigNum*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvo509Csp::activateNextKeys(unsigned)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvo509Csp::Kvo_ActivateDefaultNewKeys()
{
    return KVO_E_NOT_SUPPORTED;
}

// The answer is a plain bool, not a status; the text argument is left as passed.
bool TKvo509Csp::needActivateKey(TCPrivateKey*, TCString&)
{
    return false;
}

KvoStatus TKvo509Csp::Kvo_NeedChangeDefaultKeys(int, TVmNDefKeysChkInfo*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvo509Csp::Kvo_NeedSearchNewKeysCertificate(__Kvo_CDSTUBigNum*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvo509Csp::makeSignedRequest(TKvo509Req*, void*, unsigned*, unsigned)
{
    return KVO_E_NOT_SUPPORTED;
}

// A call made just to learn the size is refused too and the size is not written, so check the
// status before reading it.
KvoStatus TKvo509Csp::Kvo_GetDefKeysRequest(void*, unsigned*, unsigned)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvo509Csp::doChangeDefaultKeys(TKvo509*, void*, unsigned*, unsigned)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvo509Csp::Kvo_ChangeDefaultKeys(void*, unsigned*, unsigned)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvo509Csp::Kvo_ChangeDefaultKeysEx(unsigned, void*, unsigned*, void*, unsigned*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvo509Csp::genEncodeRequest(TKvo509*, void*, unsigned*, bool, TKvoP12Template*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvo509Csp::addEncodeKeys(void*, unsigned*, TKvoP12Template*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvo509Csp::fillSignPrivateKey(TCPrivateKey*, __Kvo_CDSTUDomainKey*, bool)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvo509Csp::Kvo_GetDefSignPrivateKey(__Kvo_CDSTUDomainKey*, int, bool)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvo509Csp::Kvo_GetDefEncodePrivateKey(__Kvo_CDSTUDomainKey*, int)
{
    return KVO_E_NOT_SUPPORTED;
}

// The callback is never called; the status is what tells this refusal from an empty storage.
KvoStatus TKvo509Csp::Kvo_EnumStoragePrivateKeys(TKvoEnumKeyFn, void*, int, bool)
{
    return KVO_E_NOT_SUPPORTED;
}
