// The key container: state, the native stream, passwords and the container key, update brackets,
// and the file, device and PKCS#12 back-ends.
#include <pkicore/keys/TCBaseUserKeysContext.h>

TCBaseUserKeysContext::TCBaseUserKeysContext(bool ownsObjects)
    : ownsObjects_(ownsObjects), newKeys_(KVO_LIST_NEW_KEYS), keys_(KVO_LIST_KEYS),
      storageKeys_(KVO_LIST_STORAGE_KEYS), requests_(KVO_LIST_REQUESTS), certs_(KVO_LIST_CERTS),
      sblocks_(KVO_LIST_SBLOCKS), prevKeys_(KVO_LIST_PREV_KA_KEYS)
{
}

TCBaseUserKeysContext::~TCBaseUserKeysContext() = default;

KvoStatus TCBaseUserKeysContext::read(KvoReadFn, void*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TCBaseUserKeysContext::write(KvoWriteFn, void*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TCBaseUserKeysContext::writeData(KvoWriteFn, void*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TCBaseUserKeysContext::encode(TCSBaseBuff*, TCSBaseBuff*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TCBaseUserKeysContext::decode(TCSBaseBuff*, TCSBaseBuff*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TCBaseUserKeysContext::paswEncode(const char*, TCSBaseBuff*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TCBaseUserKeysContext::paswDecode(const char*, TCSBaseBuff*)
{
    return KVO_E_NOT_SUPPORTED;
}

bool TCBaseUserKeysContext::empty() const
{
    return header_.uid() == 0;
}

KvoStatus TCBaseUserKeysContext::duplicate(TCBaseUserKeysContext&)
{
    return KVO_E_NOT_SUPPORTED;
}
