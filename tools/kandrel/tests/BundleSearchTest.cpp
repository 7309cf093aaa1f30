/*
 * Checks the order in which plug-in bundles are searched for, against folders made and removed for
 * each case. The parameterised cases decide which bundles exist on disk and whether a build tree
 * is named, then compare what the search returns. A second test compares the whole candidate list
 * for both systems without touching the disk, and the last one checks that the help text names the
 * same places in the same order.
 */
#include "search/BundleSearch.h"

#include <gtest/gtest.h>

// The search order, on folders made for each case.
namespace
{
class BundleSearchTest : public ::testing::Test
{
protected:
    // The temporary file object merely picks an unused path, so the folder has to be made here
    // before a case can put anything in it.
    void SetUp() override { ASSERT_TRUE (root.getFile().createDirectory()); }
    // A recursive delete is needed because a folder that still holds bundles cannot be removed as
    // a single file.
    void TearDown() override { root.getFile().deleteRecursively(); }

    juce::File path (const juce::String& relative) const { return root.getFile().getChildFile (relative); }

    // Makes an empty bundle: creating the inner folder also creates its parents, which is enough
    // for a search that asks whether the path exists. A failure is recorded but does not stop the
    // caller, since a function that returns a value cannot use ASSERT.
    juce::File makeBundle (const juce::String& relative) const
    {
        const auto bundle = path (relative);
        EXPECT_TRUE (bundle.getChildFile ("Contents").createDirectory());
        return bundle;
    }

    juce::TemporaryFile root;
};

struct FindCase
{
    const char* name;
    // Whether the search is told of the build bundle. This is separate from the next field, so a
    // bundle can exist on disk and still have to be ignored.
    bool buildTreeGiven;
    bool buildTreeExists;
    bool homeExists;
    const char* expected; // "build", "home" or "" for none
};

const FindCase findCases[] = {
    { "BuildTreeWinsOverHome", true, true, true, "build" },
    { "BuildTreeAlone", true, true, false, "build" },
    { "HomeWhenBuildTreeBundleIsMissing", true, false, true, "home" },
    { "HomeWhenNotRunFromABuildTree", false, false, true, "home" },
    { "BuildTreeBundleIgnoredWhenNotRunFromThere", false, true, true, "home" },
    { "NothingFound", false, true, false, "" },
};

class BundleSearchFind : public BundleSearchTest, public ::testing::WithParamInterface<FindCase>
{
};
} // namespace

TEST_P (BundleSearchFind, TakesTheFirstBundleThatExists)
{
    const auto& c = GetParam();
    const auto home = path ("home");
    ASSERT_TRUE (home.createDirectory());

    // Both paths are worked out even when the bundle is not made, so that a missing bundle can
    // still be offered to the search as a candidate.
    const auto buildBundle = c.buildTreeExists ? makeBundle ("build/Kandrel.vst3") : path ("build/Kandrel.vst3");
    const auto homeBundle = c.homeExists ? makeBundle ("home/Library/Audio/Plug-Ins/VST3/Kandrel.vst3")
                                         : home.getChildFile ("Library/Audio/Plug-Ins/VST3/Kandrel.vst3");

    // The macOS folders: its system folders do not exist on the machines the tests run on,
    // so only the folders made here can be found.
    BundleSearch::Places places { c.buildTreeGiven ? buildBundle : juce::File(), home, BundleSearch::System::macOS };

    // An empty expectation becomes a default File, which is what the search returns when nothing
    // exists.
    const auto expected = juce::String (c.expected) == "build"  ? buildBundle
                          : juce::String (c.expected) == "home" ? homeBundle
                                                                : juce::File();
    EXPECT_EQ (BundleSearch::find (places), expected) << BundleSearch::find (places).getFullPathName();
}

// GoogleTest puts this name into the test's own name, so each must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (Cases, BundleSearchFind, ::testing::ValuesIn (findCases), [] (const auto& testCase)
                          { return std::string (testCase.param.name); });

TEST_F (BundleSearchTest, TriesTheBuildTreeThenTheUsersFolderThenTheSystemFoldersVst3BeforeLv2)
{
    const auto home = path ("home");
    const auto built = path ("build/Kandrel.vst3");

    const juce::StringArray onLinux {
        built.getFullPathName(),
        home.getChildFile (".vst3/Kandrel.vst3").getFullPathName(),
        "/usr/lib/vst3/Kandrel.vst3",
        "/usr/local/lib/vst3/Kandrel.vst3",
        home.getChildFile (".lv2/Kandrel.lv2").getFullPathName(),
        "/usr/lib/lv2/Kandrel.lv2",
        "/usr/local/lib/lv2/Kandrel.lv2",
    };
    // The list ends after the VST3 folders: no LV2 path is expected on macOS.
    const juce::StringArray onMac {
        built.getFullPathName(),
        home.getChildFile ("Library/Audio/Plug-Ins/VST3/Kandrel.vst3").getFullPathName(),
        "/Library/Audio/Plug-Ins/VST3/Kandrel.vst3",
    };

    for (const auto& [system, expected] : { std::pair (BundleSearch::System::Linux, onLinux), std::pair (BundleSearch::System::macOS, onMac) })
    {
        juce::StringArray tried;

        for (const auto& file : BundleSearch::candidates ({ built, home, system }))
            tried.add (file.getFullPathName());

        EXPECT_EQ (tried, expected) << tried.joinIntoString ("\n");

        // Not run from a build tree: the same list without its first entry.
        juce::StringArray installed;

        for (const auto& file : BundleSearch::candidates ({ juce::File(), home, system }))
            installed.add (file.getFullPathName());

        // The loop binds its list as const, so the first entry is removed from a copy.
        auto withoutBuild = expected;
        withoutBuild.remove (0);
        EXPECT_EQ (installed, withoutBuild);
    }
}

TEST (BundleSearchHelp, NamesEveryFolderInTheOrderTheyAreTried)
{
    // The text is wrapped for a terminal, so a line break could fall inside "build tree"; turning
    // breaks into spaces lets the phrase be found.
    const auto text = BundleSearch::describe (BundleSearch::System::Linux).replace ("\n", " ");
    const auto home = text.indexOf ("~/.vst3/Kandrel.vst3");
    const auto usr = text.indexOf ("/usr/lib/vst3/Kandrel.vst3");
    const auto local = text.indexOf ("/usr/local/lib/vst3/Kandrel.vst3");
    const auto lv2Home = text.indexOf ("~/.lv2/Kandrel.lv2");
    const auto lv2Usr = text.indexOf ("/usr/lib/lv2/Kandrel.lv2");
    const auto lv2Local = text.indexOf ("/usr/local/lib/lv2/Kandrel.lv2");
    const auto build = text.indexOf ("build tree");

    EXPECT_LT (text.indexOf ("--plugin"), build) << text;
    // indexOf gives -1 for text that is not there. With this position at 0 or more, each later
    // comparison also proves its folder is present, as -1 could not be greater than the position
    // before it.
    EXPECT_GE (build, 0) << text;
    EXPECT_LT (build, home) << text;
    EXPECT_LT (home, usr) << text;
    EXPECT_LT (usr, local) << text;
    EXPECT_LT (local, lv2Home) << text;
    EXPECT_LT (lv2Home, lv2Usr) << text;
    EXPECT_LT (lv2Usr, lv2Local) << text;
}
