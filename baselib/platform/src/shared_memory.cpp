// Shared memory over POSIX shared-memory objects private to the user.
#include "platform/shared_memory.h"

#include "platform/kernel_objects.h"

#include <cerrno>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvo::platform {
namespace {

// Hands out shared memory as opaque handles, each pointing to a heap-allocated Mapping that owns
// one file descriptor. A handle comes from creating a block or opening a named one; mapView then
// maps its bytes, and closeMapping frees the handle. Views and handles end separately: closing the
// descriptor leaves existing views usable until unmapView. Failures return null and leave the
// reason in the platform's last error.
struct Mapping
{
    int fd = -1;
    std::string shmName; // empty for an unnamed mapping
    bool created = false;
};

// Object names are per user, so two users' programs never meet in one block.
bool shmNameOf(const char* name, std::string* out)
{
    std::string n(name);
    // One prefix at most is dropped, so "Global\abc" and "Local\abc" name the same object: for
    // user id 1000 both become "/kvo.1000.abc". Any separator left after that makes the name
    // invalid.
    if (n.rfind("Global\\", 0) == 0) {
        n.erase(0, 7);
    } else if (n.rfind("Local\\", 0) == 0) {
        n.erase(0, 6);
    }
    if (n.empty() || n.size() > 200 || n.find_first_of("\\/") != std::string::npos) {
        return false;
    }
    *out = "/kvo." + std::to_string(::getuid()) + "." + n;
    return true;
}

} // namespace

MappingHandle createMapping(const char* name, std::size_t size) noexcept
{
    if (size == 0) {
        setLastError(EINVAL);
        return nullptr;
    }
    auto* m = new (std::nothrow) Mapping;
    if (m == nullptr) {
        setLastError(ENOMEM);
        return nullptr;
    }
    try {
        bool existed = false;
        if (name == nullptr || *name == '\0') {
            m->fd = ::memfd_create("kvo-shared", MFD_CLOEXEC);
        } else if (!shmNameOf(name, &m->shmName)) {
            delete m;
            setLastError(EINVAL);
            return nullptr;
        } else {
            // O_EXCL tells the creator from a later caller: just one call can make the object, and
            // only its handle gets `created`, which decides who unlinks the name.
            m->fd = ::shm_open(m->shmName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (m->fd >= 0) {
                m->created = true;
            } else if (errno == EEXIST) {
                existed = true;
                m->fd = ::shm_open(m->shmName.c_str(), O_RDWR | O_CLOEXEC, 0600);
            }
        }
        if (m->fd < 0) {
            // Saved first, since the cleanup that follows may change errno.
            const int err = errno;
            delete m;
            setLastError(err);
            return nullptr;
        }
        struct stat sb
        {
        };
        // A new object has size zero and is grown here, which fills it with zeros. An existing one
        // is grown if too small, but never shrunk under its other users.
        if (::fstat(m->fd, &sb) != 0 || (static_cast<std::size_t>(sb.st_size) < size &&
                                         ::ftruncate(m->fd, static_cast<off_t>(size)) != 0)) {
            const int err = errno;
            closeMapping(m);
            setLastError(err);
            return nullptr;
        }
        // Success also sets the last error: EEXIST tells the caller it joined an existing block
        // and should not initialise it again.
        setLastError(existed ? EEXIST : 0);
        return m;
    } catch (...) {
        delete m;
        setLastError(ENOMEM);
        return nullptr;
    }
}

MappingHandle openMapping(const char* name) noexcept
{
    auto* m = new (std::nothrow) Mapping;
    if (m == nullptr) {
        setLastError(ENOMEM);
        return nullptr;
    }
    try {
        // Unlike createMapping, a null or empty name is an error here, as an unnamed block cannot
        // be found by name.
        if (name == nullptr || !shmNameOf(name, &m->shmName)) {
            delete m;
            setLastError(EINVAL);
            return nullptr;
        }
        m->fd = ::shm_open(m->shmName.c_str(), O_RDWR | O_CLOEXEC, 0600);
        if (m->fd < 0) {
            const int err = errno;
            delete m;
            setLastError(err);
            return nullptr;
        }
        setLastError(0);
        return m;
    } catch (...) {
        delete m;
        setLastError(ENOMEM);
        return nullptr;
    }
}

void* mapView(MappingHandle h, std::size_t size) noexcept
{
    auto* m = static_cast<Mapping*>(h);
    if (m == nullptr || size == 0) {
        setLastError(EINVAL);
        return nullptr;
    }
    struct stat sb
    {
    };
    if (::fstat(m->fd, &sb) != 0) {
        setLastError(errno);
        return nullptr;
    }
    // Touching mapped pages beyond the object's end raises SIGBUS, so a view larger than the
    // object is refused.
    if (static_cast<std::size_t>(sb.st_size) < size) {
        setLastError(EINVAL);
        return nullptr;
    }
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m->fd, 0);
    if (p == MAP_FAILED) {
        setLastError(errno);
        return nullptr;
    }
    return p;
}

void unmapView(void* view, std::size_t size) noexcept
{
    if (view != nullptr && size != 0) {
        ::munmap(view, size);
    }
}

void closeMapping(MappingHandle h) noexcept
{
    auto* m = static_cast<Mapping*>(h);
    if (m == nullptr) {
        return;
    }
    if (m->fd >= 0) {
        ::close(m->fd);
    }
    // Only the creator's handle removes the name. Others keep their open descriptors and views,
    // but later opens by that name no longer find this block.
    if (m->created && !m->shmName.empty()) {
        ::shm_unlink(m->shmName.c_str());
    }
    delete m;
}

} // namespace kvo::platform
