// Screenshots of the editor at 100 % and 200 %: the window comes up at the editor's size times
// the GUI size, and every control is drawn where the layout puts it (its area differs from the
// bare background picture there). The PNGs are written to VINTARO_SCREENSHOT_DIR, else to the
// working folder. The window check needs a display (run under xvfb-run -a); without one only the
// rendering is checked.
#include "EditorTestHost.h"

#include "EditorImages.h"
#include "ProductLayout.h"

#include <cstdlib>

namespace EditorTest
{
bool nativeWindowSize (unsigned long window, int& width, int& height);
bool installXErrorHandler();
}

namespace
{
using namespace EditorTest;

/** Mean absolute difference of the colour channels over an area of two equally sized images. */
double meanDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto ca = da.getPixelColour (x, y), cb = db.getPixelColour (x, y);
            sum += std::abs (ca.getRed() - cb.getRed()) + std::abs (ca.getGreen() - cb.getGreen())
                 + std::abs (ca.getBlue() - cb.getBlue());
            ++count;
        }

    return count > 0 ? sum / (3.0 * count) : 0.0;
}

juce::File screenshotFolder()
{
    if (auto* folder = std::getenv ("VINTARO_SCREENSHOT_DIR"))
        return juce::File (juce::String::fromUTF8 (folder));

    return juce::File::getCurrentWorkingDirectory();
}

using EditorScreenshot = EditorFixture;

TEST_F (EditorScreenshot, At100And200Percent)
{
    const std::pair<const char*, float> sizes[] { { "m", 1.0f }, { "xxl", 2.0f } };

    for (auto [guiSize, scale] : sizes)
    {
        SCOPED_TRACE (guiSize);
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (settingsFile().replaceWithText (juce::String ("{\"gui_size\": \"") + guiSize + "\"}"));

        auto& e = openEditor();
        ASSERT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), scale);

        // Meters with something to show, so that their lit parts are drawn too.
        for (int key = 0; key <= 16; ++key)
            e.meters[key]->setValue (0.8);

        const auto shot = e.createComponentSnapshot (e.getLocalBounds(), true, scale);
        ASSERT_EQ (shot.getWidth(), juce::roundToInt (1040 * scale));
        ASSERT_EQ (shot.getHeight(), juce::roundToInt (699 * scale));

        const auto file = screenshotFolder().getChildFile (juce::String ("screenshot-") + juce::String (juce::roundToInt (scale * 100)) + ".png");
        file.deleteFile();
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
        }
        std::cout << "screenshot: " << file.getFullPathName() << std::endl;

        // The bare panel: only the background picture, drawn as the editor draws it.
        juce::Image bare (juce::Image::ARGB, shot.getWidth(), shot.getHeight(), true);
        {
            juce::Graphics g (bare);
            g.fillAll (juce::Colours::black);
            g.drawImage (SLV::productImage ("Background_png"), juce::Rectangle<float> (0, 0, 1040 * scale, 670 * scale));
        }

        for (auto& element : SLV::ProductLayout::elements())
        {
            using Kind = SLV::ProductLayout::Kind;
            auto area = element.getBounds();

            if (element.kind == Kind::knob)
                area = area.withHeight (72);   // the picture; the value box below is checked as text
            if (element.kind == Kind::valueLabel || element.kind == Kind::dropDown)
                continue;                      // small text on the panel's own colour

            const auto scaled = (area.toFloat() * scale).getSmallestIntegerContainer();
            EXPECT_GT (meanDifference (shot, bare, scaled), 1.0)
                << "nothing drawn at " << area.toString() << " (parameter " << element.parameterIndex
                << ", meter " << element.meterKey << ")";
        }

        // The window: on a display, the native window is the editor's size times the GUI size.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr
            && std::getenv ("DISPLAY") != nullptr)
        {
            installXErrorHandler();
            e.addToDesktop (0);
            e.setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

            int width = 0, height = 0;
            ASSERT_TRUE (nativeWindowSize ((unsigned long) (juce::pointer_sized_uint) e.getWindowHandle(), width, height));
            const auto platformScale = e.getPeer() != nullptr ? e.getPeer()->getPlatformScaleFactor() : 1.0;
            EXPECT_EQ (width, juce::roundToInt (1040 * scale * platformScale));
            EXPECT_EQ (height, juce::roundToInt (699 * scale * platformScale));

            // A GUI size chosen while the window is open resizes it at once.
            const auto otherSize = scale < 1.5f ? 11 : 6;
            const auto otherScale = scale < 1.5f ? 2.0f : 0.8f;
            e.menu.handleResult (otherSize);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
            ASSERT_TRUE (nativeWindowSize ((unsigned long) (juce::pointer_sized_uint) e.getWindowHandle(), width, height));
            EXPECT_EQ (width, juce::roundToInt (1040 * otherScale * platformScale));
            EXPECT_EQ (height, juce::roundToInt (699 * otherScale * platformScale));
            EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1040, 699));
            e.removeFromDesktop();
        }
        else
        {
            std::cout << "no display: the window size is not checked (run under xvfb-run -a)" << std::endl;
        }

        editor.reset();
    }
}
} // namespace

namespace
{
bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr && std::getenv ("DISPLAY") != nullptr;
}

juce::Rectangle<int> unscaledBounds (juce::Component& window)
{
    return (window.getScreenBounds().toDouble() * (double) juce::Desktop::getInstance().getGlobalScaleFactor()).toNearestInt();
}

