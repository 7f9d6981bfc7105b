/* Start-up of the algorithm provider. Valid C. */
#pragma once

#include <algprov/csp_types.h>
#include <algprov/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Once per process: builds the default S-block table, starts and tests the entropy pool and
   marks the provider initialised; later calls return CSP_OK at once. On failure the provider
   stays uninitialised, the pool's code is returned, and a later call tries again. Context
   creation is refused with CSP_ERR_NOT_INITIALIZED until this succeeds. */
ALGPROV_API CSPStatus CSPInitialize(void);

/* CSP_OK when initialised, else CSP_ERR_NOT_INITIALIZED. */
ALGPROV_API CSPStatus CSPIsInitialized(void);

#ifdef __cplusplus
}
#endif
