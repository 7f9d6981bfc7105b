// Database identifiers of base and delta CRLs.
#include <pkicore/objects/crl/crl_db_ids.h>

#include <cstring>

namespace {

constexpr unsigned kBaseIdChars = 64;
constexpr std::size_t kDeltaIdChars = 32;

} // namespace

TCString getDeltaDBIDStr(const TCString& id)
{
    // An identifier of 64 characters yields its first 32; a shorter one comes back whole.
    if (id.length() < kBaseIdChars) {
        return id;
    }
    TCString half;
    half.setString(id.c_str(), id.length() / 2);
    return half;
}

bool isDeltaCrlDBIDStr(const char* id)
{
    // Null counts as delta, as does a length of exactly 32.
    return id == nullptr || std::strlen(id) <= kDeltaIdChars;
}
