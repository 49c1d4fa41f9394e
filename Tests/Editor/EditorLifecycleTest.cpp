// Opening and closing the editor again and again while audio runs on another thread: the meter
// poll, the attachments and the menu must never touch a deleted object. The reliability build
// runs this under AddressSanitizer.
#include "EditorTestHost.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using namespace EditorTest;

class AudioThread
{
public:
    explicit AudioThread (juce::AudioProcessor& p) : processor (p)
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
        processor.releaseResources();
    }

    int blocks() const { return numBlocks.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;

        while (running)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto s = (float) (0.5 * std::sin (phase));
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, -s);
                phase += 2.0 * juce::MathConstants<double>::pi * 1000.0 / 48000.0;
            }

            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }

            ++numBlocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> running { true };
    std::atomic<int> numBlocks { 0 };
    std::thread thread;
};

using EditorLifecycle = EditorFixture;

TEST_F (EditorLifecycle, HundredOpenAndCloseCyclesWithAudioRunning)
{
    processor = std::make_unique<SLV::VintaroProcessor>();
    AudioThread audio (*processor);
    bool meterMoved = false;

    for (int cycle = 0; cycle < 100; ++cycle)
    {
        auto& e = openEditor();

        // Give the 41 ms poll a chance now and then, leave a menu or a dialog open on some
        // cycles, and move a parameter through a control on others.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (cycle % 10 == 0 ? 120 : 5);

        if (cycle % 3 == 0)
            e.menu.show();
        if (cycle % 5 == 0)
            e.menu.handleResult (16);
        if (cycle % 7 == 0)
            e.knobs[cycle % 25]->setValue (0.3, juce::sendNotificationSync);

        meterMoved = meterMoved || e.meters[11]->getValue() > 0.5;
        editor.reset();

        if (desktop.menuCallback)
            desktop.menuCallback (15);   // a late answer after the editor is gone
        if (desktop.chooserCallback)
            desktop.chooserCallback (home.getChildFile ("late.h"));
    }

    EXPECT_GT (audio.blocks(), 0);
    EXPECT_TRUE (meterMoved) << "the meters never followed the audio";
    EXPECT_FALSE (home.getChildFile ("late.h").exists());
    EXPECT_TRUE (desktop.messages.empty());
}
} // namespace
