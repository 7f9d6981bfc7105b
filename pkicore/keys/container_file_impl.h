// The container file on disk: the order of its list sections, whole reads and atomic writes under
// the folder's save lock, the clean-up of temporary copies left by saves that never finished, and
// the stamp that keeps a save from replacing a file another program saved since it was read.
#pragma once

#include <cstdint>

#include <pkicore/export.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCSBaseKeysList.h>
#include <pkicore/objects/TCBaseUserKeysFileHeader.h>

class TCMemoryIOStream;

namespace kvo::keys {

/// A list's type and its flag bit in the container header.
struct ListSection
{
    uint8_t type;
    uint32_t bit;
};
/// The lists in the order of their sections in the stream.
inline constexpr ListSection kListSections[] = {
    {KVO_LIST_NEW_KEYS, KVO_CTX_LIST_NEW_KEYS},
    {KVO_LIST_KEYS, KVO_CTX_LIST_KEYS},
    {KVO_LIST_STORAGE_KEYS, KVO_CTX_LIST_STORAGE_KEYS},
    {KVO_LIST_REQUESTS, KVO_CTX_LIST_REQUESTS},
    {KVO_LIST_CERTS, KVO_CTX_LIST_CERTS},
    {KVO_LIST_SBLOCKS, KVO_CTX_LIST_SBLOCKS},
    {KVO_LIST_PREV_KA_KEYS, KVO_CTX_LIST_PREV_KA_KEYS},
};

/// Reads the container file at path (code page 1251) whole into stream. Under the folder's save
/// lock, temporary copies of the file left by unfinished saves are deleted first; stamp records
/// the bytes read. 0, or the stream's file error e as KVO_E_FILE_WRITE_BASE | (-e & 0xFFFFF).
KvoStatus readContainerFile(const char* path, TCMemoryIOStream& stream,
                            TCBaseUserKeysContext::FileStamp& stamp);

/// Writes the stream's bytes as the container file at path, under the folder's save lock: when
/// stamp names this path and the file no longer holds the bytes it recorded (another program saved
/// it since), nothing is written and KVO_E_UPDATE_CONFLICT is journalled and returned. Otherwise
/// stale temporary copies are deleted and the bytes go to a temporary file beside the target that
/// is the owner's alone from its creation, committed and renamed over the target (a private key
/// file is 0600); stamp then records them. A file error e as KVO_E_FILE_WRITE_BASE | (-e & 0xFFFFF).
PKICORE_TEST_API KvoStatus writeContainerFile(const char* path, TCMemoryIOStream& stream,
                                              TCBaseUserKeysContext::FileStamp& stamp);

} // namespace kvo::keys
