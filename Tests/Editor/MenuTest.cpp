// The settings menu: its items, every result through the recording desktop, the settings it
// applies and writes, the information box, the preset export, and an editor closed while a
// menu or dialog is still open.
#include "EditorTestHost.h"

#include <cmath>
#include <functional>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace
{
using namespace EditorTest;

// One row of a flattened menu. It holds copies of the texts and flags, so it stays valid after the
// temporary PopupMenu it was read from is gone, as in the loops that call flatten on a menu just
// created.
struct Item
{
    // Result id of the item; 0 for a sub-menu's heading and for a separator, neither of which
    // stands for a choice.
    int id;
    juce::String text;
    bool ticked;
    bool separator;
    juce::String subMenu;   // name of the sub-menu holding the item, empty at the top
};

/** The scale of a transform without rotation, such as the one the GUI size gives the editor. */
float scaleOf (const juce::AffineTransform& transform)
{
    // A uniform scale s has the determinant s * s, so a scale of 1.1 gives 1.21 and the root
    // brings back 1.1. The absolute value keeps the root defined for a mirrored transform, whose
    // determinant is negative.
    return std::sqrt (std::abs (transform.getDeterminant()));
}

// Lists the menu depth first in display order: a sub-menu's heading comes first, then its items,
// tagged with the heading's text. The recursion passes that text as subMenu; at the top level it
// is empty.
std::vector<Item> flatten (const juce::PopupMenu& menu, const juce::String& subMenu = {})
{
    std::vector<Item> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();

        if (item.subMenu != nullptr)
        {
            // A heading gets the id 0 and no tick whatever the menu item says, so callers that
            // collect ticked ids see the choices inside it and not the heading.
            items.push_back ({ 0, item.text, false, false, subMenu });
            for (auto& inner : flatten (*item.subMenu, item.text))
                items.push_back (inner);
        }
        else
        {
            // Checked here rather than in one test, so each test that flattens a menu also fails
            // on a disabled item.
            EXPECT_TRUE (item.isEnabled) << item.text;
            items.push_back ({ item.itemID, item.text, item.isTicked, item.isSeparator, subMenu });
        }
    }

    return items;
}

using SettingsMenu = EditorFixture;

TEST_F (SettingsMenu, ItemsTextsAndTicks)
{
    auto& e = openEditor();
    const auto items = flatten (e.menu.createPopupMenu());

    // Id, text and enclosing sub-menu in the order flatten yields them. The rows with an empty
    // text and the id 0 are the separators.
    const std::vector<std::tuple<int, const char*, const char*>> expected {
        { 0, "Knob Mode", "" }, { 1, "Linear", "Knob Mode" }, { 2, "Circular", "Knob Mode" },
        { 0, "Knob Sensitivity", "" }, { 3, "Normal", "Knob Sensitivity" }, { 4, "Medium", "Knob Sensitivity" },
        { 5, "Low", "Knob Sensitivity" },
        { 0, "GUI Size", "" }, { 6, "XS (80%)", "GUI Size" }, { 7, "S (90%)", "GUI Size" }, { 8, "M (100%)", "GUI Size" },
        { 9, "L (110%)", "GUI Size" }, { 10, "XL (150%)", "GUI Size" }, { 11, "XXL (200%)", "GUI Size" },
        { 0, "", "" },
        { 12, "Check for Updates...", "" }, { 13, "Open Manual...", "" }, { 14, "About...", "" },
        { 0, "", "" },
        { 15, "Plugin/DAW Info...", "" }, { 16, "Save Preset...", "" },
    };

    // Stops the test on a difference in length, because the loop below indexes both lists with the
    // same i and would read past the end of a shorter one.
    ASSERT_EQ (items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].id, std::get<0> (expected[i])) << i;
        EXPECT_EQ (items[i].text, std::get<1> (expected[i])) << i;
        EXPECT_EQ (items[i].subMenu, std::get<2> (expected[i])) << i;
    }

    // Builds the menu anew on each call, so the ticks show the state after the latest handleResult
    // and not that of the menu opened earlier.
    auto ticked = [&e]
    {
        std::set<int> ids;
        for (auto& item : flatten (e.menu.createPopupMenu()))
            if (item.ticked)
                ids.insert (item.id);
        return ids;
    };

    // Defaults without a settings file: "Linear", "Normal", "M (100%)".
    EXPECT_EQ (ticked(), (std::set<int> { 1, 3, 8 }));

    e.menu.handleResult (2);
    e.menu.handleResult (5);
    // The tick follows the size in effect, not the choice. It lands on 10 here because the
    // recording desktop reports 3840 x 2160 by default, which has room for XL.
    e.menu.handleResult (10);
    EXPECT_EQ (ticked(), (std::set<int> { 2, 5, 10 }));
}

