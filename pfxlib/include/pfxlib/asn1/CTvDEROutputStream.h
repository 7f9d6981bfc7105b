// DER writer: the length encoding over any output stream, and whole-object encoding to bytes.
#pragma once

#include <pfxlib/ITvStreams.h>
#include <pfxlib/asn1/CASN1Object.h>
#include <pfxlib/export.h>

namespace tev::asn1 {

/// Writes DER through another stream (not owned, must outlive the writer).
class PFXLIB_API CTvDEROutputStream : public ITvOutputStream
{
public:
    explicit CTvDEROutputStream(ITvOutputStream* out) : out_(out) {}

    void writeByte(std::uint8_t b) override;
    void write(const CTvByteArray& bytes) override;
    void write(const std::uint8_t* p, std::uint32_t n) override;
    void reset() override;

    /// Writes a DER length: below 128 one byte, else 0x80 | k and the k significant bytes.
    void writeLength(std::uint32_t n);
    /// Writes tag, length of the content and the content.
    void writeObject(std::uint8_t tag, const std::uint8_t* content, std::uint32_t n);
    void writeObject(std::uint8_t tag, const CTvByteArray& content);

private:
    ITvOutputStream* out_;
};

/// The object's DER. An output failure becomes CASN1Exception "Ошибка создания DER-кодированного
/// представления объекта".
PFXLIB_API CTvByteArray encodeDER(const CASN1Object& object);

} // namespace tev::asn1
