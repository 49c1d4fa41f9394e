// Inputs the fuzz targets found, kept as plain tests so that every build checks them, not only
// the fuzzing one. Each comes from outside the plug-in: a project's saved state, the per-user
// settings file, a text typed into the host.

#include "ReliabilityRig.h"
#include "SettingsFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace SLV;
using namespace SLV::Reliability;

namespace
{
juce::MemoryBlock stateBlock (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (0);
    out << xmlText;
    out.writeByte (0);
    juce::MemoryBlock block = out.getMemoryBlock();
    const auto length = (juce::uint32) block.getSize() - 9;
    block.copyFrom (&length, 4, 4);
    return block;
}

/** Runs a call that must return; if it has not returned after the limit, the program stops
    here, since a thread that never returns cannot be joined. */
template <typename Call>
void mustReturnWithin (std::chrono::seconds limit, const char* what, Call&& call)
{
    std::atomic<bool> done { false };
    std::thread worker ([&] { call(); done = true; });
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (! done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    if (! done)
    {
        std::fprintf (stderr, "%s did not return within %d s\n", what, (int) limit.count());
        std::fflush (stderr);
        std::_Exit (1);
    }
    worker.join();
}
} // namespace

// A processing instruction followed by text inside an element sends the framework's XML reader
// (juce::XmlDocument, JUCE 7.0.5) round a loop it never leaves; a damaged project would freeze
// the host while it loads.
TEST (FuzzFindings, StateWithAProcessingInstructionInsideAnElementReturns)
{
    auto processor = createProcessor();
    const auto before = parameterValues (*processor);
    const auto block = stateBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OK><?x?>text<PARAM id=\"Power\" value=\"0.0\"/></OK>");

    mustReturnWithin (std::chrono::seconds (10), "setStateInformation", [&] { restoreState (*processor, block); });

    for (const auto& [id, value] : parameterValues (*processor))
        EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << id;
    (void) before;
}

// A settings file that holds nothing but a UTF-8 byte-order mark, or ends inside a multi-byte
// character, gives the defaults. (The framework's text conversion reads past the end of such
// bytes; under AddressSanitizer that shows as a heap-buffer overflow inside the reader.)
TEST (FuzzFindings, SettingsFilesOfBrokenTextGiveTheDefaults)
{
    const juce::TemporaryFile file (".json");
    const std::vector<std::vector<unsigned char>> contents {
        { 0xef, 0xbb, 0xbf },
        { '{', '"', 'g', 'u', 'i', '_', 's', 'i', 'z', 'e', '"', ':', ' ', '"', 0xf0 },
        { 0xef, 0xbb, 0xbf, '{', '}', 0xe2, 0x82 },
    };
    for (const auto& bytes : contents)
    {
        ASSERT_TRUE (file.getFile().replaceWithData (bytes.data(), bytes.size()));
        const auto result = SettingsFile::read (file.getFile());
        EXPECT_EQ (result.settings, EditorSettings {}) << bytes.size() << " bytes";
    }
}

// Typed text with an exponent far beyond any float: every settable parameter still reads a
// value inside 0..1.
TEST (FuzzFindings, TextWithAHugeExponentGivesAValueInRange)
{
    auto processor = createProcessor();
    for (const auto* text : { "1E144444444444444444+", "-1e99999999999", "0x1p99999", "1e-99999999999" })
        for (auto* parameter : settableParameters (*processor))
        {
            const float value = parameter->getValueForText (text);
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << idOf (parameter) << " \"" << text << "\": " << value;
        }
}
