// The CRL cache buffer: encoding a CRL into the shared block, its stream and file forms.
#include <pkicore/objects/crl/TKvoCRLCacheBLOB.h>

#include <cstdint>

#include <openssl/crypto.h>

#include <baselib/TCBaseIOStream.h>
#include <baselib/byte_order.h>
#include <baselib/file_ops.h>
#include <baselib/journal.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/crl/TKvoCrl.h>

#include "crl_impl.h"

namespace {

constexpr int kInitialSize = 256;
// Room added beyond the DER when the block grows, so a CRL gaining entries rarely regrows it.
constexpr int kGrowthSlack = 16384;

bool writeStream(TCBaseIOStream& stream, const void* p, unsigned n)
{
    return n == 0 || stream.write(p, n) == static_cast<int>(n);
}

} // namespace

TKvoCRLCacheBLOB::TKvoCRLCacheBLOB() : TCDynBuff(kInitialSize), mutex_(false) {}

TKvoCRLCacheBLOB::~TKvoCRLCacheBLOB() = default;

KvoStatus TKvoCRLCacheBLOB::lock()
{
    if (mutex_.capture(kLockTimeoutMs)) {
        return 0;
    }
    BX_HLogFmtText(static_cast<int>(KVO_E_CRL_CACHE_TIMEOUT), "Тайм-аут получения досутпа к кеш-буферу СОС!");
    return KVO_E_CRL_CACHE_TIMEOUT;
}

void TKvoCRLCacheBLOB::unlock()
{
    mutex_.release();
}

KvoStatus TKvoCRLCacheBLOB::cacheCRL(TKvoCrl* crl)
{
    if (crl == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    const int n = static_cast<int>(crl->crlNumber().getLong());
    if (!empty() && crlNumber_ == n) {
        return 0;
    }
    const KvoStatus st = lock();
    if (st != 0) {
        return st;
    }
    const int len = crl->derSize();
    if (len > getAllocSize()) {
        allocate(len + kGrowthSlack);
    }
    crlNumber_ = n;
    // The encoder is told the block's room: a CRL that grew since its size was taken is written
    // into a block of its own, never past the end of this one.
    unsigned int size = static_cast<unsigned int>(getAllocSize());
    void* der = len > 0 && len <= getAllocSize() ? crl->i2d(size, buffPtr()) : nullptr;
    if (der != nullptr && der != buffPtr()) {
        OPENSSL_free(der);
        der = nullptr;
    }
    if (der == nullptr || static_cast<int>(size) != len) {
        setSize(0);
        crlNumber_ = 0;
        crl->setBlobRef(nullptr);
        unlock();
        BX_HLogFmtText(static_cast<int>(KVO_E_DER_ENCODE), "Ошибка DER-кодирования СОС!");
        return KVO_E_DER_ENCODE;
    }
    id_ = crl->getKeyIDStr();
    setSize(len);
    crl->setBlobRef(this);
    unlock();
    return 0;
}

KvoStatus TKvoCRLCacheBLOB::saveToStream(TCBaseIOStream& stream)
{
    const KvoStatus st = lock();
    if (st != 0) {
        return st;
    }
    std::uint8_t head[6];
    kvo::bytes::storeLe16(head, kStreamClass);
    kvo::bytes::storeLe32(head + 2, static_cast<std::uint32_t>(getSize()));
    std::uint8_t tail[4];
    kvo::bytes::storeLe32(tail, static_cast<std::uint32_t>(crlNumber_));
    const bool ok = writeStream(stream, head, sizeof head) &&
                    writeStream(stream, buffPtr(), static_cast<unsigned>(getSize())) &&
                    writeStream(stream, tail, sizeof tail);
    unlock();
    return ok ? 0 : KVO_E_SAVE_OBJECT;
}

KvoStatus TKvoCRLCacheBLOB::save(const char* fileName)
{
    if (empty() || fileName == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    const int r = writeBuff(fileName, buffPtr(), getSize());
    if (r != 0) {
        return KVO_E_FILE_WRITE_BASE | (static_cast<std::uint32_t>(-r) & 0xFFFFFu);
    }
    return 0;
}

bool TKvoCRLCacheBLOB::isActual(TKvoCrl* crl) const
{
    return !empty() && crl != nullptr && crlNumber_ == static_cast<int>(crl->crlNumber().getLong());
}

bool TKvoCRLCacheBLOB::isTheSame(const TCString& id) const
{
    return !empty() && id_ == id;
}
