// The facility registry: one text function per status facility, the first registration wins;
// and the library's own facilities "CL" and "OS" with its message range.
#include <baselib/messages.h>

#include <baselib/TCModuleMessagesManager.h>
#include <baselib/TCVector.h>
#include <baselib/status_codes.h>

#include "bxl_message_table.h"
#include "messages_impl.h"

#include <cstring>
#include <mutex>
#include <shared_mutex>

namespace {

const char kUnregisteredSource[] = "Незарегистрированный источник сообщения";

struct FacilityEntry
{
    int32_t facility;
    TBxlTextFunc textFn;
    const char* name;
    const char* caption;
};

int compareFacility(void* a, void* b, int)
{
    const int32_t x = static_cast<FacilityEntry*>(a)->facility;
    const int32_t y = static_cast<FacilityEntry*>(b)->facility;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The sorted table of facilities. Registration happens in library start-up but a library loaded
// later may register while other threads look texts up, hence the lock; text functions are
// called outside it.
class FacilityRegistry
{
public:
    int add(const FacilityEntry& entry)
    {
        const std::unique_lock guard(lock_);
        FacilityEntry e = entry;
        return entries_.insert(&e); // duplicates off: the entry already there stays
    }

    bool find(uint32_t code, FacilityEntry& out)
    {
        FacilityEntry key{static_cast<int32_t>(bxl::facilityOf(code)), nullptr, nullptr, nullptr};
        const std::shared_lock guard(lock_);
        int index = 0;
        if (!entries_.search(&key, index)) {
            return false;
        }
        out = *static_cast<FacilityEntry*>(entries_.at(index));
        return true;
    }

private:
    std::shared_mutex lock_;
    TCSortedVector entries_{sizeof(FacilityEntry), 8, 4, compareFacility};
};

FacilityRegistry& facilities()
{
    // Never destroyed: libraries unloaded after this one may still ask for texts at exit.
    static auto* const registry = new FacilityRegistry();
    return *registry;
}

} // namespace

int BRTL_AddFacilityMessages(int facility, TBxlTextFunc textFn, const char* name, const char* caption)
{
    const FacilityEntry entry{static_cast<int32_t>(bxl::facilityOf(static_cast<uint32_t>(facility))), textFn,
                              name != nullptr ? name : "", caption != nullptr ? caption : ""};
    return facilities().add(entry);
}

const char* BRTL_GetTextMessage(int code)
{
    FacilityEntry entry{};
    // A facility registered without a text function has no texts either.
    if (!facilities().find(static_cast<uint32_t>(code), entry) || entry.textFn == nullptr) {
        return kUnregisteredSource;
    }
    return entry.textFn(code);
}

const char* bx_message(int code)
{
    return BRTL_GetTextMessage(code);
}

const char* BRTL_GetFacilityText(int code)
{
    FacilityEntry entry{};
    return facilities().find(static_cast<uint32_t>(code), entry) ? entry.name : "";
}

const char* BRTL_GetFacilityCaption(int code)
{
    FacilityEntry entry{};
    return facilities().find(static_cast<uint32_t>(code), entry) ? entry.caption : "";
}

void registerBxlMessages(int low, int high, const char** table, TBxlTextFunc textFn)
{
    getDefModuleMessagesManager()->addInfo(low, high, table, textFn);
}

void unregisterBxlMessages(int low, int high)
{
    getDefModuleMessagesManager()->removeInfo(low, high);
}

int isMessageCodeRegistered(int code)
{
    return getDefModuleMessagesManager()->isRegisteredCode(code) ? 1 : 0;
}

const char* bxlMessageByCode(int code)
{
    return getDefModuleMessagesManager()->getMessageText(code);
}

const char* bxlClFacilityText(int code)
{
    // The code within the facility is the library result code negated.
    return bxlMessageByCode(-static_cast<int>(static_cast<uint32_t>(code) & bxl::kCodeMask));
}

const char* bxlOsFacilityText(int code)
{
    // strerrordesc_np gives the run time's fixed English texts (static, thread safe) and null for
    // numbers it does not know.
    const char* text = strerrordesc_np(static_cast<int>(static_cast<uint32_t>(code) & bxl::kCodeMask));
    return text != nullptr ? text : "Unknown error";
}

void bxlRegisterLibraryMessages()
{
    registerBxlMessages(bxl::kFirstCode, bxl::kLastCode, kBxlMessageTable, nullptr);
    BRTL_AddFacilityMessages(static_cast<int>(bxl::kFacilityCL), bxlClFacilityText, "CL", "Утилиты");
    BRTL_AddFacilityMessages(static_cast<int>(bxl::kFacilityOS), bxlOsFacilityText, "OS",
                             "Операционная система");
}
