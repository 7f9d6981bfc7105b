// Children forked while other threads convert times through the system's libraries: the service
// library's conversions, the generators' clock, the PKCS#12 library's time texts, the database
// record's dates, the request context's date and the extensions built from a date editor's value;
// all of them at once, and each route alone.
#include <algbridge/algbridge.h>
#include <baselib/TCWinSysTime.h>
#include <baselib/systime.h>
#include <pfxlib/tev_text.h>
#include <pkiapi/TKvoDBDescriptor.h>
#include <pkicore/objects/requests/TKvo509ReqCtx.h>
#include <pkicore/objects/x509/TCX509ExtEntry.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <platform/entropy_sources.h>

#include "zone_lookup_standin.h"

#include <testsupport/fork_children.h>
#include <testsupport/tz_scope.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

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

// Each route converts times `n` times over, on one object where it needs one, and says whether
// the last conversion gave a time. A route makes no other zone lookup and takes no fork-held lock
// between its conversions where it can help it: a thread waiting for such a lock during a fork
// is not inside a lookup, and a route that left the zone lock would hide.

// Through the service library's conversions between UTC and local time.
bool serviceConversions(int n)
{
    bool ok = true;
    for (int i = 0; i < n; ++i) {
        const long t = static_cast<long>(std::time(nullptr));
        ok = localToGM(gmToLocal(t)) == t;
    }
    return ok;
}

// Through the clock the generators are stamped with: the local time.
bool generatorClock(int n)
{
    bool ok = true;
    for (int i = 0; i < n; ++i) {
        ok = kvo::platform::localFileTime() != 0;
    }
    return ok;
}

// Through the PKCS#12 library's text of a time.
bool pfxTimeText(int n)
{
    bool ok = true;
    for (int i = 0; i < n; ++i) {
        ok = !tev::tevTimeText(std::time(nullptr)).empty();
    }
    return ok;
}

// Through the database record: a record filled from an object is dated the start of the local day.
bool recordDates(int n)
{
    TKvo509 empty;
    TKvoDBDescriptor record;
    for (int i = 0; i < n; ++i) {
        (void)record.matchObject(&empty, nullptr, false);
    }
    return record.RegistrationDate != 0;
}

// Through the request context's date, set to now.
bool requestDate(int n)
{
    TKvo509ReqCtx ctx;
    for (int i = 0; i < n; ++i) {
        ctx.setGenTime(0);
    }
    return ctx.getGenTime() != 0;
}

// Through an extension built from what a date and time editor writes: the instant of that local
// clock time.
bool extensionInstant(int n)
{
    TCX509ExtEntry entry;
    if (!entry.parse("tempCertificate?datetime=20250702030405:")) {
        return false;
    }
    bool ok = true;
    for (int i = 0; i < n; ++i) {
        const std::unique_ptr<x509v3ext> ext(entry.createSimpleExt());
        ok = ext != nullptr;
    }
    return ok;
}

// Through the service library's default zone and its record dates: now in local time and back,
// and a date text.
bool defaultZone(int n)
{
    bool ok = true;
    for (int i = 0; i < n; ++i) {
        const TCWinSysTime now(true);
        const auto t = static_cast<std::int32_t>(std::time(nullptr));
        ok = now.asUTC().asTime_t(false) != 0 && !TKvoDBDescriptor::strDateTime(t, true).isEmpty();
    }
    return ok;
}

// What a child converts: through the service library's conversions and default zone, the record's
// date texts and the PKCS#12 library's time text. It leaves out what would take OpenSSL's own
// locks (the record filled from an object, the request date, the extension), which no fork holds.
bool childConversions()
{
    return serviceConversions(1) && defaultZone(1) && pfxTimeText(1);
}

// One way the system's threads come to convert times.
struct Route
{
    const char* name;
    bool (*convert)(int n);
};

// A route is shown by its name.
void PrintTo(const Route& route, std::ostream* os)
{
    *os << route.name;
}

