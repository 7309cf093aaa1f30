// Linked into a test program, gives every test of it a home of its own (TemporaryHome),
// made before the test's fixture and removed after it. Nothing a test does, nor any program
// it starts, reads or writes the user's own folders: a recovery copy, a settings file or a
// recent file left by the user or by another test is never seen, and none is left behind.

#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace
{
class TemporaryHomePerTest final : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart (const ::testing::TestInfo&) override { home = std::make_unique<kandrel::test::TemporaryHome>(); }
    void OnTestEnd (const ::testing::TestInfo&) override { home.reset(); }

private:
    std::unique_ptr<kandrel::test::TemporaryHome> home;
};

// Listeners may be added before the tests are set up; gtest owns the one added.
const bool added = []
{
    ::testing::UnitTest::GetInstance()->listeners().Append (new TemporaryHomePerTest());
    return true;
}();

TEST (TestHome, IsATemporaryFolderOfTheTestsOwnAndStartsEmpty)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_TRUE (home.isDirectory());
    EXPECT_TRUE (home.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory))) << home.getFullPathName();
    EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "hidden files count too";

    if (const auto* user = getpwuid (getuid()); user != nullptr && user->pw_dir != nullptr)
    {
        EXPECT_NE (home, juce::File (user->pw_dir)) << "the user's own home";
    }

    // Where the editor keeps its settings and the plug-in its user folder.
    EXPECT_TRUE (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).isAChildOf (home));
    EXPECT_EQ (std::getenv ("XDG_DATA_HOME"), nullptr);
}
} // namespace
