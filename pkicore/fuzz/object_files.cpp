// Fuzz target: bytes as a file given to every reader of files: the core's stream functions (and
// their whole-file writes), the envelope's DER and PEM readers over streams and file BIOs, the file
// forms of the PKI objects (DER, PEM, a name's text form), certificate bundles, a private key's
// stream file, a parameter template file, a received signed XML file and a key container file.
// A file written through the stream functions reads back as written; nothing is left beside it.
#include <pkicore/ossl/base/ossl_file.h>

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <openssl/bio.h>
#include <openssl/err.h>

#include <baselib/TCString.h>
#include <baselib/journal.h>
#include <pkiapi/kvo_pchk.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TKvoP12Template.h>
#include <pkicore/keys/TVmXMLSigner.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/envelopes/TKvo509Message.h>
#include <pkicore/objects/envelopes/TKvoNPkcs7.h>
#include <pkicore/objects/envelopes/TKvoPkcs7.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvo509ReqCtx.h>
#include <pkicore/objects/requests/TKvoRevReq.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509List.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/pkcs/nskz_pk7.h>

#include <testsupport/fuzz_folder.h>

namespace {

// Takes the journal's lines and drops them, so the messages that malformed input provokes don't
// flood the fuzzer's own output.
int32_t quietJournal(int32_t, const char*)
{
    return 0;
}

using testsupport::fuzz::check;

struct Folder : testsupport::fuzz::ScratchFolder
{
    Folder() : ScratchFolder("fuzz_files_") {}
};

// The folder is made on the first call and shared by every input the process runs, so a file left
// in it is still there for the next input.
Folder& folder()
{
    static Folder f;
    return f;
}

// Reads on from the current position until a read returns 0. End of file and a read error look the
// same here, so callers compare the result with the expected bytes.
std::vector<uint8_t> readAll(std::FILE* f)
{
    std::vector<uint8_t> out;
    uint8_t chunk[4096];
    std::size_t got = 0;
    while ((got = _ossl_fread(chunk, 1, sizeof chunk, f)) > 0) {
        out.insert(out.end(), chunk, chunk + got);
    }
    return out;
}

// The stream functions: length, lines, characters, positions; then a whole-file write of the
// same bytes, which reads back equal and leaves no temporary file.
void streams(const std::string& input, const uint8_t* data, std::size_t size)
{
    std::FILE* f = _ossl_fopen(input.c_str(), "rb");
    check(f != nullptr);
    check(_ossl_filelength(f) == static_cast<long>(size));
    char line[64];
    int lines = 0;
    // A line longer than 63 characters comes back in pieces, as the buffer keeps one byte for the
    // terminator. The cap bounds the work on input made up of short lines.
    while (_ossl_fgets(line, sizeof line, f) != nullptr && lines < 1000) {
        check(std::strlen(line) < sizeof line);
        ++lines;
    }
    // The loop can stop at the cap or at end of file, so the position is reset before the next
    // calls.
    _ossl_rewind(f);
    _ossl_fgetc(f);
    // Size 5 seeks to 2; sizes 0 and 1 seek to 0, which is valid even in an empty file.
    _ossl_fseek(f, static_cast<long>(size / 2), SEEK_SET);
    check(_ossl_ftell(f) == static_cast<long>(size / 2));
    _ossl_rewind(f);
    check(readAll(f) == std::vector<uint8_t>(data, data + size));
    check(_ossl_fclose(f) == 0);

    const std::string copy = folder().path("copy.bin");
    std::FILE* w = _ossl_fopen(copy.c_str(), "wb");
    check(w != nullptr);
    // Empty input skips the write, and the copy must then read back empty.
    check(size == 0 || _ossl_fwrite(data, 1, size, w) == size);
    check(_ossl_fclose(w) == 0);
    std::FILE* r = _ossl_fopen(copy.c_str(), "rb");
    check(r != nullptr && readAll(r) == std::vector<uint8_t>(data, data + size));
    _ossl_fclose(r);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder().dir)) {
        (void)entry;
        ++files;
    }
    // The two are input.bin and copy.bin. This holds only because containers() removes its own
    // files after each input; a new file kept in this folder would break the count.
    check(files == 2);
}