// A window like the Standalone's around the editor: a title bar and a one-pixel border drawn
// by the framework, and a 30-pixel strip under the editor, all drawn at the GUI size. Like the
// Standalone's, its content follows the editor's size and the window follows its content.
struct FramedWindow : private juce::ComponentListener
{
    explicit FramedWindow (juce::Component& editorToShow) : editor (editorToShow)
    {
        content.addAndMakeVisible (editor);
        editor.addComponentListener (this);
        componentMovedOrResized (editor, true, true);
        window.setContentNonOwned (&content, true);
        window.setVisible (true);
    }

    ~FramedWindow() override
    {
        editor.removeComponentListener (this);
        window.clearContentComponent();
    }

    void componentMovedOrResized (juce::Component&, bool, bool) override
    {
        editor.setTopLeftPosition (0, 0);
        content.setSize (editor.getWidth(), editor.getHeight() + 30);
    }

    juce::Component& editor;
    juce::Component content;
    juce::DocumentWindow window { "Vintaro", juce::Colours::black, juce::DocumentWindow::closeButton, true };
};

TEST_F (EditorScreenshot, OnceInAWindowItsDisplayAndFrameDecideTheSize)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run -a)";

    installXErrorHandler();
    desktop.userArea = { 0, 0, 1920, 1080 };
    ASSERT_TRUE (SLV::SettingsFile::write (settingsFile(), { 1, 3, 10 }).wasOk());
    const auto stored = settingsFile().loadFileAsString();

    // Alone, XL (1560 x 1049) fits the main display.
    auto& e = openEditor();
    EXPECT_EQ (e.menu.guiSizeInEffect, 10);
    EXPECT_TRUE (desktop.displayQueries.back().isEmpty());

    // In the window, 57 + 1 pixels more in height at 150 % make XL too tall; L fits. The window
    // was placed where L's bottom edge would stand at 1162, so it is moved up onto the display.
    FramedWindow framed (e);
    framed.window.setTopLeftPosition (600, 300);
    desktop.displayQueries.clear();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    EXPECT_EQ (e.menu.guiSizeInEffect, 9);
    EXPECT_EQ (e.menu.guiSize, 10);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.1f);
    ASSERT_FALSE (desktop.displayQueries.empty());
    EXPECT_FALSE (desktop.displayQueries.front().isEmpty());   // the window's own display

    const auto bounds = unscaledBounds (framed.window);
    EXPECT_TRUE (desktop.userArea.contains (bounds)) << bounds.toString();
    EXPECT_NEAR (bounds.getHeight(), (699 + 30 + framed.window.getTitleBarHeight() + 2) * 1.1, 2.0);
    EXPECT_EQ (settingsFile().loadFileAsString(), stored);

    // A size chosen in the window is fitted with the frame too.
    e.menu.handleResult (11);
    EXPECT_EQ (e.menu.guiSizeInEffect, 9);
    e.menu.handleResult (8);
    EXPECT_EQ (e.menu.guiSizeInEffect, 8);
    EXPECT_TRUE (desktop.userArea.contains (unscaledBounds (framed.window)));
}

// The real desktop's windows: the popup menu, the save dialog and the message box that an
// editor opened are closed by its destructor and never call back into it. Needs a display.
TEST (OnTheDesktop, MenuDialogAndBoxCloseWithTheEditor)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run -a)";

    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("vintaro-desktop-test-" + juce::Uuid().toString());
    ASSERT_TRUE (home.createDirectory().wasOk());
    SLV::SettingsFile::ScopedFolder settings (home);
    EditorTest::installXErrorHandler();

    SLV::VintaroProcessor processor;
    auto editor = std::make_unique<SLV::VintaroEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    // Without a window manager the framework may close the menu by itself at once; whether it is
    // still open or not, closing the editor must leave nothing behind.
    editor->menu.show();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    editor->menu.handleResult (15);
    // A native dialog would be another program; only the framework's own dialog is opened here.
    const auto ownDialog = ! juce::FileChooser::isPlatformDialogAvailable();
    if (ownDialog)
        editor->menu.handleResult (16);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_GE (juce::ModalComponentManager::getInstance()->getNumModalComponents(), ownDialog ? 2 : 1);

    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
    home.deleteRecursively();
}
} // namespace

namespace
{
// The real desktop's display areas: on a virtual display of 1920 x 1080 a stored XXL (2080 x
// 1398) comes up at XL, 1560 x 1049 pixels; at the global scale of 1.5 the framework reports
// the display as 1280 x 720, so a size measured against that area would come out smaller.
TEST (OnTheDesktop, AStoredSizeTooLargeForTheDisplayComesUpAtTheLargestThatFits)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run -a)";

    const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    if (main->userArea.getWidth() != 1920 || main->userArea.getHeight() != 1080)
        GTEST_SKIP() << "needs a display of 1920 x 1080, this one is " << main->userArea.toString();

    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("vintaro-desktop-test-" + juce::Uuid().toString());
    ASSERT_TRUE (home.createDirectory().wasOk());
    SLV::SettingsFile::ScopedFolder settings (home);
    ASSERT_TRUE (SLV::SettingsFile::write (home.getChildFile ("settings.json"), { 1, 3, 11 }).wasOk());
    EditorTest::installXErrorHandler();

    {
        SLV::VintaroProcessor processor;
        SLV::VintaroEditor editor (processor);
        EXPECT_EQ (editor.menu.guiSizeInEffect, 10);
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);

        editor.addToDesktop (0);
        editor.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_EQ (editor.menu.guiSizeInEffect, 10);

        int width = 0, height = 0;
        ASSERT_TRUE (EditorTest::nativeWindowSize ((unsigned long) (juce::pointer_sized_uint) editor.getWindowHandle(), width, height));
        EXPECT_EQ (width, 1560);
        EXPECT_NEAR (height, 699 * 1.5, 0.5);
        editor.removeFromDesktop();
    }

    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    home.deleteRecursively();
}
} // namespace
