// The load button's menu: what it lists, and what picking from it does to the module.

#include "plugin/ModuleLibrary.h"
#include "plugin/ParameterIds.h"
#include "plugin/editor/PluginEditor.h"
#include "support/ProcessorHarness.h"
#include "support/TemporaryHome.h"
#include "unit/EditorTestSupport.h"

using namespace kandrel::test;

namespace
{
juce::File exampleModule (const juce::String& name)
{
    return juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("modules").getChildFile (name);
}

juce::File makeFile (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<m/>");
    return file;
}

/** Every item's text in the order shown, section headings and commands included. */
juce::StringArray itemTexts (const ModuleMenu& menu, bool moduleLoaded)
{
    juce::StringArray texts;
    const auto built = menu.build (moduleLoaded);

    for (juce::PopupMenu::MenuItemIterator it (built); it.next();)
        if (! it.getItem().isSeparator)
            texts.add (it.getItem().text);

    return texts;
}

/** Holds key 60 from the first sample with only module 0 switched on, and returns the
    note-ons of the blocks played. */
std::vector<Event> noteOnsOfAHeldKey (ProcessorHarness& harness, int blocks)
{
    harness.setParameter (ParameterIds::moduleOnOff (0), 1.0f);
    return onlyStatus (harness.play (blocks, { noteOn (0, 60, 100) }), 0x90);
}
} // namespace

TEST (ModuleMenu, ListsFactoryThenUserThenRecentModulesThenTheCommands)
{
    juce::TemporaryFile root;
    const auto factory = root.getFile().getChildFile ("factory");
    const auto user = root.getFile().getChildFile ("user");
    makeFile (factory.getChildFile ("b-groove.kandrelk"));
    makeFile (factory.getChildFile ("a-grid.kandrelm"));
    makeFile (factory.getChildFile ("notes.txt")); // not a module file
    makeFile (user.getChildFile ("mine.kandrelk"));
    const auto recent = makeFile (root.getFile().getChildFile ("elsewhere/old.kandrelm"));

    const ModuleMenu menu (factory, user, { recent });

    const juce::StringArray expected { "Factory modules", "a-grid", "b-groove", "Your modules", "mine", "Recent files", "old", ModuleMenu::textOf (ModuleMenu::loadFile), ModuleMenu::textOf (ModuleMenu::editPattern), ModuleMenu::textOf (ModuleMenu::savePatternAs), ModuleMenu::textOf (ModuleMenu::unload) };
    EXPECT_EQ (itemTexts (menu, true), expected) << itemTexts (menu, true).joinIntoString ("|");
    EXPECT_EQ (ModuleMenu::textOf (ModuleMenu::editPattern), juce::String::fromUTF8 ("Edit pattern\xe2\x80\xa6"));

    EXPECT_EQ (menu.getFile (menu.findItem (factory.getChildFile ("b-groove.kandrelk"))), factory.getChildFile ("b-groove.kandrelk"));
    EXPECT_EQ (menu.getFile (menu.findItem (recent)), recent);
    EXPECT_EQ (menu.getFile (ModuleMenu::loadFile), juce::File()) << "a command loads no file";
    EXPECT_EQ (menu.findItem (factory.getChildFile ("notes.txt")), 0);

    // Empty sections are left out; the commands are always there.
    EXPECT_EQ (itemTexts (ModuleMenu ({}, {}, {}), false).size(), 4);

    // Without a loaded module there is nothing to save or unload.
    int enabled = 0;
    const auto withoutModule = ModuleMenu ({}, {}, {}).build (false);
    for (juce::PopupMenu::MenuItemIterator it (withoutModule); it.next();)
        enabled += it.getItem().isEnabled ? 1 : 0;
    EXPECT_EQ (enabled, 2);
    root.getFile().deleteRecursively();
}

