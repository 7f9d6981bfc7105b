// The CRL cache buffer: one CRL's DER shared between the CRL object and its writers, guarded by a
// mutex, with its file and stream forms.
#pragma once

#include <baselib/TCHandledObject.h>
#include <baselib/TCString.h>
#include <pkicore/export.h>
#include <pkicore/objects/TCSBaseBuff.h>

class TCBaseIOStream;
class TKvoCrl;

/// Holds the DER of one CRL number. The CRL refers to the buffer without owning it: destroy the
/// CRL (or clear its reference) before the buffer.
class PKICORE_API TKvoCRLCacheBLOB : public TCDynBuff
{
public:
    /// Longest wait for the mutex, in milliseconds.
    static constexpr int kLockTimeoutMs = 10000;
    /// Object class written at the head of the stream form (CRL).
    static constexpr unsigned kStreamClass = 6;

    TKvoCRLCacheBLOB();
    ~TKvoCRLCacheBLOB() override;
    TKvoCRLCacheBLOB(const TKvoCRLCacheBLOB&) = delete;
    TKvoCRLCacheBLOB& operator=(const TKvoCRLCacheBLOB&) = delete;

    /// Waits for the mutex; 0, or 0xC090001A (journalled) when it is not had within 10 s.
    KvoStatus lock();
    void unlock();

    /// Encodes the CRL into the buffer unless it holds that CRL number already; on success the CRL
    /// refers to this buffer. 0, the lock's failure, or 0xC080000C (journalled) when the CRL cannot
    /// be encoded (the buffer is then empty and the CRL forgets it).
    KvoStatus cacheCRL(TKvoCrl* crl);
    /// Class (2 bytes), DER length (4), DER, CRL number (4), little-endian, under the mutex.
    /// 0, the lock's failure, or 0xC0800033 on a short write.
    KvoStatus saveToStream(TCBaseIOStream& stream);
    /// Replaces the file by the DER, whole or not at all; does not take the mutex (the caller
    /// holds it). 0, 0xC0800005 when empty, 0xC0400000 | (-r & 0xFFFFF) when the write fails with r.
    KvoStatus save(const char* fileName);

    /// The buffer is not empty and holds the CRL's number.
    bool isActual(TKvoCrl* crl) const;
    /// The buffer is not empty and its identifier text equals id.
    bool isTheSame(const TCString& id) const;
    const TCString& id() const { return id_; }
    int crlNumber() const { return crlNumber_; }

private:
    TCString id_;
    int crlNumber_ = 0;
    TCAMutex mutex_;
};
