// A list of registered extension formats of a test's own: the process-wide list is put back when
// the scope ends, so the formats a test registers reach no other test.
#pragma once

#include <pkicore/objects/x509/TCXExtList.h>

namespace kstest {

class ExtFormatsScope
{
public:
    ExtFormatsScope() : previous_(setRegisteredExtList(&list_)) {}
    ~ExtFormatsScope() { setRegisteredExtList(previous_); }
    ExtFormatsScope(const ExtFormatsScope&) = delete;
    ExtFormatsScope& operator=(const ExtFormatsScope&) = delete;

    TCXExtList& list() { return list_; }

private:
    TCXExtList list_;
    TCXExtList* previous_;
};

} // namespace kstest
