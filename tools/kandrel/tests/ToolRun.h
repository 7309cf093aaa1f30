#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

//==============================================================================
/** The kandrel program run as a user runs it: its exit status and everything it printed. */
struct ToolRun
{
    int exitCode;
    juce::String output;

    /** KANDREL_TOOL_WRAPPER, when set, goes in front of the program: scripts/valgrind-midi.sh
        runs the tool under valgrind that way, with an exit status of its own for errors. */
    static ToolRun kandrel (juce::StringArray args)
    {
        args.insert (0, KANDREL_TOOL_PATH);
        auto wrapper = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("KANDREL_TOOL_WRAPPER", {}), false);
        wrapper.addArray (args);
        args.swapWith (wrapper);
        juce::ChildProcess process;

        if (! process.start (args))
            return { -1, "could not start " + args.joinIntoString (" ") };

        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        return { (int) process.getExitCode(), output };
    }
};

/** Writes a MIDI file of 480 ticks per quarter note: a track setting 120 bpm in 4/4, then
    the notes' track.
*/
inline juce::File writeMidiFile (const juce::File& file, const juce::MidiMessageSequence& notes)
{
    juce::MidiMessageSequence meta;
    meta.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    meta.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (meta);
    midi.addTrack (notes);
    juce::FileOutputStream stream (file);
    midi.writeTo (stream);
    return file;
}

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
