/* Status codes of the PKCS#12 library (facility 0x0B0, "PFX"): bits 31-30 severity, bits 29-20
   facility, bits 19-0 code. Valid C. */
#pragma once

#include <stdint.h>

typedef uint32_t PfxStatus;

#define PFX_FACILITY 0x0B0u

#define PFX_OK                 0x00000000u
#define PFX_E_BAD_ARGUMENT     0xCB000001u /* null out-pointer or a bag type the call does not take */
#define PFX_E_BAD_HANDLE       0xCB000002u /* not a live handle of this library */
#define PFX_E_PKCS12           0xCB000003u /* wrong password, broken MAC, decryption failure */
#define PFX_E_FORMAT           0xCB000004u /* malformed DER or structure, bag not taken */
#define PFX_E_CRYPTO           0xCB000005u /* failure of the algorithm layer */
#define PFX_E_ENCODE           0xCB000006u /* the container could not be encoded */
#define PFX_E_INDEX            0xCB000007u /* index at or beyond the list's length */
#define PFX_E_NOT_REMOVED      0xCB000008u /* the container refused to remove the bag */
#define PFX_E_UNKNOWN_BAG_TYPE 0xC0100002u /* bag type other than 1, 3, 4, 5 */
