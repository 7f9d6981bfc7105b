// The service library's message ranges and the process-wide manager that keeps them.
#include <baselib/TCModuleMessagesManager.h>

#include <mutex>

// Finds the text of a status code through registered ranges, each backed by a function or a table.
// Lookups search the ranges under a shared lock, while adding and removing take it exclusively. A
// code without a usable range falls back to BRTL_GetTextMessage.
const char* TCModuleMessagesInfo::text(int code) const
{
    if (textFn != nullptr) {
        return textFn(code);
    }
    if (table != nullptr && contains(code)) {
        // The table runs downward from the high end: with high = -100, code -103 reads entry 3.
        // The subtraction is done in 64 bits so that a wide range cannot overflow it.
        return table[static_cast<int64_t>(high) - code];
    }
    return nullptr;
}

TCModuleMessagesManager::TCModuleMessagesManager() : TCNSCollection(4, 4) {}

// The caller must already hold lock_, shared or exclusive. The first range in collection order
// that contains the code wins.
TCModuleMessagesInfo* TCModuleMessagesManager::findLocked(int code) const
{
    for (int i = 0; i < getCount(); ++i) {
        auto* info = static_cast<TCModuleMessagesInfo*>(at(i));
        if (info->contains(code)) {
            return info;
        }
    }
    return nullptr;
}

TCModuleMessagesInfo* TCModuleMessagesManager::getModuleByCode(int code)
{
    const std::shared_lock guard(lock_);
    return findLocked(code);
}

bool TCModuleMessagesManager::isRegisteredCode(int code)
{
    const std::shared_lock guard(lock_);
    return findLocked(code) != nullptr;
}

const char* TCModuleMessagesManager::getMessageText(int code)
{
    TCModuleMessagesInfo range(0, -1, nullptr, nullptr);
    bool found = false;
    {
        const std::shared_lock guard(lock_);
        if (const TCModuleMessagesInfo* info = findLocked(code)) {
            // Copied by value, because removeInfo may take the entry away as soon as the lock is
            // dropped.
            range = *info;
            found = true;
        }
    }
    // The text function runs outside the lock: it may itself look texts up.
    if (found && (range.textFn != nullptr || range.table != nullptr)) {
        return range.text(code);
    }
    return BRTL_GetTextMessage(code);
}

void TCModuleMessagesManager::addInfo(const TCModuleMessagesInfo* info)
{
    if (info == nullptr) {
        return;
    }
    const std::unique_lock guard(lock_);
    // Only the low end is tested: if a range already covers it, the new one is dropped, so
    // registering the same range twice keeps the first.
    if (findLocked(info->low) != nullptr) {
        return;
    }
    insert(new TCModuleMessagesInfo(*info));
}

void TCModuleMessagesManager::addInfo(int low, int high, const char** table, TBxlTextFunc textFn)
{
    const TCModuleMessagesInfo info(low, high, table, textFn);
    addInfo(&info);
}

void TCModuleMessagesManager::removeInfo(int low, int high)
{
    const std::unique_lock guard(lock_);
    TCModuleMessagesInfo* info = findLocked(low);
    // One matching end is enough. With 10..20 registered, (10, 99) and (15, 20) remove it, while
    // (15, 18) leaves it.
    if (info != nullptr && (info->low == low || info->high == high)) {
        free(info);
    }
}

TCModuleMessagesManager* getDefModuleMessagesManager()
{
    // Never destroyed: libraries unloaded after this one may still ask for texts at exit.
    static auto* const manager = new TCModuleMessagesManager();
    return manager;
}
