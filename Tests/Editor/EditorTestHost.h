#pragma once

// What the editor tests share: a desktop that records instead of opening anything, a settings
// folder of their own, and a processor with its product editor.
#include "DesktopServices.h"
#include "SettingsFile.h"
#include "VintaroEditor.h"
#include "VintaroProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace EditorTest
{
/** Records every request; menus and dialogs stay "open" until the test answers them. */
struct RecordingDesktop : SLV::DesktopServices
{
    struct Window : OpenWindow
    {
        explicit Window (int& closedCounter) : closed (closedCounter) {}
        ~Window() override { ++closed; }
        int& closed;
    };

    bool openUrl (const juce::URL& url) override
    {
        urls.push_back (url.toString (false));
        return true;
    }

    bool openDocument (const juce::File& document) override
    {
        documents.push_back (document);
        return document.existsAsFile() && document.hasFileExtension ("pdf");
    }

    std::unique_ptr<OpenWindow> showMenu (const juce::PopupMenu& menu, juce::Component& target,
                                          std::function<void (int)> onResult) override
    {
        shownMenu = menu;
        menuTarget = &target;
        menuCallback = std::move (onResult);
        ++menusShown;
        return std::make_unique<Window> (menusClosed);
    }

    std::unique_ptr<OpenWindow> chooseFileToSave (const juce::String& title, const juce::File& start,
                                                  const juce::String& pattern,
                                                  std::function<void (const juce::File&)> onChosen) override
    {
        chooserTitle = title;
        chooserStart = start;
        chooserPattern = pattern;
        chooserCallback = std::move (onChosen);
        ++choosersShown;
        return std::make_unique<Window> (choosersClosed);
    }

    std::unique_ptr<OpenWindow> showMessage (const juce::String& title, const juce::String& text,
                                             juce::Component* associated) override
    {
        messages.push_back ({ title, text });
        messageComponent = associated;
        return std::make_unique<Window> (messagesClosed);
    }

    juce::Rectangle<int> displayUserArea (juce::Rectangle<int> windowArea) override
    {
        displayQueries.push_back (windowArea);
        return userArea;
    }

    std::vector<juce::String> urls;
    std::vector<juce::File> documents;
    juce::PopupMenu shownMenu;
    juce::Component* menuTarget = nullptr;
    std::function<void (int)> menuCallback;
    int menusShown = 0, menusClosed = 0;
    juce::String chooserTitle, chooserPattern;
    juce::File chooserStart;
    std::function<void (const juce::File&)> chooserCallback;
    int choosersShown = 0, choosersClosed = 0;
    std::vector<std::pair<juce::String, juce::String>> messages;
    juce::Component* messageComponent = nullptr;
    int messagesClosed = 0;
    juce::Rectangle<int> userArea { 0, 0, 3840, 2160 };   ///< every display's user area, unscaled
    std::vector<juce::Rectangle<int>> displayQueries;      ///< the window areas asked about
};

/** A temporary home for the settings file, a recording desktop and the global scale put back
    to 1 afterwards. */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A folder of its own per case: CTest runs the cases in parallel processes, and with a
        // shared name one case's clean-up deleted the folder another case was using.
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("vintaro-editor-test-" + juce::Uuid().toString());
        ASSERT_TRUE (home.createDirectory().wasOk());
        settingsFolder = std::make_unique<SLV::SettingsFile::ScopedFolder> (home.getChildFile ("Solvane"));
        desktopScope = std::make_unique<SLV::ScopedDesktopServices> (desktop);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        desktopScope.reset();
        settingsFolder.reset();
        home.deleteRecursively();
    }

    juce::File settingsFile() const { return home.getChildFile ("Solvane").getChildFile ("settings.json"); }

    SLV::VintaroEditor& openEditor()
    {
        if (processor == nullptr)
            processor = std::make_unique<SLV::VintaroProcessor>();

        editor = std::make_unique<SLV::VintaroEditor> (*processor);
        return *editor;
    }

    RecordingDesktop desktop;
    juce::File home;
    std::unique_ptr<SLV::SettingsFile::ScopedFolder> settingsFolder;
    std::unique_ptr<SLV::ScopedDesktopServices> desktopScope;
    std::unique_ptr<SLV::VintaroProcessor> processor;
    std::unique_ptr<SLV::VintaroEditor> editor;
};
} // namespace EditorTest
