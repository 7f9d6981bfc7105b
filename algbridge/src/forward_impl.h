// Definition of one forwarder: the Kvo_ function calls the provider function with its arguments
// unchanged and returns its result unchanged; _Kvo_ and API_ names are aliases of the same
// address. The static assertion keeps the public prototype identical to the provider's.
#pragma once

#include <type_traits>

#include <algbridge/algbridge.h>
#include <algprov/csp_init.h>
#include <algprov/csp_random.h>
#include <algprov/dstu4145.h>
#include <algprov/g28147.h>
#include <algprov/g3411.h>

#define KVO_FORWARD(ret, name, target, params, args)                                                         \
    static_assert(std::is_same_v<decltype(Kvo_##name), decltype(target)>,                                    \
                  "Kvo_" #name " must take and return exactly what " #target " does");                       \
    extern "C" ret Kvo_##name params                                                                         \
    {                                                                                                        \
        return target args;                                                                                  \
    }                                                                                                        \
    extern "C" ALGBRIDGE_API decltype(Kvo_##name) _Kvo_##name __attribute__((alias("Kvo_" #name)));          \
    extern "C" ALGBRIDGE_API decltype(Kvo_##name) API_##name __attribute__((alias("Kvo_" #name)));
