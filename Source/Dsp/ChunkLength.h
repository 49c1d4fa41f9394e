#pragma once

namespace SLV
{
/** The chain works through a block in chunks of at most this many samples, and the stages that
    work through a run in pieces of their own (the detectors' gains, the limiter, the meters'
    decays, the filter stage's runs) take pieces of the same length, so that no chunk of the
    chain is split again inside a stage. The meters are handed to the message thread after
    every chunk. */
constexpr int chunkLength = 64;
} // namespace SLV
