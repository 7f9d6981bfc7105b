// The journal grabber: the lines of one operation captured with their codes while the journal's
// output keeps working, and the output put back when the grabber stops.
#include <app/shell/TCLogGrabber.h>

#include <baselib/TCString.h>
#include <baselib/journal.h>

#include <testsupport/journal_recorder.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The last test needs only the address of this function, to tell whether the journal's output
// pointer was changed; a line that reaches it is dropped.
std::int32_t otherOutput(std::int32_t, const char*)
{
    return 0;
}

TEST(LogGrabber, KeepsTheJournalLinesOfOneOperationAndRestoresTheOutput)
{
    testsupport::JournalRecorder recorder;
    // Read after the recorder is built and before the grabber is, so this is the output the
    // grabber replaces and has to put back.
    const THLogOutFunc before = csGetHLogOutFunc();
    {
        TCLogGrabber grabber;
        EXPECT_EQ(csGetHLogOutFunc(), &logGrabberOut);
        // The code has its top bit set, so it goes in as a negative int and is cast back to
        // unsigned for the comparison below. The bytes above 0x7F must come back unchanged.
        BX_HLogFmtText(static_cast<int>(0xC0400005u), "step %d of %s", 1, "\xE7\xE0\xEF\xE8\xF1\xFC");
        BX_HLogFmtText(0, "done");
        // With false the captured lines outlive the stop and can still be read; stop(true) in the
        // next test leaves a count of 0.
        grabber.stop(false);
        EXPECT_EQ(csGetHLogOutFunc(), before) << "the previous output is back";
        BX_HLogFmtText(0, "after the operation");

        // Two, not three: the line written after the stop is not captured. The assertion ends the
        // test before text(1) could be asked for a missing line.
        ASSERT_EQ(grabber.count(), 2);
        EXPECT_EQ(std::string(grabber.text(0).c_str()), "step 1 of \xE7\xE0\xEF\xE8\xF1\xFC");
        EXPECT_EQ(static_cast<std::uint32_t>(grabber.code(0)), 0xC0400005u);
        EXPECT_EQ(std::string(grabber.text(1).c_str()), "done");
        EXPECT_EQ(grabber.code(1), 0);
    }
    EXPECT_TRUE(recorder.has(0xC0400005u, "step 1")) << "the lines still reached the output that was there";
    EXPECT_TRUE(recorder.has(0, "after the operation"));
    EXPECT_EQ(csGetHLogOutFunc(), before);
}

TEST(LogGrabber, SecondGrabberTakesTheLinesAndLeavesNoneCurrentWhenItStops)
{
    testsupport::JournalRecorder recorder;
    const THLogOutFunc before = csGetHLogOutFunc();
    TCLogGrabber first;
    {
        TCLogGrabber second;
        BX_HLogFmtText(0, "to the second");
        EXPECT_EQ(first.count(), 0);
        EXPECT_EQ(second.count(), 1);
        second.stop(false);
        // The second grabber started while logGrabberOut was already installed, so restoring the
        // previous output leaves that function in place with no grabber behind it. The first does
        // not become current again by itself.
        EXPECT_EQ(csGetHLogOutFunc(), &logGrabberOut) << "the second puts back what it replaced";
        BX_HLogFmtText(0, "to nobody");
        EXPECT_EQ(first.count(), 0);
        EXPECT_EQ(second.count(), 1);
    }
    EXPECT_EQ(logGrabberOut(0, "direct"), 0) << "without a current grabber nothing is kept";
    // logGrabberOut is still the installed output here, yet the final stop must bring back the one
    // from before both grabbers, so this restart must not lose it.
    first.start(false);
    BX_HLogFmtText(0, "to the first again");
    EXPECT_EQ(first.count(), 1);
    first.stop(true);
    EXPECT_EQ(first.count(), 0);
    EXPECT_EQ(csGetHLogOutFunc(), before);
    EXPECT_TRUE(recorder.has(0, "to the first again"));
}

TEST(LogGrabber, StoppedGrabberLeavesALaterOutputAlone)
{
    testsupport::JournalRecorder recorder;
    const THLogOutFunc before = csGetHLogOutFunc();
    {
        TCLogGrabber grabber;
        grabber.stop(false);
        // Installed between the explicit stop and the destructor, which runs at the closing brace
        // and finds an output that is not the grabber's.
        csSetHLogOutFunc(&otherOutput);
    }
    EXPECT_EQ(csGetHLogOutFunc(), &otherOutput) << "the destructor's stop must not undo a later output";
    csSetHLogOutFunc(before);
}

} // namespace
