// The service library's message ranges: negative library codes with a text table or a text
// function, kept by one process-wide manager.
#pragma once

#include <baselib/TCNSCollection.h>
#include <baselib/export.h>
#include <baselib/messages.h>

#include <cstdint>
#include <shared_mutex>

/// One range of library codes low..high (inclusive) with its texts.
struct BASELIB_API TCModuleMessagesInfo
{
    TCModuleMessagesInfo(int low, int high, const char** table, TBxlTextFunc textFn)
        : low(low), high(high), table(table), textFn(textFn)
    {
    }
    TCModuleMessagesInfo(const TCModuleMessagesInfo&) = default;
    TCModuleMessagesInfo& operator=(const TCModuleMessagesInfo&) = default;

    bool contains(int code) const { return low <= code && code <= high; }
    /// The text of a code of this range: textFn's result when set, else table[high - code], else null.
    const char* text(int code) const;

    int32_t low;
    int32_t high;
    const char** table; // not owned; text of code c is table[high - c]
    TBxlTextFunc textFn;
};

/// The registered ranges in registration order, owning heap copies of them. Registration and
/// lookups may run on different threads (a library loaded late registers while others read), so
/// the manager's own operations take its lock; the inherited collection operations do not.
class BASELIB_API TCModuleMessagesManager : public TCNSCollection
{
public:
    TCModuleMessagesManager();

    /// The first range containing the code, or null.
    TCModuleMessagesInfo* getModuleByCode(int code);
    bool isRegisteredCode(int code);
    /// As bxlMessageByCode.
    const char* getMessageText(int code);
    /// Adds a copy of info unless a registered range already contains its low end.
    void addInfo(const TCModuleMessagesInfo* info);
    void addInfo(int low, int high, const char** table, TBxlTextFunc textFn);
    /// Frees and removes the range containing low when its low equals low or its high equals high.
    void removeInfo(int low, int high);

private:
    TCModuleMessagesInfo* findLocked(int code) const;

    mutable std::shared_mutex lock_;
};

/// The process-wide manager; lives until the process ends, so libraries torn down late can still
/// look texts up.
BASELIB_API TCModuleMessagesManager* getDefModuleMessagesManager();
