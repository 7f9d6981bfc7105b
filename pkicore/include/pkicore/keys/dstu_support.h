// DSTU 4145 support functions of the key layer: number and point records to and from key items,
// key agreement set-up and GOST 28147 key records; the helpers below the key layer (byte order,
// algorithm words, standard curves, random bytes) come with it.
#pragma once

#include <algbridge/algbridge.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/export.h>
#include <pkicore/ossl/dstu/dstu_helpers.h>

class TCSBaseBuff;
class TCNSDstuDH;
class TCPrivateKey;
struct GOST28147_KEY;

extern "C" {

/// Number record from a key item: length byte, then the item's bytes.
PKICORE_API void baseKeyToBigNum(const TCSBaseBuff* key, __Kvo_CDSTUBigNum* num);
/// The item takes the number's bytes and size.
PKICORE_API void bigNumToBaseKey(const __Kvo_CDSTUBigNum* num, TCSBaseBuff* key);
/// Point record from an item: compressed, x takes all bytes; else x the first half, y the second.
PKICORE_API void baseKeyToDSTUPoint(const TCSBaseBuff* key, __Kvo_CDSTUPoint* point, int compressed);
/// The item takes x's bytes then y's.
PKICORE_API void dstuPointToBaseKey(const __Kvo_CDSTUPoint* point, TCSBaseBuff* key);
/// Sets the word's named curve on dh, turns its checks on and generates a key pair; pub gets
/// the public point (x then y). 0xC0800004 when the word names no standard curve.
PKICORE_API KvoStatus Kvo_InitDH(TCNSDstuDH* dh, TCSBaseBuff* pub, unsigned word);
/// Fills gkey (a new record when null; free it with GOST28147_KEY_free) with the key bytes and,
/// when the key's parameters carry an S-block, its 64 stored bytes. Null on failure (a given
/// record may then be partly filled).
PKICORE_API GOST28147_KEY* privateKey2GostKey(const TCPrivateKey* key, GOST28147_KEY* gkey);
/// Fills key (a new one when null; the caller deletes it) from a GOST 28147 key record:
/// parameters of kind 0x180 with the record's S-block (64 packed bytes or 128 entries), and the
/// key bytes. Null for a missing key or a malformed S-block.
PKICORE_API TCPrivateKey* gostKey2privateKey(const GOST28147_KEY* gkey, TCPrivateKey* key);

} // extern "C"