TEST (ModuleLibrary, FindsTheFactoryModulesOfTheInstallThatHoldsEitherBundle)
{
    juce::TemporaryFile root;
    const auto prefix = root.getFile().getChildFile ("usr");
    makeFile (prefix.getChildFile ("share/kandrel/modules/straight.kandrelm"));

    for (const auto* binary : { "lib/vst3/Kandrel.vst3/Contents/x86_64-linux/Kandrel.so", "lib/lv2/Kandrel.lv2/libKandrel.so" })
    {
        SCOPED_TRACE (binary);
        EXPECT_EQ (ModuleLibrary::findFactoryFolder (makeFile (prefix.getChildFile (binary))), prefix.getChildFile ("share/kandrel/modules"));
    }

    // A bundle in a build tree (no share/ above it) still finds factory modules somewhere:
    // an install's or, failing that, the source tree's examples.
    const auto fromBuildTree = ModuleLibrary::findFactoryFolder (makeFile (root.getFile().getChildFile ("build/Kandrel.vst3/Contents/x86_64-linux/Kandrel.so")));
    EXPECT_FALSE (ModuleLibrary::listModules (fromBuildTree).isEmpty()) << fromBuildTree.getFullPathName();
    root.getFile().deleteRecursively();
}

TEST (ModuleLibrary, RecentFilesPutTheLatestFirstOnceAndForgetFilesThatWent)
{
    TemporaryHome home;
    const auto a = makeFile (home.folder.getFile().getChildFile ("a.kandrelk"));
    const auto b = makeFile (home.folder.getFile().getChildFile ("b.kandrelm"));

    EXPECT_TRUE (ModuleLibrary::getRecentFiles().isEmpty());

    ModuleLibrary::addRecentFile (a);
    ModuleLibrary::addRecentFile (b);
    ModuleLibrary::addRecentFile (a);
    EXPECT_EQ (ModuleLibrary::getRecentFiles(), juce::Array<juce::File> ({ a, b }));

    b.deleteFile();
    EXPECT_EQ (ModuleLibrary::getRecentFiles(), juce::Array<juce::File> ({ a }));
    EXPECT_TRUE (ModuleLibrary::getUserFolder().isAChildOf (home.folder.getFile()));
}

TEST (ModuleMenu, PickingAModuleLoadsItAsTheLoadButtonDoes)
{
    TemporaryHome home;
    const auto file = exampleModule ("straight-eighths.kandrelm");

    ProcessorHarness picked;
    auto editor = std::make_unique<KandrelAudioProcessorEditor> (picked.processor);
    const ModuleMenu menu (file.getParentDirectory(), {}, {});
    editor->runModuleMenuItem (0, menu, menu.findItem (file));

    ProcessorHarness loaded;
    ASSERT_TRUE (loaded.processor.loadModuleFile (0, file));

    EXPECT_EQ (picked.processor.getPresetNames()[0], "straight-eighths");
    EXPECT_EQ (editor->gui.modules[0]->loadButton.label.getText(), "straight-eighths");
    EXPECT_EQ (picked.saveState(), loaded.saveState()) << "the saved state holds the file's tree, as a load leaves it";

    const auto played = noteOnsOfAHeldKey (picked, 40);
    EXPECT_FALSE (played.empty());
    EXPECT_EQ (played, noteOnsOfAHeldKey (loaded, 40));
    EXPECT_EQ (ModuleLibrary::getRecentFiles(), juce::Array<juce::File> ({ file }));
}

TEST (ModuleMenu, UnloadLeavesTheModuleAsAFreshInstanceHasIt)
{
    ProcessorHarness harness;
    auto editor = std::make_unique<KandrelAudioProcessorEditor> (harness.processor);
    ASSERT_TRUE (harness.processor.loadModuleFile (0, exampleModule ("straight-eighths.kandrelm")));
    ASSERT_FALSE (noteOnsOfAHeldKey (harness, 20).empty());

    editor->runModuleMenuItem (0, ModuleMenu ({}, {}, {}), ModuleMenu::unload);

    ProcessorHarness fresh;
    fresh.setParameter (ParameterIds::moduleOnOff (0), 1.0f);
    EXPECT_EQ (harness.processor.getPresetNames()[0], "empty");
    EXPECT_EQ (editor->gui.modules[0]->loadButton.label.getText(), "empty");
    EXPECT_EQ (harness.saveState(), fresh.saveState());
    EXPECT_TRUE (onlyStatus (harness.play (20, { noteOn ((int) harness.elapsed, 64, 100) }), 0x90).empty()) << "the unloaded module plays nothing";
}
