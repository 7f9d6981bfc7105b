// The flat pfxkit_ functions over PFX containers: handles, open and encode, bag access, password.
// Every entry point runs its body through pfxGuard, so no exception crosses the C boundary; the
// calls that parse or encode turn the library's exceptions into their statuses and trace them.
#include <pfxlib/pfxkit.h>

#include "PfxHandleRegistry.h"
#include "pfx_guard_impl.h"

#include <pfxlib/CTvByteArrayStreams.h>
#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvDEROutputStream.h>
#include <pfxlib/asn1/CTvPKCS12SafeBag.h>
#include <pfxlib/pki/CPKCS12Exception.h>
#include <pfxlib/pki/CPfxContainer.h>
#include <pfxlib/tev_trace.h>
#include <platform/secure_zero.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace tev {
namespace {

using pki::CPfxContainer;

// Gives C callers access to PFX containers through numeric handles. A container is created or
// opened, registered under an id, and handed out as that id in the form of a pointer; later calls
// look the id up and work on the container found. Results that are bytes go out in heap buffers
// with a hidden length header, which the caller returns through pfxkit_free_buffer. The calls
// check the handle before the other arguments where both can be wrong, and report failures as a
// status.
std::uint32_t handleId(pfxkit_handle handle)
{
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    // A value wider than 32 bits becomes 0, which is never a live id. Plain truncation could turn
    // a stray pointer into the id of some open container.
    return value > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(value);
}

// The pointer is only a number in disguise and must not be dereferenced. The first handle is 1
// mixed with the registry's mask, 0x6B9E0001.
pfxkit_handle toHandle(std::uint32_t id)
{
    return reinterpret_cast<pfxkit_handle>(static_cast<std::uintptr_t>(id));
}

/// The container of a live handle, or null (a null, closed or made-up handle).
std::shared_ptr<CPfxContainer> lookup(pfxkit_handle handle)
{
    const std::uint32_t id = handleId(handle);
    // The shared pointer keeps the container alive for the whole call, even if another thread
    // closes the handle meanwhile.
    return id == 0 ? nullptr : PfxHandleRegistry::instance().find(id);
}

PfxStatus registerContainer(pfxkit_handle* out, std::shared_ptr<CPfxContainer> container)
{
    // The registry takes over this share of the container. When it has no id left it returns 0,
    // and the caller's handle is not written.
    const std::uint32_t id = PfxHandleRegistry::instance().add(std::move(container));
    if (id == 0) {
        return PFX_E_ENCODE;
    }
    *out = toHandle(id);
    return PFX_OK;
}

// The calls that take a bag type test it here first. pfxkit_get_bag treats whatever is left after
// keys, certificates and CRLs as a secret, so a type added here needs a branch there too.
bool knownBagType(std::uint32_t type)
{
    return type == PFXKIT_BAG_KEY || type == PFXKIT_BAG_CERT || type == PFXKIT_BAG_CRL ||
           type == PFXKIT_BAG_SECRET;
}

/// The header in front of every buffer handed out: the length of what follows, so that
/// pfxkit_free_buffer can wipe it all (a key bag, a file without protection: keys in the clear).
/// Its size keeps the buffer aligned as malloc's own blocks are.
struct alignas(std::max_align_t) BufferHeader
{
    // Counts the bytes behind the header, without the header itself.
    std::size_t length;
};

/// A copy of the bytes in a buffer of the library's heap (freed by pfxkit_free_buffer).
char* copyOut(const CTvByteArray& bytes)
{
    // An empty array still gets one byte, so the returned pointer lies inside the block. The
    // caller is told the true length, 0, separately.
    const std::size_t length = bytes.length() == 0 ? 1 : bytes.length();
    void* block = std::malloc(sizeof(BufferHeader) + length);
    if (block == nullptr) {
        // pfxGuard catches this and returns the fallback status of the call.
        throw std::bad_alloc();
    }
    static_cast<BufferHeader*>(block)->length = length;
    char* buffer = static_cast<char*>(block) + sizeof(BufferHeader);
    if (bytes.length() != 0) {
        std::memcpy(buffer, bytes.data(), bytes.length());
    }
    return buffer;
}

/// Wipes and frees a buffer of copyOut.
void freeOut(char* buffer) noexcept
{
    if (buffer == nullptr) {
        return;
    }
    // Steps back to the header that copyOut put in front. The pointer must therefore be exactly
    // one that copyOut returned and not yet freed; for any other, unrelated memory would be read
    // as a length.
    void* block = buffer - sizeof(BufferHeader);
    // The length is read as an argument before the wipe starts, since the wipe clears the header
    // as well.
    kvo::platform::secureZero(block, sizeof(BufferHeader) + static_cast<BufferHeader*>(block)->length);
    std::free(block);
}

CTvByteArray copyIn(const std::uint8_t* der, std::uint32_t length)
{
    // With length 0 the caller's pointer is ignored, whatever it is.
    return CTvByteArray(length == 0 ? nullptr : der, length);
}

} // namespace
} // namespace tev

