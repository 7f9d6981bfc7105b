// DSTU 4145 helpers below the key layer: byte order, number records, point forms through the
// provider, algorithm words and object numbers, standard curves and random bytes.
#pragma once

#include <cstdint>

#include <algbridge/algbridge.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/export.h>

extern "C" {

/// Writes n bytes of src into dst in reverse order (src and dst may be the same); returns n.
PKICORE_API int ecReverceArray(const void* src, void* dst, int n);
/// The same, returning dst.
PKICORE_API void* ec_reverceBuf(const void* src, void* dst, int n);
/// Copies a number's bytes out (reversed when asked). When *len is not 0 and below the number's
/// length, *len gets the needed length and null is returned; else *len gets the length and out
/// is returned (null out: the length only). Null num or len: null, nothing written.
PKICORE_API void* Kvo_BNGet(const __Kvo_CDSTUBigNum* num, void* out, int* len, int reverse);
/// Fills a number record: len capped at 256, value zeroed, bytes copied (reversed when asked),
/// the length byte set to len's low 8 bits. Returns num (null for a null num).
PKICORE_API __Kvo_CDSTUBigNum* Kvo_BNSet(__Kvo_CDSTUBigNum* num, const void* data, int len, int reverse);
/// Rewrites the record's base point in the requested form (B, x and y padded to the field's
/// byte length) through a temporary signature context, parameters set unchecked. The record is
/// unchanged on failure. Returns 0 or the first failing step's status.
PKICORE_API KvoStatus DSTU_PackBasePoint(__Kvo_CDSTUDomainParams* params, int compressed);
/// The same for a public point, set with checking under the parameters.
PKICORE_API KvoStatus DSTU_PackPubKey(__Kvo_CDSTUDomainParams* params, __Kvo_CDSTUPoint* point,
                                      int compressed);
/// The DSTU 4145 algorithm word of an object number: 0x400 for 1017 and 1018, 0x401..0x40A for
/// the standard curves 1019..1028, 0 for any other number.
PKICORE_API int nid2DSTUAlg(int nid);
PKICORE_API int dstuAlg2nid(unsigned word);
PKICORE_API int vlm_namedCurveByNid(int nid);
PKICORE_API int vlm_nidByAlgFlags(unsigned word);
PKICORE_API int Kvo_AlgID2Nid(unsigned word);
PKICORE_API unsigned Kvo_Nid2AlgID(int nid);
/// The standard-curve record named by a DSTU algorithm word (curve 1..10, bit 0x80 ignored).
PKICORE_API const __Kvo_CDSTUDomainParams* getNamedCurveParams(unsigned word);
/// n random bytes; 0xC080001B when no generator context could be made.
PKICORE_API KvoStatus Kvo_GenRandom(void* buf, int n);
/// Replaces the file at path (a code page 1251 text) by the 1052-byte record as C source text, whole
/// or not at all; silent when it cannot be saved (an existing file then stays as it was).
PKICORE_API void Kvo_DomainParamsSaveToFile(const __Kvo_CDSTUDomainParams* params, const char* path);
/// The long name of the object of dstuAlg2nid(word) (code page 1251, static), or
/// "Неизвестный алгоритм" when there is none or the word's curve number (its low four bits) is
/// past the ten standard curves.
PKICORE_API const char* Kvo_GetAlgIDDescription(unsigned word);
PKICORE_API KvoStatus initDSTU4145Csps();
PKICORE_API void setDSTU_ValidateParsMode(int v);
PKICORE_API int DSTU_ValidateParsMode();

} // extern "C"