TEST_F (SettingsMenu, ShowGoesThroughTheDesktopAndHandlesTheAnswer)
{
    auto& e = openEditor();
    // The recording desktop stores the callback and returns at once. Nothing is chosen until the
    // test calls menuCallback itself.
    e.menu.show();
    ASSERT_EQ (desktop.menusShown, 1);
    EXPECT_EQ (desktop.menuTarget, &e);

    desktop.menuCallback (2);
    EXPECT_EQ (e.menu.knobMode, 2);

    // The right mouse button over the background opens it too; the left one does not.
    const auto now = juce::Time::getCurrentTime();
    // Hands the editor a finished mouse event directly, without a real pointer or window. The
    // event names the background as its component, as a click beside the controls would; only the
    // button differs between the two calls.
    auto release = [&] (juce::ModifierKeys mods)
    {
        juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), { 100.0f, 100.0f }, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                &e.background, &e.background, now, { 100.0f, 100.0f }, now, 1, false);
        e.mouseUp (event);
    };
    release (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    // Still 1 from the call of show above: the left button added nothing.
    EXPECT_EQ (desktop.menusShown, 1);
    release (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (desktop.menusShown, 2);

    e.settingsButton.triggerClick();
    // triggerClick posts a message instead of clicking at once, so the message loop has to run for
    // a moment before the menu request can be counted.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (desktop.menusShown, 3);
}

TEST_F (SettingsMenu, SettingItemsApplyAndWriteTheFile)
{
    auto& e = openEditor();
    ASSERT_FALSE (settingsFile().exists());

    // Opening the editor and dismissing the menu write nothing.
    e.menu.handleResult (0);
    // 0 is what a dismissed menu returns, and 99 belongs to no item; both have to pass without
    // creating the file.
    e.menu.handleResult (99);
    EXPECT_FALSE (settingsFile().exists());

    for (auto* knob : e.knobs)
    {
        // "Linear" stands for dragging along a straight line in either direction, "Circular" for
        // plain Rotary, where the mouse is moved around the knob.
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob->getMouseDragSensitivity(), 215);
    }

    e.menu.handleResult (2);
    for (auto* knob : e.knobs)
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::Rotary);
    // The fields of EditorSettings are knob mode, knob sensitivity and GUI size, with the same
    // numbers as the menu ids. One choice writes all three, the untouched ones with their defaults
    // 3 and 8.
    EXPECT_EQ (SLV::SettingsFile::read (settingsFile()).settings, (SLV::EditorSettings { 2, 3, 8 }));

    // The pixels are the drag distance for the knob's full range, so a larger number means a less
    // sensitive knob. The list ends with 3 on purpose: the check after the GUI size below expects
    // Normal to be stored again.
    const std::pair<int, int> sensitivities[] { { 4, 290 }, { 5, 370 }, { 3, 215 } };
    for (auto [id, pixels] : sensitivities)
    {
        e.menu.handleResult (id);
        for (auto* knob : e.knobs)
            EXPECT_EQ (knob->getMouseDragSensitivity(), pixels);
        EXPECT_EQ (SLV::SettingsFile::read (settingsFile()).settings.knobSensitivity, id);
    }

    e.menu.handleResult (11);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 2.0f);
    EXPECT_EQ (SLV::SettingsFile::read (settingsFile()).settings, (SLV::EditorSettings { 2, 3, 11 }));

    // The ticked item again rewrites the same content.
    const auto before = settingsFile().loadFileAsString();
    // With the file gone, equal content afterwards proves that choosing the current value writes
    // it again instead of being skipped as no change.
    settingsFile().deleteFile();
    e.menu.handleResult (11);
    EXPECT_EQ (settingsFile().loadFileAsString(), before);

    // The knobs stand at Rotary since item 2, so this also covers the way back to Linear.
    e.menu.handleResult (1);
    for (auto* knob : e.knobs)
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
}

