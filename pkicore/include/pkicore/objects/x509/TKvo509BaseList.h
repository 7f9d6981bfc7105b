// The object factory (an empty PKI object of a registry class, by number) and the owning list of
// PKI objects of one class that makes its new items through it.
#pragma once

#include <baselib/TCCollection.h>
#include <pkicore/export.h>
#include <pkicore/objects/x509/TKvo509Base.h>

/// A new empty object of registry class n, made by the class's default constructor, owned by the
/// caller (deleted through its virtual destructor): 1 the object base, 2 a certificate, 3 a
/// PKCS#10 request, 5 a PKCS#7 bundle, 6 a CRL, 11 a request context. Null for every other number, among them
/// the classes whose objects are never made empty: 4 (PKCS#12), 7 (signed envelopes: each is made as the
/// request, revocation request or message it carries), 10 (revoked entries), 12, 13.
PKICORE_API TKvo509Base* buildKvoBase(int n);

/// An owning list (room for 64, growing by 128) of PKI objects of one class: removing, freeing or
/// destroying the list deletes its objects. New items (newItem, add, itemAt past the end) are
/// empty objects of the list's class, made by buildKvoBase; a class the factory does not make gives
/// none. Not safe for concurrent use.
class PKICORE_API TKvo509BaseList : public TCCollection<TKvo509Base>
{
public:
    explicit TKvo509BaseList(int classNumber);
    TKvo509BaseList(const TKvo509BaseList&) = delete;
    TKvo509BaseList& operator=(const TKvo509BaseList&) = delete;
    ~TKvo509BaseList() override;

    /// buildKvoBase(getClass()): the new item, owned by the caller until inserted; null for a
    /// class the factory does not make.
    void* newItem() override;

    /// The class number of the items made from now on.
    void setClass(int classNumber) { classNumber_ = classNumber; }
    int getClass() const { return classNumber_; }

private:
    int classNumber_;
};