void envelopes(const std::string& input)
{
    if (std::FILE* f = _ossl_fopen(input.c_str(), "rb")) {
        NSKZ_PKCS7_free(d2i_NSKZ_PKCS7_fp(f, nullptr));
        // The DER attempt has moved the position, and the PEM reader must see the file from its
        // first byte.
        _ossl_rewind(f);
        NSKZ_PKCS7_free(PEM_read_NSKZ_PKCS7(f, nullptr, nullptr, nullptr));
        _ossl_fclose(f);
    }
    // Each form gets a newly opened BIO, so neither starts where the other stopped.
    for (const bool pem : {false, true}) {
        BIO* bio = BIO_new_file(input.c_str(), "rb");
        if (bio == nullptr) {
            continue;
        }
        NSKZ_PKCS7* p7 =
            pem ? PEM_read_bio_NSKZ_PKCS7(bio, nullptr, nullptr, nullptr) : d2i_NSKZ_PKCS7_bio(bio, nullptr);
        BIO_free(bio);
        if (p7 != nullptr) {
            TKvoNPkcs7 env(p7);
            // The local pointer is released while env is still in use, so env must have its own
            // hold on the structure.
            NSKZ_PKCS7_free(p7);
            int index = 0;
            env.verifyAll(index);
        }
    }
}

// Results are dropped: the point is that the accessors survive whatever read() accepted. T needs a
// default constructor, read() and these three accessors.
template <class T> void object(const TCString& path)
{
    T obj;
    if (obj.read(path)) {
        obj.derSize();
        obj.getKeyID();
        obj.commonName();
    }
}

void objects(const std::string& input)
{
    const TCString path(input.c_str());
    object<TKvo509>(path);
    object<TKvo509Req>(path);
    object<TKvoCrl>(path);
    object<TKvoPkcs7>(path);
    object<TKvoNPkcs7>(path);
    object<TKvoRevReq>(path);
    object<TKvo509Message>(path);
    object<TKvoSignedReq>(path);
    object<TKvo509ReqCtx>(path);
    TKvo509Name name;
    if (name.read(path)) {
        name.oneLine();
    }
    TKvo509List bundle;
    if (bundle.readP7(path)) {
        bundle.getStack();
    }
}

void keyFiles(const std::string& input)
{
    TCPrivateKey key(0);
    key.loadFromFile(input.c_str());
    // The cast picks the constructor that takes a template pointer.
    TKvoP12Template tmpl(static_cast<PKCS12_CRYPTO_TEMPLATE*>(nullptr));
    loadP12Template(input.c_str(), &tmpl);
    uint32_t checker = 0;
    // Zero means success, and only then is there a handle to destroy.
    if (Kvo_PCHK_CreateFromFile(&checker, input.c_str()) == 0) {
        Kvo_PCHK_Destroy(checker);
    }
    TVmXMLSigner signer;
    signer.loadFromFile(input.c_str());
}

// A key container file under both file names a container takes.
void containers(const uint8_t* data, std::size_t size)
{
    for (const char* name : {"keys.nctx", "keys.pfx"}) {
        const std::string path = folder().path(name);
        {
            // The inner scope closes the stream, so the bytes are flushed before the container is
            // loaded by path.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        }
        TCBaseUserKeysContext ctx;
        ctx.fileLoad(path.c_str(), "fuzz");
        // Removed whether or not the load succeeded, because streams() counts the folder's files
        // on the next input.
        std::filesystem::remove(path);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Set before the library starts, so that its start-up messages are dropped too.
    csSetHLogOutFunc(quietJournal);
    Kvo_OSSLInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536) {
        return 0;
    }
    const std::string input = folder().path("input.bin");
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The previous input's copy is still in the shared folder; removing it makes streams() create
    // the file anew.
    std::filesystem::remove(folder().path("copy.bin"));
    streams(input, data, size);
    envelopes(input);
    objects(input);
    keyFiles(input);
    containers(data, size);
    // Failed decodes leave entries in OpenSSL's per-thread error queue, which would otherwise
    // carry over into the next input.
    ERR_clear_error();
    return 0;
}
