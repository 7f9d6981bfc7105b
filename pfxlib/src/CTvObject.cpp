// Root class of the library's objects: run-time class names for messages.
#include <pfxlib/CTvObject.h>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace tev {
namespace {

// Turns run-time type information into readable class names, with the namespace in tevTypeName and
// without it in className.
std::string demangle(const char* mangled)
{
    int status = 0;
    // __cxa_demangle allocates the text with malloc, hence the deleter std::free.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                std::free);
    if (status != 0 || !text) {
        return mangled;
    }
    return text.get();
}

} // namespace

CTvObject::~CTvObject() = default;

std::string CTvObject::className() const
{
    const std::string full = demangle(typeid(*this).name());
    // Finds the second colon of the last pair, so tev::CTvByteArray becomes CTvByteArray.
    const std::size_t colon = full.rfind(':');
    return colon == std::string::npos ? full : full.substr(colon + 1);
}

std::string tevTypeName(const CTvObject* obj)
{
    if (obj == nullptr) {
        return "** неизвестный тип объекта **";
    }
    return demangle(typeid(*obj).name());
}

} // namespace tev
