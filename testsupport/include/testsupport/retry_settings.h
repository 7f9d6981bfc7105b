// Sets how often and how long the file layer retries a file that another holder keeps, for one scope;
// the settings of other tests are put back when it ends, however the test ends.
#pragma once

#include <baselib/file_handles.h>

namespace testsupport {

class RetrySettings
{
public:
    RetrySettings(int count, int delayMs) : count_(bxFileOpenRetries()), delayMs_(bxFileOpenDelay())
    {
        setShareOpenAttemts(count, delayMs);
    }
    ~RetrySettings() { setShareOpenAttemts(count_, delayMs_); }
    RetrySettings(const RetrySettings&) = delete;
    RetrySettings& operator=(const RetrySettings&) = delete;

private:
    int count_;
    int delayMs_;
};

} // namespace testsupport
