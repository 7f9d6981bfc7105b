/* Self-tests and version record of the algorithm provider. The library starts itself when it is
   loaded (initialisation, seeding of the process-wide generator and these self-tests, all run by
   CSPInitialize); when start-up fails it says so on the console and every context creation of
   the provider answers CSP_ERR_NOT_INITIALIZED. Valid C. */
#pragma once

#include <stdint.h>

#include <algprov/csp_types.h>
#include <algprov/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Runs the known-answer and statistical self-tests in their fixed order: GOST 28147-89
   (CSP_ERR_SELFTEST_G28147), GOST 34.311-95 (CSP_ERR_SELFTEST_G3411), generator statistics
   (CSP_ERR_SELFTEST_RNG), DSTU 4145 signature (CSP_ERR_SELFTEST_DSTU_SIGN), key agreement
   (CSP_ERR_SELFTEST_KEY_AGREEMENT). Returns CSP_OK or the first failing group's code.
   reserved: ignored. */
ALGPROV_API CSPStatus CSPRunInternalTests(uint32_t reserved);

/* Reverses the bytes of the buffer in place. */
ALGPROV_API void CSPReverseKey(uint8_t* buffer, uint32_t length);

/* The shell's version record: size, then major and minor version, build number, platform. */
typedef struct CSPDllVersionInfo
{
    uint32_t size;
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    uint32_t platform;
} CSPDllVersionInfo;

/* Fills the record as far as its declared size allows (a size of 20 or more: size 20, version
   2.0, build 2, platform 1). Returns CSP_OK (CSP_ERR_BAD_ARG for a null record). */
ALGPROV_API CSPStatus DllGetVersion(CSPDllVersionInfo* info);

#ifdef __cplusplus
}
#endif
