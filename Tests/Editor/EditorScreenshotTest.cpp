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
// The real desktop's windows: the popup menu, the save dialog and the message box that an
// editor opened are closed by its destructor and never call back into it. Needs a display.
TEST (OnTheDesktop, MenuDialogAndBoxCloseWithTheEditor)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr || std::getenv ("DISPLAY") == nullptr)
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
