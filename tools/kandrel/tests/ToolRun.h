#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

//==============================================================================
/** The kandrel program run as a user runs it: its exit status and everything it printed. */
struct ToolRun
{
    int exitCode;
    juce::String output;

    static ToolRun kandrel (juce::StringArray args)
    {
        args.insert (0, KANDREL_TOOL_PATH);
        juce::ChildProcess process;

        if (! process.start (args))
            return { -1, "could not start " + args.joinIntoString (" ") };

        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        return { (int) process.getExitCode(), output };
    }
};

/** A test with a temporary folder of its own for the files the tool writes. */
class ToolTestFolder : public ::testing::Test
{
public:
    static juce::File examples (const juce::String& path) { return juce::File (KANDREL_EXAMPLES_DIR).getChildFile (path); }

protected:
    juce::File file (const juce::String& name) const { return folder.getFile().getChildFile (name); }

    juce::TemporaryFile folder;

    void SetUp() override { ASSERT_TRUE (folder.getFile().createDirectory()); }
    void TearDown() override { folder.getFile().deleteRecursively(); }
};
