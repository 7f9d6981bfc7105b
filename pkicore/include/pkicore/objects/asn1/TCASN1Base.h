// Root of every ASN.1-backed object of the PKI core: its object-class number, DER encoding and
// decoding, and reading and writing of files as DER (and PEM where a class names a PEM label).
#pragma once

#include <cstdio>

#include <pkicore/export.h>

class TCString;
class TCBaseIOStream;

/// Base of the ASN.1 value classes and of the PKI objects. Derived classes give the DER
/// operations; the base turns them into buffer and file forms. Not safe for concurrent use.
class PKICORE_API TCASN1Base
{
public:
    TCASN1Base() = default;
    TCASN1Base(const TCASN1Base& other) = default;
    TCASN1Base& operator=(const TCASN1Base& other) = default;
    virtual ~TCASN1Base();

    /// Writes the DER encoding at out (room for derSize() bytes); its length, 0 on failure.
    virtual int _do_i2d(unsigned char* out);
    /// The DER encoding into buf when it holds size bytes or more, else into a new block of
    /// derSize() bytes that the caller frees with OPENSSL_free. in/out size: the room of buf, then
    /// the length written. Null when there is nothing to encode or encoding fails (a block made
    /// here is freed then; buf is never freed).
    virtual void* i2d(unsigned int& size, void* buf);
    /// Decodes DER from the len bytes at in; the position after the decoded bytes, or in itself
    /// when nothing was decoded.
    virtual unsigned char* d2i(unsigned char* in, int len);
    /// Length of the DER encoding; 0 when there is nothing to encode.
    virtual int derSize() const;
    /// Opens the file (a code page 1251 path) and reads it through read_fp; false when it cannot
    /// be opened (anything but a regular file is refused at once).
    virtual bool read(const TCString& path);
    /// pem false: writes the file as DER; pem true: as PEM under the class's PEM label (a class
    /// without one writes no file and returns false). The file is replaced whole or not at all: a
    /// write that fails leaves the old file as it was.
    virtual bool write(const TCString& path, bool pem);
    /// Reads the whole file and decodes it: DER, then PEM when the class has a PEM label. True
    /// when every byte was read and something decoded (a value class that decodes nothing is left
    /// without a value; test it with empty()).
    virtual bool read_fp(std::FILE* f);
    /// Writes the DER encoding; true when every byte was written.
    virtual bool write_fp(std::FILE* f) const;
    virtual int readAdditionalData(TCBaseIOStream* stream);
    virtual int writeAdditionalData(TCBaseIOStream* stream);

    /// The object-class number and the registry texts of it ("unknown" or null outside the table).
    int getClass() const { return classNo_; }
    const char* getClassName() const;
    const char* caption() const;
    const char* gi_caption() const;
    const char* def_ext() const;

protected:
    /// PKI objects set their registry row here; value classes keep row 0.
    void setClass(int n) { classNo_ = n; }
    /// The PEM label of the class's file form; null (the value classes) means DER files only.
    void setPemLabel(const char* label) { pemLabel_ = label; }
    const char* pemLabel() const { return pemLabel_; }

private:
    int classNo_ = 0;
    const char* pemLabel_ = nullptr;
};
