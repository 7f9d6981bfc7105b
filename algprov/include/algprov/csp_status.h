/* Status codes of the algorithm provider: 0 is success, every failure is a negative number.
   The -100xx codes belong to the GOST 28147 and GOST 34.311 functions, the generator contexts
   and start-up; the -110xx codes to the DSTU 4145 contexts, the process-wide generator and the
   self-tests. Valid C. */
#pragma once

#include <stdint.h>

/* Result of every provider function that reports a status. */
typedef int32_t CSPStatus;

#define CSP_OK 0

/* GOST 28147, GOST 34.311, generator contexts, start-up */
#define CSP_ERR_NO_MEMORY           (-10001) /* out of memory */
#define CSP_ERR_BAD_ARG             (-10002) /* bad argument, bad mode combination, or operation not provided */
#define CSP_ERR_SHORT_BUFFER        (-10003) /* output buffer too small (the needed length is returned) */
#define CSP_ERR_HASH_START_TOO_LONG (-10004) /* hash start value longer than 32 bytes */
#define CSP_ERR_PROCESS_TIMES       (-10005) /* reading the process times failed (entropy source) */
#define CSP_ERR_KEY_GENERATION      (-10006) /* key generation failed */
#define CSP_ERR_DATA_LENGTH         (-10007) /* data length not a multiple of 8 */
#define CSP_ERR_ZERO_HANDLE         (-10008) /* zero (or not a live) context handle */
#define CSP_ERR_TIME_STAMP          (-10012) /* reading the processor time-stamp counter failed */
#define CSP_ERR_NOT_INITIALIZED     (-10013) /* library not initialised, or entropy pool not running */
#define CSP_ERR_POOL_TEST           (-10014) /* the entropy pool failed its statistical tests */

/* DSTU 4145 contexts, process-wide generator, self-tests */
#define DSTU_ERR_BAD_ARG               (-11001) /* bad argument or bad domain parameters */
#define DSTU_ERR_NO_PARAMS             (-11002) /* domain parameters not set */
#define DSTU_ERR_NO_BASE_POINT         (-11003) /* base point not set */
#define DSTU_ERR_NO_PUBLIC_KEY         (-11004) /* public key not set */
#define DSTU_ERR_NO_PRIVATE_KEY        (-11005) /* private key not set */
#define DSTU_ERR_BAD_SIGNATURE         (-11006) /* signature not valid */
#define DSTU_ERR_BAD_BASE_POINT        (-11007) /* bad base point */
#define DSTU_ERR_BAD_ORDER             (-11008) /* bad order of the base point */
#define DSTU_ERR_BAD_POINT             (-11009) /* bad point (public key or peer's key) */
#define DSTU_ERR_BAD_HANDLE            (-11010) /* bad DSTU context handle */
#define DSTU_ERR_RNG_NOT_SEEDED        (-11011) /* random generator not seeded */
#define DSTU_ERR_NO_MEMORY             (-11012) /* out of memory (DSTU contexts) */
#define CSP_ERR_SELFTEST_G28147        (-11013) /* GOST 28147-89 self-test failed */
#define CSP_ERR_SELFTEST_G3411         (-11014) /* GOST 34.311-95 self-test failed */
#define CSP_ERR_SELFTEST_DSTU_SIGN     (-11015) /* DSTU 4145-2002 signature self-test failed */
#define CSP_ERR_SELFTEST_KEY_AGREEMENT (-11016) /* key-agreement self-test failed */
#define CSP_ERR_SELFTEST_RNG           (-11017) /* random generator self-test failed */
#define DSTU_ERR_INTERNAL              (-11040) /* internal arithmetic failure */