const Route kService{"ServiceConversions", serviceConversions};
const Route kClock{"GeneratorClock", generatorClock};
const Route kPfxText{"PfxTimeText", pfxTimeText};
const Route kRecord{"RecordDates", recordDates};
const Route kRequest{"RequestDate", requestDate};
const Route kExtension{"ExtensionInstant", extensionInstant};
const Route kDefaultZone{"DefaultZone", defaultZone};

// Threads of the system converting times over and over, as long as the object lives: `perRoute`
// threads for each route given (a route given twice gets twice as many).
class ConvertingThreads
{
public:
    ConvertingThreads(const std::vector<Route>& routes, int perRoute)
    {
        for (const Route& r : routes) {
            threads_.emplace_back(std::make_unique<BusyThreads>(perRoute, [r] { (void)r.convert(100); }));
        }
    }

private:
    std::vector<std::unique_ptr<BusyThreads>> threads_;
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
    TESTSUPPORT_SKIP_WHERE_FORKS_BESIDE_THREADS_HANG();
    for (const char* zone : {"Europe/Kyiv", "UTC"}) {
        SCOPED_TRACE(zone);
        const TzScope tz(zone);
        RandomCtx before;
        ASSERT_EQ(Kvo_CSPRandomCreateCtx(&before.h), CSP_OK);
        ForkTally tally;
        {
            const ConvertingThreads converting({kService, kDefaultZone, kRecord, kPfxText}, 1);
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

// A child that converts times itself while its parent's threads convert times through every route
// at once. The system's zone lookups all go through locks that a fork holds, so none of its threads
// is inside the C library's lookup, nor holds the default zone, when a child is made: were one to
// be, the child's own first lookup would wait for ever (one child in ten or more did).
TEST(ForkedChild, ConvertsTimesWhileOtherThreadsConvertTimes)
{
    TESTSUPPORT_SKIP_WHERE_FORKS_BESIDE_THREADS_HANG();
    for (const char* zone : {"Europe/Kyiv", "UTC"}) {
        SCOPED_TRACE(zone);
        const TzScope tz(zone);
        ForkTally tally;
        {
            const ConvertingThreads converting(
                {kService, kDefaultZone, kClock, kPfxText, kRecord, kRequest, kExtension}, 1);
            tally = forkChildren(300, childConversions);
        }
        EXPECT_EQ(tally.hung, 0);
        EXPECT_EQ(tally.failed, 0);
    }
}

class ForkedChildByRoute : public ::testing::TestWithParam<Route>
{
};

// A child that converts times while its parent's threads convert times through one route alone,
// under the stand-in for the C library's lookup lock, which a fork finds held whenever a thread is
// inside a lookup that no fork-held zone lock covers. A route whose lookups leave the zone lock
// shows itself in nearly every child: they wait for ever at their first lookup. (Without the
// stand-in one child in a hundred or fewer did, for most routes: the lookups are brief, and the
// fork parks a thread that allocates before it copies the process.)
TEST_P(ForkedChildByRoute, ConvertsTimesWhileOtherThreadsConvertTimes)
{
    TESTSUPPORT_SKIP_WHERE_FORKS_BESIDE_THREADS_HANG();
    const Route route = GetParam();
    const TzScope tz("Europe/Kyiv");
    ASSERT_TRUE(route.convert(1));
    ForkTally tally;
    {
        const ZoneLookupStandIn standIn;
        const ConvertingThreads converting({route}, 3);
        tally = forkChildren(40, childConversions);
    }
    EXPECT_EQ(tally.hung, 0);
    EXPECT_EQ(tally.failed, 0);
}

INSTANTIATE_TEST_SUITE_P(Routes, ForkedChildByRoute,
                         ::testing::Values(kService, kClock, kPfxText, kRecord, kRequest, kExtension),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             return std::string(info.param.name);
                         });
