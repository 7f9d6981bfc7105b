// The object factory and the owning list of PKI objects of one class.
#include <pkicore/objects/x509/TKvo509BaseList.h>

#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/envelopes/TKvo509Message.h>
#include <pkicore/objects/envelopes/TKvoPkcs7.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvo509ReqCtx.h>
#include <pkicore/objects/requests/TKvoRevReq.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/objects/x509/TKvo509.h>

// Turns a class number into a newly allocated, default-constructed PKI object, and gives the list
// its factory: the number stored at construction decides what newItem creates. A number outside
// the switch gives null instead of an exception, so newItem can return null too.
TKvo509Base* buildKvoBase(int n)
{
    switch (n) {
    case kcnBase:
        return new TKvo509Base();
    case kcnCertificate:
        return new TKvo509();
    case kcnRequest:
        return new TKvo509Req();
    case kcnPkcs7:
        return new TKvoPkcs7();
    case kcnCrl:
        return new TKvoCrl();
    case kcnSignReq:
        return new TKvoSignedReq();
    case kcnRevReq:
        return new TKvoRevReq();
    case kcnReqCtx:
        return new TKvo509ReqCtx();
    case kcnMessage:
        return new TKvo509Message();
    default:
        return nullptr;
    }
}

TKvo509BaseList::TKvo509BaseList(int classNumber)
    : TCCollection<TKvo509Base>(64, 128), classNumber_(classNumber)
{
}

TKvo509BaseList::~TKvo509BaseList() = default;

// The pointer is converted from TKvo509Base*, so whoever receives the void* has to cast it back to
// that base type, not to the derived class.
void* TKvo509BaseList::newItem()
{
    return buildKvoBase(classNumber_);
}
