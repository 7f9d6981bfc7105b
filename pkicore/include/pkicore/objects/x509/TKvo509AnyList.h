// An owning list of PKI objects of any class, with look-ups by serial number, key identifier and
// database identifier, in which a newly inserted object replaces the one of the same identity.
#pragma once

#include <baselib/TCString.h>
#include <pkicore/export.h>
#include <pkicore/objects/asn1/TCASN1Integer.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <pkicore/objects/x509/TKvo509BaseList.h>

/// Owns every object inserted until it is removed or the list is destroyed. The identity of an
/// object is its class with its database identifier (getDBIDStr). Look-ups return the first
/// match, owned by the list, or null. Not safe for concurrent use.
class PKICORE_API TKvo509AnyList : public TKvo509BaseList
{
public:
    TKvo509AnyList();
    ~TKvo509AnyList() override;

    /// Inserts obj (a TKvo509Base, which the list then owns). An object of the same class and the
    /// same database identifier already listed is removed and deleted first; an object without a
    /// database identifier replaces none. Inserting an object that is listed already changes
    /// nothing. Returns the index, or -1 for null.
    int insert(void* obj) override;

    /// The first object of class cls whose serial number equals serial.
    TKvo509Base* findObject(int cls, const TCASN1Integer& serial);
    /// The first object of class cls whose key identifier equals keyId.
    TKvo509Base* findObject(int cls, const TCASN1OctetString& keyId);
    /// The first object of class cls whose database identifier equals dbId.
    TKvo509Base* findObject(int cls, const TCString& dbId);
    /// The certificate whose key identifier equals keyId.
    TKvo509Base* findIssuer(const TCASN1OctetString& keyId);

    /// Replaces the objects of out (they are deleted) by copies of every object of any class whose
    /// serial number equals serial, inserted by out's own insert; objects that cannot be copied are
    /// passed over. This list is not changed (unless it is out). Returns out's count.
    int selectBySerilal(const TCASN1Integer& serial, TKvo509AnyList& out);
    /// selectBySerilal of the serial number written as hexadecimal text; 0 (out unchanged) when
    /// the text is not hexadecimal.
    int selectBySerilalStr(const char* hex, TKvo509AnyList& out);

    /// Moves every object of src, first to last, into this list through insert; src is left
    /// empty and its objects are not deleted (but those the inserts replace).
    void moveFrom(TKvo509BaseList* src);

private:
    TKvo509Base* item(int i) const { return at(i); }
};
