// A scripted key-storage device plug-in for the device host's tests: the test sets the state, the
// plug-in's devices act on it and count what was called.
#pragma once

#include <cstdint>

struct FakeDevState
{
    char symbol = 'F';
    char correctPin[33] = "1234";
    std::uint32_t openStatus = 0; // returned by open when not 0
    unsigned options = 5;         // returned by _getOptions
    int failWrites = 0;           // object writes still to fail (each failing one counts down)
    int mediaCount = 2;           // media seen by enumDevices
    int created = 0;
    int destroyed = 0;
    int opens = 0;
    int closes = 0;
    int pinChecks = 0;
    char lastCreateName[64] = {};
    char mediaId[40] = {}; // the media identifier when not empty (else the prefix and serial)
};

/// The plug-in's one state (exported by the plug-in as "fakedev_state").
using FakeDevStateFunc = FakeDevState* (*)();
