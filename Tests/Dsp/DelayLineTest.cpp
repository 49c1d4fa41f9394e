/*
 * Checks the delay line against results known in advance: the delay of single pushes, the window
 * of recent samples, clearing and resizing, and block pushes against single ones. Samples are only
 * moved, never computed with, so the comparisons are exact.
 */
#include "DelayLine.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using SLV::DelayLine;

TEST (DelayLine, PushReturnsTheSamplePushedLengthSamplesEarlier)
{
    DelayLine line;
    line.recreate (2, 5);
    for (int i = 0; i < 23; ++i)
    {
        const double left = line.push (0, 1.0 + i);
        const double right = line.push (1, -1.0 - i);
        // With length 5 the push at i = 5 returns the sample of i = 0, which is 1.0; the five
        // before it return the initial zeros.
        EXPECT_EQ (left, i < 5 ? 0.0 : 1.0 + (i - 5)) << i;
        EXPECT_EQ (right, i < 5 ? 0.0 : -1.0 - (i - 5)) << i;
    }
}

TEST (DelayLine, WindowIsContiguousNewestToOldestAtEveryWritePosition)
{
    DelayLine line;
    line.recreate (1, 7);
    for (int i = 0; i < 40; ++i)
    {
        line.push (0, 100.0 + i);
        const double* newest = line.newest (0);
        const double* oldest = line.oldest (0);
        // Seven samples span six steps, with the newest at the higher address.
        ASSERT_EQ (newest - oldest, 6);
        for (int k = 0; k < 7; ++k)
        {
            // At i = 2 the window reads 102, 101, 100 and then four zeros.
            const double expected = i - k >= 0 ? 100.0 + (i - k) : 0.0;
            EXPECT_EQ (newest[-k], expected) << "sample " << i << " back " << k;
        }
    }
}

TEST (DelayLine, ClearEmptiesEveryChannelAndRecreateResizes)
{
    DelayLine line;
    line.recreate (2, 3);
    // Two pushes per channel leave a line of length 3 partly filled when it is cleared.
    for (int i = 0; i < 4; ++i)
        line.push (i % 2, 1.0);
    line.clear();
    // Three pushes read out the whole length; a fourth would return the first 0.5.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (line.push (0, 0.5), 0.0);
        EXPECT_EQ (line.push (1, 0.5), 0.0);
    }

    // At length 1 a push returns the one before it, and newest and oldest are the same sample.
    line.recreate (1, 1);
    EXPECT_EQ (line.getNumChannels(), 1);
    EXPECT_EQ (line.getLength(), 1);
    EXPECT_EQ (line.push (0, 2.0), 0.0);
    EXPECT_EQ (line.push (0, 3.0), 2.0);
    EXPECT_EQ (*line.newest (0), 3.0);
    EXPECT_EQ (line.oldest (0), line.newest (0));
}

TEST (DelayLine, StretchesOfAnyLengthGiveWhatSinglePushesGive)
{
    // Stretches shorter and longer than the line (many times longer for the short ones),
    // across the wrap point, and lines of length 0 (a straight pass), 1 and 2.
    for (int length : { 0, 1, 2, 5, 64, 2689 })
    {
        SCOPED_TRACE (length);
        DelayLine stretched, single;
        stretched.recreate (2, length);
        single.recreate (2, length);
        std::mt19937 generator ((uint32_t) length + 1);
        // Length 1 gives stretches of 1 to 73 samples, length 2689 of 1 to 8137.
        std::uniform_int_distribution<int> stretch (1, 3 * length + 70);
        std::uniform_real_distribution<double> value (-1.0, 1.0);
        std::vector<double> in, out, expected;
        for (int round = 0; round < 200; ++round)
        {
            const int n = stretch (generator);
            for (int ch = 0; ch < 2; ++ch)
            {
                in.resize ((size_t) n);
                for (auto& x : in)
                    x = value (generator);
                out.assign ((size_t) n, 0.0);
                stretched.pushBlock (ch, n, in.data(), out.data());
                for (int i = 0; i < n; ++i)
                {
                    // A line of length 0 stores nothing, so the input itself is expected.
                    const double e = length == 0 ? in[(size_t) i] : single.push (ch, in[(size_t) i]);
                    ASSERT_EQ (out[(size_t) i], e) << "round " << round << " channel " << ch << " sample " << i;
                }
            }
            // For length 0 this loop does not run, so no window is asked for.
            for (int k = 0; k < length; ++k)
                ASSERT_EQ (stretched.newest (1)[-k], single.newest (1)[-k]) << "window after round " << round;
        }
    }
}