TEST (GuiSizeFit, LargestSizeUpToTheChoiceThatFitsTheUserArea)
{
    // The Standalone's window: a one-pixel border, a 26-pixel title bar and a 30-pixel notice
    // above the editor, all drawn at the GUI size.
    const juce::BorderSize<int> standalone (57, 1, 1, 1);
    // All four sides are zero: the editor alone, as in a host that adds nothing around it.
    const juce::BorderSize<int> none;

    struct Case
    {
        const char* description;
        juce::Rectangle<int> userArea;
        int chosen;
        int expected;
        // Border that grows with the GUI size. The Standalone's 57 + 1 rows become 87 at XL, so
        // the window needs 1048.5 + 87 = 1135.5 rows and 1080 are too few, while L needs 832.7 and
        // fits.
        juce::BorderSize<int> scaledFrame;
        // Border that keeps its thickness at every size. With a title bar of 30, M needs 699 + 30
        // = 729 rows and misses 720, while S needs 629.1 + 30 = 659.1 and fits.
        juce::BorderSize<int> fixedFrame = {};
        // Multiplies the editor on top of the GUI size. At 2.0, XXL would be 1040 * 2 * 2 = 4160
        // wide and misses 3840; XL comes to 3120 x 2097 and fits.
        double unitsPerPixel = 1.0;
    };

    // The editor measures 1040 x 699 at 100 %, as the rows "M fits exactly" and "one pixel less"
    // pin down. XXL is thus 2080 wide and too wide for 1920, where XL with 1560 x 1048.5 fits. The
    // choice is an upper limit, XS is the floor even where its 832 columns do not fit, and an
    // empty area leaves the choice as it is.
    const Case cases[] {
        { "XXL on 1920 x 1200", { 0, 0, 1920, 1200 }, 11, 10, none },
        { "XXL on 1920 x 1200 in the Standalone", { 0, 0, 1920, 1200 }, 11, 10, standalone },
        { "XXL on 1280 x 800", { 0, 0, 1280, 800 }, 11, 9, none },
        { "XXL on 1280 x 800 in the Standalone", { 0, 0, 1280, 800 }, 11, 8, standalone },
        { "XXL on a second display of 1280 x 800", { 1920, -200, 1280, 800 }, 11, 9, none },
        { "XXL on 3840 x 2160", { 0, 0, 3840, 2160 }, 11, 11, standalone },
        { "XL on 2560 x 1440", { 0, 0, 2560, 1440 }, 10, 10, standalone },
        { "M on 1920 x 1080", { 0, 0, 1920, 1080 }, 8, 8, standalone },
        { "S stays S where larger sizes fit", { 0, 0, 1920, 1080 }, 7, 7, none },
        { "XL alone fits 1920 x 1080", { 0, 0, 1920, 1080 }, 10, 10, none },
        { "the Standalone's frame makes XL too tall for 1920 x 1080", { 0, 0, 1920, 1080 }, 10, 9, standalone },
        { "a window manager's title bar makes M too tall", { 0, 0, 1100, 720 }, 8, 7, none, { 30, 0, 0, 0 } },
        { "M fits exactly", { 0, 0, 1040, 699 }, 8, 8, none },
        { "one pixel less", { 0, 0, 1039, 699 }, 8, 7, none },
        { "a screen smaller than the smallest size", { 0, 0, 800, 600 }, 11, 6, standalone },
        { "XS on a screen smaller than itself", { 0, 0, 800, 600 }, 6, 6, none },
        { "a host scale of 2 on 3840 x 2160", { 0, 0, 3840, 2160 }, 11, 10, none, {}, 2.0 },
        { "no display known", {}, 11, 11, standalone },
        { "a value that names no size is 100 %", { 0, 0, 1920, 1080 }, 99, 8, none },
    };

    for (auto& c : cases)
    {
        // A new object for each case, so no frame or scale carries over from the row before.
        SLV::ScreenFit screen;
        screen.userArea = c.userArea;
        screen.scaledFrame = c.scaledFrame;
        screen.fixedFrame = c.fixedFrame;
        screen.unitsPerPixel = c.unitsPerPixel;
        EXPECT_EQ (SLV::fittingGuiSize (c.chosen, screen), c.expected) << c.description;
    }
}

TEST_F (SettingsMenu, GuiSizeInEffectFitsTheMainDisplayWhileTheFileKeepsTheChoice)
{
    // A stored XXL on displays of several sizes: the menu ticks the size in effect, the window
    // takes its scale, and the file is left as it was, also when another setting is chosen.
    const std::tuple<juce::Rectangle<int>, int, float> cases[] {
        { { 0, 0, 3840, 2160 }, 11, 2.0f },
        { { 0, 0, 1920, 1200 }, 10, 1.5f },
        { { 0, 0, 1280, 800 }, 9, 1.1f },
        { { 0, 0, 800, 600 }, 6, 0.8f },
    };

    for (auto& [userArea, inEffect, scale] : cases)
    {
        SCOPED_TRACE (userArea.toString());
        // Has to be set before the editor opens, since the size is fitted while the editor is
        // being built.
        desktop.userArea = userArea;
        // Drops the queries of the previous pass, so the last entry checked below comes from this
        // editor.
        desktop.displayQueries.clear();
        ASSERT_TRUE (SLV::SettingsFile::write (settingsFile(), { 2, 3, 11 }).wasOk());
        // The raw text rather than the parsed settings, so any rewrite that changes the content
        // shows.
        const auto stored = settingsFile().loadFileAsString();

        auto& e = openEditor();
        EXPECT_EQ (e.menu.guiSize, 11);
        EXPECT_EQ (e.menu.guiSizeInEffect, inEffect);
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), scale);

        // Without a window the main display decides.
        ASSERT_FALSE (desktop.displayQueries.empty());
        // An empty window area is how the editor asks when it has no window to name.
        EXPECT_TRUE (desktop.displayQueries.back().isEmpty());

        std::set<int> ticked;
        // Narrowed to the GUI Size sub-menu, because the knob mode and sensitivity have ticks of
        // their own.
        for (auto& item : flatten (e.menu.createPopupMenu()))
            if (item.ticked && item.subMenu == "GUI Size")
                ticked.insert (item.id);
        EXPECT_EQ (ticked, std::set<int> { inEffect });
        EXPECT_EQ (settingsFile().loadFileAsString(), stored);

        e.menu.handleResult (1);
        // The size written is still the stored 11 and not the fitted one. Writing the size in
        // effect would lose the user's XXL after one visit to a small display.
        EXPECT_EQ (SLV::SettingsFile::read (settingsFile()).settings, (SLV::EditorSettings { 1, 3, 11 }));
        EXPECT_EQ (e.menu.guiSizeInEffect, inEffect);
        // Closes the editor before the next pass changes the display and the file. openEditor
        // builds the new editor before it releases the old one, so without this line two would
        // exist for a moment. The processor stays and is used again.
        editor.reset();
    }

    // A size chosen in the menu is fitted too, and kept as chosen.
    desktop.userArea = { 0, 0, 1280, 800 };
    auto& e = openEditor();
    e.menu.handleResult (10);
    EXPECT_EQ (e.menu.guiSize, 10);
    // XL is 1560 wide and does not fit 1280; L with 1144 x 768.9 fits 1280 x 800.
    EXPECT_EQ (e.menu.guiSizeInEffect, 9);
    EXPECT_EQ (SLV::SettingsFile::read (settingsFile()).settings.guiSize, 10);
    e.menu.handleResult (7);
    // S is chosen although L would fit: a smaller choice is not enlarged.
    EXPECT_EQ (e.menu.guiSizeInEffect, 7);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 0.9f);
}

