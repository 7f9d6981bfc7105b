// Certificate profile as the PKI objects read it, and its lookup by profile OID text.
#include <pkicore/keys/TCXProfileDescriptor.h>

#include "profile_lookup_impl.h"

namespace {

kvo::keys::XProfileFinder g_finder = nullptr;

} // namespace

TCXProfileDescriptor::TCXProfileDescriptor() = default;

TCXProfileDescriptor::~TCXProfileDescriptor() = default;

TCXProfileDescriptor* getXProfileStr(const TCString& id)
{
    return g_finder != nullptr ? g_finder(id) : nullptr;
}

namespace kvo::keys {

XProfileFinder setXProfileFinder(XProfileFinder finder)
{
    const XProfileFinder previous = g_finder;
    g_finder = finder;
    return previous;
}

} // namespace kvo::keys
