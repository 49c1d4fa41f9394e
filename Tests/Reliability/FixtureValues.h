#pragma once

// The parameter values of the state fixture Tests/Fixtures/state-v3.0.0.bin, normalised (a
// switch or choice at position p of n choices reads p / (n - 1)). The fixture writer sets
// them and the compatibility test expects them; every parameter not listed is at its default.
// Three link switches are off and three on, with linked partners at different values, so a
// restore that let a link move a partner would show.

#include <array>

namespace SLV::Reliability
{
struct FixtureValue
{
    const char* id;
    float value;
};

constexpr std::array<FixtureValue, 39> fixtureValues { {
    { "L/R|M/S", 1.0f },   // M/S
    { "EQ Mode", 0.0f },   // IIR
    { "Thresh", 0.25f },
    { "Ratio", 0.4f },
    { "Attack", 0.3f },
    { "Release", 0.7f },
    { "MHiShlf", 0.6f },
    { "MHiBand", 0.35f },
    { "MMidBand", 0.8f },
    { "MLoBand", 0.15f },
    { "MLowShlf", 0.9f },
    { "MGain", 0.3f },
    { "MHiBdByp", 1.0f },
    { "SHiShlf", 0.45f },
    { "SHiBand", 0.65f },
    { "SMidBand", 0.55f },
    { "SLoBand", 0.75f },
    { "SLowShlf", 0.05f },
    { "SGain", 0.7f },
    { "SLwShByp", 1.0f },
    { "SideSolo", 1.0f },
    { "HgSlfLnk", 1.0f },
    { "HgBndLnk", 0.0f },
    { "MdBndLnk", 1.0f },
    { "LwBndLnk", 0.0f },
    { "LwSlfLnk", 0.0f },
    { "GainLnk", 1.0f },
    { "GainInvr", 1.0f },
    { "CompThr", 0.6f },
    { "CompRtio", 0.5f },
    { "CompGain", 0.2f },
    { "CompAtt", 0.45f },
    { "CompRel", 0.3f },
    { "CAG", 1.0f },
    { "LGain", 0.125f },
    { "LCeil", 0.9f },
    { "LRel", 0.2f },
    { "MakeUp", 0.1f },
    { "MetSwi", 1.0f },    // K-12
} };
} // namespace SLV::Reliability