TEST_F (SettingsMenu, AnEditorThatScalesItselfFitsTooAndLeavesTheGlobalScale)
{
    // The LV2 wrapper ignores the framework's global scale, so there the editor scales itself;
    // the host's own scale counts as well.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    // The processor takes its wrapper type from the setting above while it is constructed, so the
    // two lines must keep this order. openEditor finds the processor already there and does not
    // create one of its own.
    processor = std::make_unique<SLV::VintaroProcessor>();
    // Put back at once, so that processors created later in this program are not taken for LV2
    // ones.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    // Without this type the rest of the test would check the path through the global scale
    // instead.
    ASSERT_EQ (processor->wrapperType, juce::AudioProcessor::wrapperType_LV2);

    desktop.userArea = { 0, 0, 1280, 900 };
    ASSERT_TRUE (SLV::SettingsFile::write (settingsFile(), { 1, 3, 11 }).wasOk());
    auto& e = openEditor();
    // Of the stored XXL, 2080 wide, and XL, 1560 wide, neither fits 1280; L with 1144 x 768.9
    // does.
    EXPECT_EQ (e.menu.guiSizeInEffect, 9);
    EXPECT_FLOAT_EQ (scaleOf (e.getTransform()), 1.1f);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);

    // A host scale of 1.5: 1248 x 839 at XS still fits, S (1404 pixels wide) does not.
    e.setScaleFactor (1.5f);
    // Chooses XXL again, the value already stored, so the different result comes from the host's
    // scale alone.
    e.menu.handleResult (11);
    EXPECT_EQ (e.menu.guiSizeInEffect, 6);
    // The transform carries both factors, the host's 1.5 and the 0.8 of XS, together 1.2.
    EXPECT_FLOAT_EQ (scaleOf (e.getTransform()), 1.5f * 0.8f);
}

TEST_F (SettingsMenu, KnobModeLeavesLinearVerticalKnobsAlone)
{
    auto& e = openEditor();
    // Changed after the editor opened, so the menu meets one vertical slider among rotary knobs
    // and must go by the style each knob has at that time.
    e.knobs[0]->setSliderStyle (juce::Slider::LinearVertical);
    e.menu.handleResult (2);
    EXPECT_EQ (e.knobs[0]->getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (e.knobs[1]->getSliderStyle(), juce::Slider::Rotary);
}

TEST_F (SettingsMenu, TheEditorAppliesTheStoredSettingsAndWritesNothing)
{
    ASSERT_TRUE (SLV::SettingsFile::write (settingsFile(), { 2, 5, 10 }).wasOk());
    // Taken before the editor opens: an editor that wrote back what it had just read would leave
    // the same content, but a newer time.
    const auto before = settingsFile().getLastModificationTime();
    auto& e = openEditor();

    EXPECT_EQ (e.menu.knobMode, 2);
    EXPECT_EQ (e.menu.knobSensitivity, 5);
    EXPECT_EQ (e.menu.guiSize, 10);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
    for (auto* knob : e.knobs)
    {
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::Rotary);
        EXPECT_EQ (knob->getMouseDragSensitivity(), 370);
    }
    EXPECT_EQ (settingsFile().getLastModificationTime(), before);
}

