// A stand-in for the C library's zone-lookup lock in fork tests, which a fork finds held whenever a
// thread is inside a lookup that the system's fork-held zone locks do not cover.
#pragma once

/// While it lives, every call of the C library's zone lookups in the process (localtime_r,
/// gmtime_r, mktime, timegm, tzset, from any module, OpenSSL's among them) is made under a lock of
/// the test program's, as the C library makes it under its own; and a thread inside a lookup once
/// a fork holds every fork-held lock of the process stays there, holding that lock, until the
/// fork is over. A lookup made under one of the system's zone locks cannot be under way then (the
/// fork holds that lock), so a thread is found inside only when its lookup leaves the zone locks;
/// a child forked then waits for ever at its own first lookup, as it would on the C library's lock
/// had the fork met the thread inside. (The C library's lock is held too briefly for a test to see
/// that reliably: a thread that allocates around its lookups, as OpenSSL's setters do, is parked
/// in the allocator by the fork before the copy is made.) One at a time, made and ended while no
/// other thread converts times.
class ZoneLookupStandIn
{
public:
    ZoneLookupStandIn();
    ~ZoneLookupStandIn();
    ZoneLookupStandIn(const ZoneLookupStandIn&) = delete;
    ZoneLookupStandIn& operator=(const ZoneLookupStandIn&) = delete;
};
