// The item that holds the DER of one certificate or request in a key container list, with the
// decoded PKI object, the object's key identifier and the PKCS#12 bag it is bound to.
#pragma once

#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/TCSBaseBuff.h>

class TKvo509;
class TKvo509Base;
class TKvo509Req;

/// DER bytes of a PKI object with the object decoded from them and its key identifier. The kinds
/// TCX509CertBuffer and TCX509ReqBuffer fix the object class.
class PKICORE_API TCX509ObjBuffer : public TCDynBuff
{
public:
    /// Empty, with an empty object of the class made by the object-class registry (-1, or a
    /// class the registry does not make: no object; loaded then gives 0xC0800011).
    explicit TCX509ObjBuffer(int classNo = -1);
    /// in object (taken over, may be null): set(object).
    explicit TCX509ObjBuffer(TKvo509Base* object);
    ~TCX509ObjBuffer() override;
    TCX509ObjBuffer(const TCX509ObjBuffer&) = delete;
    TCX509ObjBuffer& operator=(const TCX509ObjBuffer&) = delete;

    /// The base read (32-bit size and the DER), then loaded.
    KvoStatus read(KvoReadFn read, void* user) override;
    /// The bytes copied, then loaded (an empty copy clears the identifier).
    KvoStatus copy(const TCSBaseBuff& other) override;
    /// Identifiers compared.
    int compare(const TCSBaseBuff& other) const override;
    TCIdentifier* getID() override { return &id_; }
    void* hPfx() const override { return hPfx_; }
    void setHPfx(void* h) override { hPfx_ = h; }

    /// Releases the bytes, clears the identifier and frees the object.
    virtual void shutDown();
    /// Decodes the bytes into the object and takes its key identifier. 0xC0800011 without an
    /// object, 0xC080000D when the bytes do not decode (the identifier is then empty).
    virtual KvoStatus loaded();

    /// in object (taken over; the buffer owns it afterwards whatever the result): its DER
    /// becomes the bytes and its key identifier the identifier. False when it cannot be encoded
    /// (the bytes and identifier are then empty).
    bool set(TKvo509Base* object);
    /// The object (owned by the buffer), or null.
    TKvo509Base* object() const { return obj_; }
    /// The object when it is a certificate, else null.
    TKvo509* asX509() const;
    /// The request the object holds (a request context's request, or a request itself), else
    /// null. Owned by the object.
    TKvo509Req* asReq() const;

    /// Copies the DER out. len (in/out, required: 0xC0800005 when null): 0 asks for the size
    /// only (0 returned); a room below the size gets the size and 0xC0800006; otherwise the
    /// bytes are copied to out (when not null) and len gets the size.
    KvoStatus getData(void* out, int* len) const;

protected:
    void* hPfx_;
    TCIdentifier id_;
    TKvo509Base* obj_;
};
