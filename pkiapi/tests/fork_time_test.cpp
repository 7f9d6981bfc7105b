// Children forked while other threads convert times through the system's libraries: the service
// library's conversions, the database record's dates and the PKCS#12 library's time texts.
#include <algbridge/algbridge.h>
#include <baselib/TCWinSysTime.h>
#include <baselib/systime.h>
#include <pfxlib/tev_text.h>
#include <pkiapi/TKvoDBDescriptor.h>
#include <pkicore/objects/x509/TKvo509.h>

#include <testsupport/fork_children.h>
#include <testsupport/tz_scope.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace {

using testsupport::BusyThreads;
using testsupport::forkChildren;
using testsupport::ForkTally;

// A generator context that is destroyed with its scope.
struct RandomCtx
{
    ~RandomCtx()
    {
        if (h != 0) {
            Kvo_CSPRandomDestroyCtx(h);
        }
    }
    CSPHandle h = 0;
};

// Converts times through the service library's functions.
void serviceConversions()
{
    const long t = static_cast<long>(std::time(nullptr));
    (void)localToGM(gmToLocal(t));
    TCWinSysTime now(true);
    (void)now.asUTC().asTime_t(false);
}

// Converts times through the database record: a record filled from an object is dated the start
// of the local day.
void recordDates()
{
    TKvo509 empty;
    TKvoDBDescriptor record;
    (void)record.matchObject(&empty, nullptr, false);
    (void)TKvoDBDescriptor::strDateTime(static_cast<std::int32_t>(std::time(nullptr)), true);
}

// Threads of the system converting times over and over, as long as the object lives.
struct ConvertingThreads
{
    BusyThreads service{2, serviceConversions};
    BusyThreads records{1, recordDates};
    BusyThreads pfxTexts{1, [] { (void)tev::tevTimeText(std::time(nullptr)); }};
};

} // namespace

// Each time conversion asks the C library's zone lookup, which holds a lock of its own while it
// works; a fork carries that lock over as the converting thread held it, and no thread of the
// child ever releases it. A child's first draw stamps its generator with the local time: a
// generator that asked the zone lookup for it waited for ever in about half the children, in
// Europe/Kyiv and in UTC alike. Every child makes the draws that stamp: from a context made before
// the fork (renewed in the child) and from one of its own.
TEST(ForkedChild, DrawsWhileOtherThreadsConvertTimes)
{
    for (const char* zone : {"Europe/Kyiv", "UTC"}) {
        SCOPED_TRACE(zone);
        const TzScope tz(zone);
        RandomCtx before;
        ASSERT_EQ(Kvo_CSPRandomCreateCtx(&before.h), CSP_OK);
        ForkTally tally;
        {
            const ConvertingThreads converting;
            const CSPHandle inherited = before.h;
            tally = forkChildren(100, [inherited] {
                std::uint8_t a[16], b[16];
                RandomCtx own;
                return Kvo_CSPRandomGenerateBuffer(inherited, a, sizeof a) == CSP_OK &&
                       Kvo_CSPRandomCreateCtx(&own.h) == CSP_OK &&
                       Kvo_CSPRandomGenerateBuffer(own.h, b, sizeof b) == CSP_OK;
            });
        }
        EXPECT_EQ(tally.hung, 0);
        EXPECT_EQ(tally.failed, 0);
    }
}

// A child that converts times itself, through the functions its parent's threads were using at the
// fork: the service library's conversions and default zone, the database record's date texts and
// the PKCS#12 library's time text. The system's zone lookups all go through locks that a fork
// holds, so none of its threads is inside the C library's lookup, nor holds the default zone, when
// a child is made: were one to be, the child's own first lookup would wait for ever (one child in
// ten or more did). The child leaves out the record filled from an object, which would take
// OpenSSL's own locks, which no fork holds.
TEST(ForkedChild, ConvertsTimesWhileOtherThreadsConvertTimes)
{
    for (const char* zone : {"Europe/Kyiv", "UTC"}) {
        SCOPED_TRACE(zone);
        const TzScope tz(zone);
        ForkTally tally;
        {
            const ConvertingThreads converting;
            tally = forkChildren(300, [] {
                serviceConversions();
                const auto now = static_cast<std::int32_t>(std::time(nullptr));
                return !TKvoDBDescriptor::strDateTime(now, true).isEmpty() &&
                       !tev::tevTimeText(std::time(nullptr)).empty();
            });
        }
        EXPECT_EQ(tally.hung, 0);
        EXPECT_EQ(tally.failed, 0);
    }
}