TEST_F (SettingsMenu, AnUnusableFileIsKeptUntilTheUserChoosesASetting)
{
    // The fixture makes the home folder, while the settings folder inside it may not exist yet;
    // the broken file needs it.
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (settingsFile().replaceWithText ("{ not json"));
    auto& e = openEditor();

    EXPECT_EQ (e.menu.knobMode, 1);
    // The defaults apply in memory while the unreadable text stays on disk, so a user can still
    // repair it.
    EXPECT_EQ (settingsFile().loadFileAsString(), "{ not json");

    e.menu.handleResult (4);
    // The choice replaces the broken text as a whole: the chosen 4 together with the defaults 1
    // and 8 for the fields that could not be read.
    EXPECT_EQ (SLV::SettingsFile::read (settingsFile()).settings, (SLV::EditorSettings { 1, 4, 8 }));
}

TEST_F (SettingsMenu, AnEditorOpensOnTheDefaultsWhenTheSettingsFileIsNoRegularFile)
{
    // The editor reads the settings while it is being built, inside the host's call: a FIFO
    // there would wait for a writer for ever, and /dev/zero would be read without end.
    struct Case
    {
        const char* name;
        // Puts the special file at the given path and returns whether that worked, so that a
        // failed set-up is not taken for a passed case.
        std::function<bool (const juce::File&)> plant;
    };
    const Case cases[] {
        { "a FIFO", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "a link to /dev/zero", [] (const juce::File& f) { return juce::File ("/dev/zero").createSymbolicLink (f, true); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory().wasOk());
        // The FIFO of the first pass is still at this path and has to go before the link can be
        // made there.
        settingsFile().deleteFile();
        ASSERT_TRUE (c.plant (settingsFile()));
        struct stat planted {}, after {};
        // lstat looks at the link itself. stat would follow it and describe /dev/zero, and a
        // replaced link could go unnoticed.
        ASSERT_EQ (::lstat (settingsFile().getFullPathName().toRawUTF8(), &planted), 0);

        // Coming back from this call is part of the check, as a reader that opened the FIFO or
        // read the device to its end would hang here.
        auto& e = openEditor();
        EXPECT_EQ (e.menu.knobMode, 1);
        EXPECT_EQ (e.menu.knobSensitivity, 3);
        EXPECT_EQ (e.menu.guiSize, 8);
        ASSERT_EQ (::lstat (settingsFile().getFullPathName().toRawUTF8(), &after), 0);
        EXPECT_EQ (after.st_ino, planted.st_ino) << "the reader never replaces what it refuses";
        // The mode includes the file type, so this also shows that a FIFO is still a FIFO and a
        // link still a link.
        EXPECT_EQ (after.st_mode, planted.st_mode);
        editor.reset();
    }
}

TEST_F (SettingsMenu, AFailedSettingsWriteIsShownOnceWithItsPlace)
{
    // A plain file where the settings folder belongs: every write fails.
    const auto blocker = settingsFile().getParentDirectory();
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    auto& e = openEditor();

    e.menu.handleResult (2);
    EXPECT_EQ (e.knobs[0]->getSliderStyle(), juce::Slider::Rotary) << "the setting stays in effect";
    // Must hold before messages[0] is read below, which would be out of range in an empty list.
    ASSERT_EQ (desktop.messages.size(), 1u);
    EXPECT_EQ (desktop.messages[0].first, "Vintaro");
    const auto text = desktop.messages[0].second;
    EXPECT_TRUE (text.startsWith ("The settings could not be saved.")) << text;
    EXPECT_TRUE (text.contains (blocker.getFullPathName())) << text;

    // Later failures in the session, in this editor or the next one, are not shown again.
    e.menu.handleResult (4);
    e.menu.handleResult (10);
    // Replaces the first editor, so the reference e is dangling from here on; the lines below go
    // through the fixture's editor instead.
    openEditor().menu.handleResult (1);
    EXPECT_EQ (desktop.messages.size(), 1u);
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");

    // Once the place is free again, the next choice writes the file and says nothing.
    ASSERT_TRUE (blocker.deleteFile());
    editor->menu.handleResult (5);
    // 1 and 8 come from the second editor, which found no file and started on the defaults. The 4
    // and the 10 chosen in the first editor were not saved and went with it.
    EXPECT_EQ (SLV::SettingsFile::read (settingsFile()).settings, (SLV::EditorSettings { 1, 5, 8 }));
    EXPECT_EQ (desktop.messages.size(), 1u);
}

TEST_F (SettingsMenu, LinksAboutAndManual)
{
    auto& e = openEditor();

    e.menu.handleResult (12);
    ASSERT_EQ (desktop.urls.size(), 1u);
    // The count checked before guarantees an element, since back() on an empty vector is
    // undefined.
    EXPECT_EQ (desktop.urls.back(), SLV::Menu::updatePageUrl);

    // No manual installed: the download address.
    e.menu.manualFile = home.getChildFile ("Vintaro.pdf");
    e.menu.handleResult (13);
    // The recording desktop notes the document before it answers. It returns false for the missing
    // file, and that answer sends the menu on to the download address.
    ASSERT_EQ (desktop.documents.size(), 1u);
    ASSERT_EQ (desktop.urls.size(), 2u);
    EXPECT_TRUE (desktop.urls.back().endsWith ("/Solvane_Vintaro_Manual.pdf"));

    // An installed manual goes to the document handler and nothing else.
    ASSERT_TRUE (e.menu.manualFile.replaceWithText ("%PDF-1.4"));
    // The file now exists and ends in ".pdf", the two conditions under which the recording desktop
    // reports success, so no address may be opened this time.
    e.menu.handleResult (13);
    ASSERT_EQ (desktop.documents.size(), 2u);
    EXPECT_EQ (desktop.documents.back(), e.menu.manualFile);
    EXPECT_EQ (desktop.urls.size(), 2u);

    e.menu.handleResult (14);
    // The last child is drawn on top, so this checks that the about box lies above all the
    // controls and not merely that it exists.
    EXPECT_EQ (e.getChildComponent (e.getNumChildComponents() - 1), &e.about);

    e.bannerButton.triggerClick();
    // The banner's click is delivered by the message loop, as with the settings button.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (desktop.urls.back(), SLV::BaseEditor::homePageUrl);
}

TEST (SystemDesktop, OpensOnlyAnExistingPdfAsADocument)
{
    // None of these may reach a handler: the real desktop must refuse them before starting
    // anything (an executable or script must never be run by "Open Manual...").
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vintaro-manual-test-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto script = folder.getChildFile ("Vintaro.sh");
    // Running the script would leave the file "ran" in the folder, which is the evidence looked
    // for at the end.
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\ntouch " + folder.getChildFile ("ran").getFullPathName() + "\n"));
    // Makes the script one that could really start, so that a missing "ran" is not due to missing
    // permission.
    ASSERT_TRUE (script.setExecutePermission (true));

    // The real implementation, not the recording one: this test is not built on the fixture that
    // swaps it out.
    auto& system = SLV::DesktopServices::system();
    EXPECT_FALSE (system.openDocument (script));
    // The right extension alone is not enough; the file has to exist. The two calls below add a
    // folder and an empty path.
    EXPECT_FALSE (system.openDocument (folder.getChildFile ("missing.pdf")));
    EXPECT_FALSE (system.openDocument (folder));
    EXPECT_FALSE (system.openDocument ({}));
    EXPECT_FALSE (folder.getChildFile ("ran").exists());
    folder.deleteRecursively();
}

TEST_F (SettingsMenu, InformationBoxBeforeAndAfterPreparation)
{
    auto& e = openEditor();
    e.menu.handleResult (15);
    ASSERT_EQ (desktop.messages.size(), 1u);
    EXPECT_EQ (desktop.messages[0].first, "Vintaro");
    EXPECT_EQ (desktop.messageComponent, &e);

    // Refers into the message list. The next box appends to that list and may move its elements,
    // so this name must not be used after the second handleResult.
    const auto& before = desktop.messages[0].second;
    EXPECT_TRUE (before.startsWith ("Plugin: Vintaro\nVersion: 3.0.0 BUILD 332\nFormat: ")) << before;
    // Before prepareToPlay there are no channels, block size or rate to report, and zeros stand in
    // their place.
    EXPECT_TRUE (before.endsWith ("\n\nChannel Config: 0-0\nBlocksize: 0 Samples\nSamplerate: 0 Hz")) << before;

    // The fraction .7 tells cutting off from rounding: the box shows 44100, where rounding would
    // give 44101.
    processor->prepareToPlay (44100.7, 256);
    e.menu.handleResult (15);
    ASSERT_EQ (desktop.messages.size(), 2u);
    EXPECT_TRUE (desktop.messages[1].second.endsWith ("\n\nChannel Config: 2-2\nBlocksize: 256 Samples\nSamplerate: 44100 Hz"))
        << desktop.messages[1].second;
    EXPECT_EQ (desktop.messagesClosed, 1);   // the first box was closed when the second opened
}

// The complete export of an untouched plug-in, compared character by character: a heading, an
// empty line, then one "name: value" line per control, with switches followed by their text. Lines
// end in CR LF. A control added, renamed or moved, or a changed default, has to be changed here as
// well.
const char* const defaultPreset =
    "Preset for Vintaro\r\n\r\n"
    "Thresh: 0\r\nRatio: 0\r\nAttack: 0\r\nRelease: 0.5\r\n"
    "MHiShlf: 0.5\r\nSHiShlf: 0.5\r\nMHiBand: 0.5\r\nSHiBand: 0.5\r\nMMidBand: 0.5\r\nSMidBand: 0.5\r\n"
    "MLoBand: 0.5\r\nSLoBand: 0.5\r\nMLowShlf: 0.5\r\nSLowShlf: 0.5\r\nMGain: 0.5\r\nSGain: 0.5\r\n"
    "CompThr: 1\r\nCompRtio: 0\r\nCompAtt: 0\r\nCompRel: 0.5\r\nCompGain: 0\r\n"
    "LGain: 0\r\nLCeil: 1\r\nLRel: 0.5\r\nMakeUp: 0\r\n"
    "Power: 1 On\r\nExpByp: 0 Off\r\n"
    "MHiShByp: 0 Off\r\nHgSlfLnk: 1 On\r\nSHiShByp: 0 Off\r\n"
    "MHiBdByp: 0 Off\r\nHgBndLnk: 1 On\r\nSHiBdByp: 0 Off\r\n"
    "MMdBdByp: 0 Off\r\nMdBndLnk: 1 On\r\nSMdBdByp: 0 Off\r\n"
    "MLwBdByp: 0 Off\r\nLwBndLnk: 1 On\r\nSLwBdByp: 0 Off\r\n"
    "MLwShByp: 0 Off\r\nLwSlfLnk: 1 On\r\nSLwShByp: 0 Off\r\n"
    "MGainByp: 0 Off\r\nGainLnk: 1 On\r\nSGainByp: 0 Off\r\n"
    "GainInvr: 0 Off\r\nMidByp: 0 Off\r\nMidSolo: 0 Off\r\nSideByp: 0 Off\r\nSideSolo: 0 Off\r\n"
    "L/R|M/S: 0 L/R\r\nEQ Mode: 1 FIR\r\n"
    "CAG: 0 Off\r\nCByp: 0 Off\r\nLByp: 0 Off\r\n";

TEST_F (SettingsMenu, PresetExportWritesTheControlsWhenTheDialogCloses)
{
    auto& e = openEditor();
    e.menu.handleResult (16);
    ASSERT_EQ (desktop.choosersShown, 1);
    EXPECT_EQ (desktop.chooserTitle, "Save Preset...");
    EXPECT_EQ (desktop.chooserPattern, "*.h");
    EXPECT_EQ (desktop.chooserStart.getFileName(), "Vintaro Preset.h");

    const auto file = home.getChildFile ("preset.h");
    // Stands for the user confirming the dialog; up to here nothing has been written.
    desktop.chooserCallback (file);
    EXPECT_EQ (file.loadFileAsString(), defaultPreset);
    EXPECT_EQ (juce::StringArray::fromLines (file.loadFileAsString()).size(), 58);   // 57 lines and the final line end
    EXPECT_TRUE (desktop.messages.empty());

    // Values are read when the dialog closes; an existing file is replaced as a whole.
    e.menu.handleResult (16);
    // Set while the dialog is open. The two values show the number format with six significant
    // digits: a third becomes 0.333333, and 0.00005 switches to the exponent form 5e-05.
    e.knobs[0]->setValue (1.0 / 3.0);
    e.knobs[1]->setValue (0.00005);
    // Sent synchronously, so listeners have run before the export reads the state on the next
    // line.
    e.toggles[1]->setToggleState (true, juce::sendNotificationSync);
    desktop.chooserCallback (file);
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\nThresh: 0.333333\r\nRatio: 5e-05\r\n")) << text;
    EXPECT_TRUE (text.contains ("\r\nExpByp: 1 On\r\n"));
    // "0" to "0.333333" adds 7 characters, "0" to "5e-05" adds 4, and "Off" to "On" takes one
    // away. An exact length also shows that nothing of the earlier file is left behind the new
    // text.
    EXPECT_EQ (text.length(), juce::String (defaultPreset).length() + 7 + 4 - 1);   // longer numbers, "On" for "Off"
}

/** Points the home folder somewhere else for its lifetime. */
class ScopedHome
{
public:
    explicit ScopedHome (const juce::File& folder)
    {
        // Copied into a string before setenv runs, since the pointer from getenv may no longer be
        // valid once the variable changes.
        if (auto* home = std::getenv ("HOME"))
            previous = home;

        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        // A variable that was not set is removed again instead of being left as an empty string,
        // which programs can treat differently.
        if (previous.has_value())
            ::setenv ("HOME", previous->c_str(), 1);
        else
            ::unsetenv ("HOME");
    }

private:
    // Empty when HOME was not set at construction.
    std::optional<std::string> previous;
};

TEST_F (SettingsMenu, SaveDialogStartsInAFolderThatExistsWithAPresetName)
{
    // Whatever the home folder holds, the dialog opens in an existing folder and proposes a
    // file name ending in ".h", never the name of a missing folder.
    struct Case
    {
        const char* description;
        // Fills the new, empty home folder before HOME points to it.
        std::function<void (const juce::File& home)> prepare;
        const char* expectedFolder;   // relative to the home folder; "" is the home folder itself
    };

    const Case cases[] {
        { "no Documents folder", [] (const juce::File&) {}, "" },
        { "a Documents folder", [] (const juce::File& h) { h.getChildFile ("Documents").createDirectory(); }, "Documents" },
        { "a plain file named Documents", [] (const juce::File& h) { h.getChildFile ("Documents").replaceWithText ("x"); }, "" },
        { "a documents folder named by the desktop's user folders",
          [] (const juce::File& h)
          {
              h.getChildFile ("Dokumente").createDirectory();
              // Creates the missing ".config" folder along with the file, so the text can be
              // written on the next line.
              h.getChildFile (".config/user-dirs.dirs").create();
              h.getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
          },
          "Dokumente" },
        { "user folders naming a documents folder that is missing",
          [] (const juce::File& h)
          {
              // Same entry as above, but "Dokumente" itself is not created: the configured folder
              // is missing and the home folder has to serve.
              h.getChildFile (".config/user-dirs.dirs").create();
              h.getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
          },
          "" },
    };

    // Opened once, before HOME changes, so the cases pass only if the start folder is worked out
    // when the dialog opens and not when the editor is built.
    auto& e = openEditor();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // A new folder for each case, so that a "Documents" made by one case cannot help the next.
        const auto userHome = home.getChildFile ("home-" + juce::Uuid().toString());
        ASSERT_TRUE (userHome.createDirectory().wasOk());
        c.prepare (userHome);
        // Restores HOME at the end of each pass, also when an assertion leaves the test early.
        const ScopedHome scopedHome (userHome);

        e.menu.handleResult (16);
        const auto expectedFolder = juce::String (c.expectedFolder).isEmpty() ? userHome : userHome.getChildFile (c.expectedFolder);
        EXPECT_EQ (desktop.chooserStart.getParentDirectory(), expectedFolder) << desktop.chooserStart.getFullPathName();
        EXPECT_TRUE (desktop.chooserStart.getParentDirectory().isDirectory());
        EXPECT_EQ (desktop.chooserStart.getFileName(), "Vintaro Preset.h");
        EXPECT_TRUE (desktop.chooserStart.hasFileExtension ("h"));

        // Accepting the proposal writes the preset under that name.
        desktop.chooserCallback (desktop.chooserStart);
        EXPECT_TRUE (expectedFolder.getChildFile ("Vintaro Preset.h").loadFileAsString().startsWith ("Preset for Vintaro"));
    }
}

