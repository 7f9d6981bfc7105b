// The registry of text views of extensions the crypto library cannot print.
#pragma once

#include <map>

#include <pkicore/objects/x509/x509v3ext.h>

namespace kvo_objects {

struct ExtView
{
    ExtViewCallback callback;
    int user;
};

/// Views by object number and the size of the buffer a view fills.
struct ViewRegistry
{
    std::map<int, ExtView> views;
    int size = 16384;
};

ViewRegistry& viewRegistry();

} // namespace kvo_objects
