// The item that holds the DER of one certificate or request in a key container list, with the
// object's key identifier and the PKCS#12 bag it is bound to.
#pragma once

#include <pkicore/keys/TCIdentifier.h>
#include <pkicore/keys/TCSBaseBuff.h>

/// DER bytes of a PKI object with its key identifier. The object itself is decoded by the kinds
/// that know their object class; this item alone has none (loaded gives 0xC0800011).
class PKICORE_API TCX509ObjBuffer : public TCDynBuff
{
public:
    TCX509ObjBuffer();
    ~TCX509ObjBuffer() override;
    TCX509ObjBuffer(const TCX509ObjBuffer&) = delete;
    TCX509ObjBuffer& operator=(const TCX509ObjBuffer&) = delete;

    /// The base read (32-bit size and the DER), then loaded.
    KvoStatus read(KvoReadFn read, void* user) override;
    /// Identifiers compared.
    int compare(const TCSBaseBuff& other) const override;
    TCIdentifier* getID() override { return &id_; }
    void* hPfx() const override { return hPfx_; }
    void setHPfx(void* h) override { hPfx_ = h; }

    /// Releases the bytes and clears the identifier.
    virtual void shutDown();
    /// Decodes the bytes into the object and takes its key identifier. 0xC0800011 without an
    /// object class, 0xC080000D when the bytes do not decode.
    virtual KvoStatus loaded();

    /// Copies the DER out. len (in/out, required: 0xC0800005 when null): 0 asks for the size
    /// only (0 returned); a room below the size gets the size and 0xC0800006; otherwise the
    /// bytes are copied to out (when not null) and len gets the size.
    KvoStatus getData(void* out, int* len) const;

protected:
    void* hPfx_;
    TCIdentifier id_;
};