using namespace tev;

extern "C" {

// The handle is set to null before any work, so a failed call leaves null there. A library
// exception is traced by pfxGuard and becomes PFX_E_ENCODE.
PFXLIB_API PfxStatus pfxkit_create_new(pfxkit_handle* handle, const char16_t* password)
{
    if (handle == nullptr || password == nullptr) {
        return PFX_E_BAD_ARGUMENT;
    }
    *handle = nullptr;
    return pfxGuard("pfxkit_create_new", PFX_E_ENCODE,
                    [&] { return registerContainer(handle, CPfxContainer::create(password)); });
}

PFXLIB_API PfxStatus pfxkit_open(pfxkit_handle* handle, const uint8_t* der, uint32_t length,
                                 const char16_t* password)
{
    if (handle == nullptr) {
        return PFX_E_BAD_ARGUMENT;
    }
    *handle = nullptr;
    const PfxStatus status = pfxGuard("pfxkit_open", PFX_E_FORMAT, [&]() -> PfxStatus {
        tevTrace("pfxkit_open( %p, %p, %u, %p )", static_cast<void*>(handle), static_cast<const void*>(der),
                 length, static_cast<const void*>(password));
        if (password == nullptr || (der == nullptr && length != 0)) {
            return PFX_E_BAD_ARGUMENT;
        }
        std::shared_ptr<CPfxContainer> container;
        // Caught here and not left to pfxGuard, which would give every library exception the same
        // status; this way the caller can tell PKCS#12, cryptographic and format errors apart.
        try {
            const CTvByteArray bytes = copyIn(der, length);
            CTvByteArrayInputStream input(bytes);
            container = CPfxContainer::open(password, input);
        } catch (CTvException* e) {
            const TvExceptionHolder held(e);
            const std::string text = e != nullptr ? e->fullText() : std::string();
            // The first match decides, so a test for a base class has to stay behind the tests for
            // classes derived from it. A null exception pointer matches none of them and ends as
            // PFX_E_FORMAT.
            if (dynamic_cast<pki::CPKCS12Exception*>(e) != nullptr) {
                tevTrace("pfxkit_open: CPKCS12Exception: %s", text.c_str());
                return PFX_E_PKCS12;
            }
            if (dynamic_cast<crypto::CTvCryptoException*>(e) != nullptr) {
                tevTrace("pfxkit_open: CTvCryptoException: %s", text.c_str());
                return PFX_E_CRYPTO;
            }
            if (dynamic_cast<asn1::CASN1Exception*>(e) != nullptr) {
                tevTrace("pfxkit_open: CASN1Exception: %s", text.c_str());
                return PFX_E_FORMAT;
            }
            tevTrace("pfxkit_open: CTvException: %s", text.c_str());
            return PFX_E_FORMAT;
        }
        // Reached only with a container that was read completely, so a handle never stands for a
        // half-opened one.
        return registerContainer(handle, std::move(container));
    });
    tevTrace("pfxkit_open: return status 0x%08x", status);
    return status;
}

// Only the registry's share is given up: a call still running on the container finishes with its
// own share. As ids are not reused, closing the same handle twice gives PFX_E_BAD_HANDLE the
// second time.
PFXLIB_API PfxStatus pfxkit_close(pfxkit_handle handle)
{
    return pfxGuard("pfxkit_close", PFX_E_BAD_HANDLE, [&] {
        const std::uint32_t id = handleId(handle);
        return id != 0 && PfxHandleRegistry::instance().remove(id) ? PFX_OK : PFX_E_BAD_HANDLE;
    });
}

// Any nonzero protect asks for protection. The two outputs are written only on success and keep
// their old values otherwise, so the caller must go by the status; pfxkit_get_bag clears them
// first instead.
PFXLIB_API PfxStatus pfxkit_get_encoded(pfxkit_handle handle, int protect, char** buffer, int* length)
{
    return pfxGuard("pfxkit_get_encoded", PFX_E_ENCODE, [&]() -> PfxStatus {
        tevTrace("pfxkit_get_encoded( %#x, %u, %p, %p )", handleId(handle), static_cast<unsigned>(protect),
                 static_cast<void*>(buffer), static_cast<void*>(length));
        const auto container = lookup(handle);
        PfxStatus status = PFX_OK;
        // A bad handle takes precedence over bad output pointers when both are wrong.
        if (container == nullptr) {
            status = PFX_E_BAD_HANDLE;
        } else if (buffer == nullptr || length == nullptr) {
            status = PFX_E_BAD_ARGUMENT;
        }
        if (status != PFX_OK) {
            tevTrace("pfxkit_get_encoded: return status %#08x", status);
            return status;
        }
        // The encoding is collected here in full before anything is copied out, so a failure
        // halfway hands no partial file to the caller.
        CTvByteArrayOutputStream out;
        try {
            container->encode(out, protect != 0);
        } catch (CTvException* e) {
            const TvExceptionHolder held(e);
            tevTrace("pfxkit_get_encoded: pfx encode error: %s", e != nullptr ? e->fullText().c_str() : "");
            return PFX_E_ENCODE;
        }
        // The length goes out as an int, so more than 2147483647 bytes cannot be reported and is
        // refused before the copy is made.
        if (out.bytes().length() > static_cast<std::uint32_t>(INT_MAX)) {
            tevTrace("pfxkit_get_encoded: pfx encode error: %u bytes", out.bytes().length());
            return PFX_E_ENCODE;
        }
        *buffer = copyOut(out.bytes());
        *length = static_cast<int>(out.bytes().length());
        tevTrace("pfxkit_get_encoded: return status %#08x", PFX_OK);
        return PFX_OK;
    });
}

PFXLIB_API PfxStatus pfxkit_set_new_password(pfxkit_handle handle, const char16_t* password)
{
    return pfxGuard("pfxkit_set_new_password", PFX_E_ENCODE, [&]() -> PfxStatus {
        tevTrace("pfxkit_set_new_password( %#x, %p )", handleId(handle), static_cast<const void*>(password));
        const auto container = lookup(handle);
        PfxStatus status = PFX_OK;
        if (container == nullptr) {
            status = PFX_E_BAD_HANDLE;
        } else if (password == nullptr) {
            status = PFX_E_BAD_ARGUMENT;
        } else {
            // An exception from here skips the trace below; pfxGuard traces it and returns
            // PFX_E_ENCODE.
            container->setPassword(password);
        }
        tevTrace("pfxkit_set_new_password: return status %#08x", status);
        return status;
    });
}

// An unknown bag type is not an error here: the count is 0 and the status PFX_OK. For the same
// type pfxkit_get_bag returns PFX_E_UNKNOWN_BAG_TYPE and pfxkit_remove_bag PFX_E_BAD_ARGUMENT.
PFXLIB_API PfxStatus pfxkit_get_bag_count(pfxkit_handle handle, uint32_t bagType, int* count)
{
    return pfxGuard("pfxkit_get_bag_count", PFX_E_FORMAT, [&]() -> PfxStatus {
        tevTrace("pfxkit_get_bag_count( %#x, %u, %p )", handleId(handle), bagType, static_cast<void*>(count));
        const auto container = lookup(handle);
        PfxStatus status = PFX_OK;
        if (container == nullptr) {
            status = PFX_E_BAD_HANDLE;
        } else if (count == nullptr) {
            status = PFX_E_BAD_ARGUMENT;
        } else if (knownBagType(bagType)) {
            *count = static_cast<int>(container->bagCount(bagType));
        } else {
            tevTrace("pfxkit_get_bag_count: unknown bag type %u", bagType);
            *count = 0;
        }
        tevTrace("pfxkit_get_bag_count: return status %#08x", status);
        return status;
    });
}

PFXLIB_API PfxStatus pfxkit_get_bag(pfxkit_handle handle, uint32_t bagType, uint32_t index, char** buffer,
                                    int* length)
{
    return pfxGuard("pfxkit_get_bag", PFX_E_ENCODE, [&]() -> PfxStatus {
        tevTrace("pfxkit_get_bag( %#x, %u, %u, %p, %p )", handleId(handle), bagType, index,
                 static_cast<void*>(buffer), static_cast<void*>(length));
        const auto container = lookup(handle);
        if (container == nullptr || buffer == nullptr || length == nullptr) {
            const PfxStatus status = container == nullptr ? PFX_E_BAD_HANDLE : PFX_E_BAD_ARGUMENT;
            tevTrace("pfxkit_get_bag: return status %#08x", status);
            return status;
        }
        *buffer = nullptr;
        *length = 0;
        PfxStatus status = PFX_OK;
        std::shared_ptr<asn1::CASN1Object> bag;
        // The order of the tests matters: the type is checked before bagCount is asked about it,
        // and the index before a list is accessed. With two bags the indexes 0 and 1 pass; with
        // none, every index gives PFX_E_INDEX.
        if (!knownBagType(bagType)) {
            tevTrace("pfxkit_get_bag: unknown bag type %u", bagType);
            status = PFX_E_UNKNOWN_BAG_TYPE;
        } else if (index >= container->bagCount(bagType)) {
            status = PFX_E_INDEX;
        } else if (bagType == PFXKIT_BAG_KEY) {
            const auto& key = container->keys()[index];
            // A key is not held as a bag, so one is built for the encoding from its key info and
            // attributes. The other three kinds are encoded from the objects the container holds.
            bag = std::make_shared<asn1::CTvPKCS12KeyBag>(key->privateKeyInfo(), key->attributes());
        } else if (bagType == PFXKIT_BAG_CERT) {
            bag = container->certificates()[index];
        } else if (bagType == PFXKIT_BAG_CRL) {
            bag = container->crls()[index];
        } else {
            bag = container->secrets()[index];
        }
        if (status == PFX_OK) {
            // If the encoding throws, pfxGuard returns PFX_E_ENCODE and the outputs stay at null
            // and 0, as set above.
            const CTvByteArray der = asn1::encodeDER(*bag);
            if (der.length() > static_cast<std::uint32_t>(INT_MAX)) {
                status = PFX_E_ENCODE;
            } else {
                *buffer = copyOut(der);
                *length = static_cast<int>(der.length());
            }
        }
        tevTrace("pfxkit_get_bag: return status %#08x", status);
        return status;
    });
}

PFXLIB_API PfxStatus pfxkit_add_bag(pfxkit_handle handle, const uint8_t* der, uint32_t length)
{
    return pfxGuard("pfxkit_add_bag", PFX_E_FORMAT, [&]() -> PfxStatus {
        tevTrace("pfxkit_add_bag( %#x, %p, %p )", handleId(handle), static_cast<const void*>(der),
                 reinterpret_cast<void*>(static_cast<std::uintptr_t>(length)));
        const auto container = lookup(handle);
        PfxStatus status = PFX_OK;
        if (container == nullptr) {
            status = PFX_E_BAD_HANDLE;
        } else if (der == nullptr && length != 0) {
            status = PFX_E_BAD_ARGUMENT;
        } else {
            // The guard's fallback is the same status, but catching the exception here lets the
            // closing trace below still run.
            try {
                const CTvByteArray bytes = copyIn(der, length);
                CTvByteArrayInputStream input(bytes);
                // readDERObject returns a plain pointer; the unique_ptr frees the object also when
                // SafeBagFactory throws.
                const std::unique_ptr<asn1::CASN1Object> object(asn1::readDERObject(input));
                const pki::TvSafeBagPtr bag = asn1::SafeBagFactory(object.get());
                // The container can refuse a bag without throwing. The caller sees PFX_E_FORMAT
                // either way, and only the trace tells the two cases apart.
                if (!container->addBag(bag)) {
                    tevTrace("pfxkit_add_bag: bag was NOT added to container due to an error.");
                    status = PFX_E_FORMAT;
                }
            } catch (CTvException* e) {
                const TvExceptionHolder held(e);
                tevTrace("pfxkit_add_bag: error parsing bag: %s", e != nullptr ? e->fullText().c_str() : "");
                status = PFX_E_FORMAT;
            }
        }
        tevTrace("pfxkit_add_bag: return status %#08x", status);
        return status;
    });
}

// The type and the index are checked before the container is changed. A refusal by removeBag and
// an exception both give PFX_E_NOT_REMOVED.
PFXLIB_API PfxStatus pfxkit_remove_bag(pfxkit_handle handle, uint32_t bagType, uint32_t index)
{
    return pfxGuard("pfxkit_remove_bag", PFX_E_NOT_REMOVED, [&]() -> PfxStatus {
        tevTrace("pfxkit_remove_bag( %#x, %u, %u )", handleId(handle), bagType, index);
        const auto container = lookup(handle);
        PfxStatus status = PFX_OK;
        if (container == nullptr) {
            status = PFX_E_BAD_HANDLE;
        } else if (!knownBagType(bagType)) {
            tevTrace("pfxkit_remove_bag: unsupported bag type %u", bagType);
            status = PFX_E_BAD_ARGUMENT;
        } else if (index >= container->bagCount(bagType)) {
            status = PFX_E_INDEX;
        } else if (!container->removeBag(bagType, index)) {
            status = PFX_E_NOT_REMOVED;
        }
        tevTrace("pfxkit_remove_bag: return status %#08x", status);
        return status;
    });
}

// Needs no pfxGuard because freeOut is noexcept. Null is accepted and also gives PFX_OK; any other
// pointer must come from pfxkit_get_encoded or pfxkit_get_bag and be passed only once.
PFXLIB_API PfxStatus pfxkit_free_buffer(char* buffer)
{
    freeOut(buffer);
    return PFX_OK;
}

} // extern "C"
