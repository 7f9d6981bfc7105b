// The lock waited for at most a given time.
#include "components/common/TWaitLock.h"

// Gives a lock that its holding thread may take again and that others can wait for with a time
// limit. The mutex guards only holder_ and depth_; waiting threads sleep until depth_ is 0, and
// each successful lock needs its own unlock.
void TWaitLock::lock()
{
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> state(state_);
    if (depth_ == 0 || holder_ != me) {
        freed_.wait(state, [this] { return depth_ == 0; });
        holder_ = me;
    }
    ++depth_;
}

bool TWaitLock::try_lock_for(std::chrono::milliseconds wait)
{
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> state(state_);
    if (depth_ == 0 || holder_ != me) {
        if (!freed_.wait_for(state, wait, [this] { return depth_ == 0; })) {
            // On a timeout neither holder nor depth has changed, so no unlock is due.
            return false;
        }
        holder_ = me;
    }
    ++depth_;
    return true;
}

void TWaitLock::unlock()
{
    {
        const std::lock_guard<std::mutex> state(state_);
        if (--depth_ != 0) {
            return;
        }
        holder_ = std::thread::id();
    }
    freed_.notify_one();
}