TEST_F (SettingsMenu, PresetExportCancelAndFailure)
{
    auto& e = openEditor();
    // Counts files and folders at all depths, so a stray temporary file would show as well.
    const auto before = home.findChildFiles (juce::File::findFilesAndDirectories, true).size();

    e.menu.handleResult (16);
    // An empty file is the dialog's answer when the user cancels.
    desktop.chooserCallback (juce::File());
    EXPECT_EQ (home.findChildFiles (juce::File::findFilesAndDirectories, true).size(), before);
    EXPECT_TRUE (desktop.messages.empty());

    // A file that cannot be written is reported to the user, and nothing is left half written.
    e.menu.handleResult (16);
    // The parent folder does not exist, and the export is expected to fail rather than to create
    // it.
    const auto target = home.getChildFile ("no such folder").getChildFile ("preset.h");
    desktop.chooserCallback (target);
    EXPECT_FALSE (target.exists());
    ASSERT_EQ (desktop.messages.size(), 1u);
    EXPECT_TRUE (desktop.messages[0].second.startsWith ("The preset could not be saved.")) << desktop.messages[0].second;
}

TEST_F (SettingsMenu, EditorClosedWhileTheMenuIsOpen)
{
    openEditor();
    editor->menu.show();
    ASSERT_EQ (desktop.menusShown, 1);
    // The recorder keeps the callback after its window is closed, so the test can deliver an
    // answer that arrives too late.
    auto lateAnswer = desktop.menuCallback;

    editor.reset();
    EXPECT_EQ (desktop.menusClosed, 1);   // the editor's destructor closed its menu

    // A late answer from the framework must find no editor to act on (under AddressSanitizer
    // a use of the deleted editor fails here).
    for (int item : { 2, 8, 14, 15, 16 })
        lateAnswer (item);

    EXPECT_TRUE (desktop.messages.empty());
    EXPECT_EQ (desktop.choosersShown, 0);
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (SettingsMenu, EditorClosedWhileTheSaveDialogOrABoxIsOpen)
{
    openEditor();
    editor->menu.handleResult (16);
    // Opened while the save dialog is still up, so the editor closes with two windows to release.
    editor->menu.handleResult (15);
    auto lateChoice = desktop.chooserCallback;

    editor.reset();
    EXPECT_EQ (desktop.choosersClosed, 1);
    EXPECT_EQ (desktop.messagesClosed, 1);

    const auto file = home.getChildFile ("late.h");
    // With a live editor this choice would write the preset; the callback has to notice that its
    // editor is gone and leave the path untouched.
    lateChoice (file);
    EXPECT_FALSE (file.exists());
}
} // namespace
