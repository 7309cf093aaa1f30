// A host session with the plug-in's editor on screen, for the tests that drive the editor
// through the X server as a person would (xdotool) and then check what the plug-in played
// and saved.
//
//   kandrel_editor_session --plugin=BUNDLE --folder=DIR
//
// It loads the bundle through the test host, switches module 0 on, shows the editor in a
// window named "Kandrel test host" and plays blocks of 512 samples at 48 kHz with a
// running 120 bpm transport, paced to the wall clock. It takes commands as a file
// DIR/command (one line, which it deletes) and answers each in DIR/reply:
//
//   press NOTE / release NOTE   a key down or up at the next block; reply "ok SAMPLE"
//   mark                        reply "ok SAMPLE", the first sample of the next block
//   save FILE                   the plug-in's state block into FILE; reply "ok SAMPLE"
//   screenshot FILE             the screen, as far as windows cover it, as PNG
//   quit                        every event the plug-in sent into DIR/events (one
//                               "SAMPLE BYTE BYTE BYTE" line each, in hex), then ends

#include "PluginHost.h"
#include "pictures/WindowGrabber.h"
#include "plugin/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double bpm = 120.0;
constexpr int tickMs = 5;
constexpr int mostBlocksPerTick = 16; // a stalled message thread catches up, but not at once

/** The part of a screen grab that windows cover: the bare screen is black. */
juce::Image cropToWindows (const juce::Image& screen)
{
    juce::Rectangle<int> covered;

    for (int y = 0; y < screen.getHeight(); ++y)
        for (int x = 0; x < screen.getWidth(); ++x)
            if (screen.getPixelAt (x, y) != juce::Colours::black)
                covered = covered.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : covered.getUnion ({ x, y, 1, 1 });

    return covered.isEmpty() ? screen : screen.getClippedImage (covered);
}

class Session final : private juce::Timer
{
public:
    Session (PluginHost& hostToDrive, const juce::File& folderToWatch)
        : host (hostToDrive)
        , folder (folderToWatch)
    {
        host.prepare (sampleRate, blockSize);
        host.setParameter (ParameterIds::moduleOnOff (0), 1.0f);

        editor.reset (host.getInstance().createEditorIfNeeded());
        window = std::make_unique<juce::DocumentWindow> ("Kandrel test host", juce::Colours::black, 0, false);
        window->setUsingNativeTitleBar (true);
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (0, 0);
        window->addToDesktop();
        window->setVisible (true);

        started = juce::Time::getMillisecondCounterHiRes();
        startTimer (tickMs);
    }

    ~Session() override
    {
        stopTimer();
        window->clearContentComponent();
        window.reset();
        editor.reset();
    }

private:
    void timerCallback() override
    {
        const auto due = (juce::int64) ((juce::Time::getMillisecondCounterHiRes() - started) * sampleRate / 1000.0);

        for (int i = 0; i < mostBlocksPerTick && played + blockSize <= due; ++i)
            playBlock();

        if (const auto command = folder.getChildFile ("command"); command.existsAsFile())
        {
            const auto line = command.loadFileAsString().trim();
            command.deleteFile();
            reply (run (line));
        }
    }

    void playBlock()
    {
        TestPlayHead::Transport transport;
        transport.bpm = bpm;
        transport.playing = true;
        transport.ppqPosition = (double) played * bpm / 60.0 / sampleRate;
        transport.timeInSamples = played;
        host.getPlayHead().setTransport (transport);

        juce::MidiBuffer out;
        host.processBlock (blockSize, pending, out);
        pending.clear();

        for (const auto m : out)
        {
            auto line = juce::String (played + m.samplePosition);

            for (int i = 0; i < m.numBytes; ++i)
                line << " " << juce::String::toHexString ((int) m.data[i]).paddedLeft ('0', 2);

            events.add (line);
        }

        played += blockSize;
    }

    juce::String run (const juce::String& line)
    {
        const auto word = line.upToFirstOccurrenceOf (" ", false, false);
        const auto argument = line.fromFirstOccurrenceOf (" ", false, false).trim();
        const auto next = "ok " + juce::String (played);

        if (word == "press" || word == "release")
        {
            const auto note = argument.getIntValue();
            pending.addEvent (word == "press" ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, note), 0);
            return next;
        }

        if (word == "mark")
            return next;

        if (word == "save")
        {
            const auto state = host.getPluginState();
            return juce::File (argument).replaceWithData (state.getData(), state.getSize()) ? next : "failed: cannot write " + argument;
        }

        if (word == "screenshot")
        {
            juce::String error;
            const auto picture = cropToWindows (WindowGrabber::grabScreen (error));
            juce::File target (argument);
            target.deleteFile();
            juce::FileOutputStream stream (target);

            if (! picture.isValid() || ! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (picture, stream))
                return "failed: no picture (" + error + ")";

            return next;
        }

        if (word == "quit")
        {
            folder.getChildFile ("events").replaceWithText (events.joinIntoString ("\n"));
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return next;
        }

        return "failed: no command \"" + word + "\"";
    }

    void reply (const juce::String& text)
    {
        // Written whole, then renamed, so that the test never reads half a reply.
        const auto partial = folder.getChildFile ("reply.partial");
        partial.replaceWithText (text);
        partial.moveFileTo (folder.getChildFile ("reply"));
    }

    PluginHost& host;
    const juce::File folder;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    juce::MidiBuffer pending;
    juce::StringArray events;
    juce::int64 played = 0;
    double started = 0.0;
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    PluginHost::installLenientXErrorHandler();
    const juce::ArgumentList args (argc, argv);

    const juce::File bundle (args.getValueForOption ("--plugin"));
    const juce::File folder (args.getValueForOption ("--folder"));

    if (! bundle.exists() || ! folder.isDirectory())
    {
        std::cerr << "usage: kandrel_editor_session --plugin=BUNDLE --folder=DIR\n";
        return 2;
    }

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << "kandrel_editor_session: no X display\n";
        return 1;
    }

    juce::String error;
    auto host = PluginHost::load (bundle, error);

    if (host == nullptr)
    {
        std::cerr << "kandrel_editor_session: " << error << "\n";
        return 1;
    }

    {
        Session session (*host, folder);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    host.reset();
    return 0;
}
