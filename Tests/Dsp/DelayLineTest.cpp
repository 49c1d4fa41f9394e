#include "DelayLine.h"

#include <gtest/gtest.h>

using SLV::DelayLine;

TEST (DelayLine, PushReturnsTheSamplePushedLengthSamplesEarlier)
{
    DelayLine line;
    line.recreate (2, 5);
    for (int i = 0; i < 23; ++i)
    {
        const double left = line.push (0, 1.0 + i);
        const double right = line.push (1, -1.0 - i);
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
        ASSERT_EQ (newest - oldest, 6);
        for (int k = 0; k < 7; ++k)
        {
            const double expected = i - k >= 0 ? 100.0 + (i - k) : 0.0;
            EXPECT_EQ (newest[-k], expected) << "sample " << i << " back " << k;
        }
    }
}

TEST (DelayLine, ClearEmptiesEveryChannelAndRecreateResizes)
{
    DelayLine line;
    line.recreate (2, 3);
    for (int i = 0; i < 4; ++i)
        line.push (i % 2, 1.0);
    line.clear();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (line.push (0, 0.5), 0.0);
        EXPECT_EQ (line.push (1, 0.5), 0.0);
    }

    line.recreate (1, 1);
    EXPECT_EQ (line.getNumChannels(), 1);
    EXPECT_EQ (line.getLength(), 1);
    EXPECT_EQ (line.push (0, 2.0), 0.0);
    EXPECT_EQ (line.push (0, 3.0), 2.0);
    EXPECT_EQ (*line.newest (0), 3.0);
    EXPECT_EQ (line.oldest (0), line.newest (0));
}
