// The plug-in's editor of either bundle, driven through the X server as a musician drives
// it (xdotool): the load button's menu, a factory module picked from it, the pattern
// window opened from it, a cell clicked and the click undone, while a held key plays. The
// host session (EditorSession.cpp) records what the plug-in played and saves its state;
// the checks replay those states offline through the same bundle.
//
// Screenshots of the menu and the pattern window inside the host are left in
// KANDREL_SCREENSHOT_DIR.

#include "PluginHost.h"
#include "authoring/ModuleInspection.h"
#include "patterneditor/PatternDocument.h"
#include "patterneditor/PatternPanel.h"
#include "support/PatternPanelTestAccess.h"
#include "support/XWindowImage.h"
#include "support/XdoTool.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

// The load button of module 0 in the editor's fixed layout: the panel at (23, 90), the
// button at (109, 4) in it, 201 x 40.
const juce::Point<int> loadButtonCentre { 23 + 109 + 100, 90 + 4 + 20 };

using kandrel::test::findWindow;
using kandrel::test::waitFor;
using kandrel::test::xdotool;

/** The first module file of the factory list, as the menu sorts it. */
juce::File firstFactoryModule()
{
    auto files = juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("modules").findChildFiles (juce::File::findFiles, false, "*.kandrelk;*.kandrelm");
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compareNatural (b.getFileName()) < 0; });
    return files.getFirst();
}

struct NoteOn
{
    juce::int64 sample;
    int note, velocity;

    bool operator== (const NoteOn& other) const { return sample == other.sample && note == other.note && velocity == other.velocity; }
};

std::ostream& operator<< (std::ostream& os, const NoteOn& n) { return os << "{" << n.sample << ": " << n.note << " " << n.velocity << "}"; }

std::vector<NoteOn> between (const std::vector<NoteOn>& notes, juce::int64 from, juce::int64 to)
{
    std::vector<NoteOn> result;

    for (const auto& n : notes)
        if (n.sample >= from && n.sample < to)
            result.push_back (n);

    return result;
}

/** The note-ons of the session's events file. */
std::vector<NoteOn> readNoteOns (const juce::File& events)
{
    std::vector<NoteOn> notes;
    juce::StringArray lines;
    lines.addLines (events.loadFileAsString());

    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", {});

        if (fields.size() == 4 && (fields[1].getHexValue32() & 0xf0) == 0x90 && fields[3].getHexValue32() > 0)
            notes.push_back ({ fields[0].getLargeIntValue(), fields[2].getHexValue32(), fields[3].getHexValue32() });
    }

    return notes;
}

/** The XML of a saved state block. */
juce::String stateText (const juce::File& state)
{
    juce::MemoryBlock block;
    state.loadFileAsData (block);
    return block.getSize() > 8 ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 8) : juce::String();
}

class PluginWindows : public ::testing::TestWithParam<PluginHost::Format>
{
protected:
    void SetUp() override
    {
        if (! juce::File ("/usr/bin/xdotool").existsAsFile() || juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs xdotool and an X display (ctest runs this under xvfb-run)";

        // The windows are found by name: those of the last test's session must have gone.
        ASSERT_TRUE (kandrel::test::windowGoes (hostWindowName)) << "a host window of another test is still up";
        ASSERT_TRUE (kandrel::test::windowGoes ("Kandrel: module")) << "a pattern window of another test is still up";
        ASSERT_TRUE (home.createDirectory());
        screenshots.createDirectory();
    }

    void TearDown() override
    {
        if (session.isRunning())
            session.kill();

        session.waitForProcessToFinish (kandrel::test::patientMs);
        folder.deleteRecursively();
    }

    static constexpr const char* hostWindowName = "Kandrel test host";

    juce::File bundle() const { return GetParam() == PluginHost::Format::vst3 ? juce::File (KANDREL_BUNDLE_PATH) : juce::File (KANDREL_LV2_BUNDLE_PATH); }
    juce::String formatName() const { return PluginHost::nameOf (GetParam()); }

    bool startSession()
    {
        // Its own home: the user's folder and the recent files are the session's.
        return session.start (juce::StringArray { "env", "HOME=" + home.getFullPathName(), "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName(), KANDREL_SESSION_PATH, "--plugin=" + bundle().getFullPathName(), "--folder=" + folder.getFullPathName() },
                              0);
    }

    /** Hands the session a command and waits for its answer; the sample of an "ok". */
    juce::int64 command (const juce::String& line)
    {
        const auto reply = folder.getChildFile ("reply");
        reply.deleteFile();
        const auto partial = folder.getChildFile ("command.partial");
        partial.replaceWithText (line);
        partial.moveFileTo (folder.getChildFile ("command"));

        waitFor ([&]
                 { return reply.existsAsFile(); });

        const auto answer = reply.loadFileAsString();
        EXPECT_TRUE (answer.startsWith ("ok ")) << line << ": " << answer;
        return answer.fromFirstOccurrenceOf ("ok ", false, false).getLargeIntValue();
    }

    /** Opens the load button's menu and picks with the keyboard, as a person can. */
    void pickFromMenu (const juce::String& window, const juce::StringArray& keys, const juce::String& screenshotName = {})
    {
        xdotool ({ "mousemove", "--window", window, juce::String (loadButtonCentre.x), juce::String (loadButtonCentre.y), "click", "3" });
        const auto menu = findWindow ("menu");
        EXPECT_TRUE (menu.isNotEmpty()) << "no menu";
        EXPECT_TRUE (kandrel::test::waitUntilDrawn (menu)) << "the menu was never drawn";

        if (screenshotName.isNotEmpty())
            command ("screenshot " + screenshots.getChildFile (screenshotName).getFullPathName());

        for (const auto& key : keys)
        {
            xdotool ({ "key", key });
            juce::Thread::sleep (100);
        }

        EXPECT_TRUE (kandrel::test::windowGoes ("menu")) << "the pick did not close the menu";
    }

    /** What the bundle plays offline from a saved state for key 60 struck at `pressed`,
        in blocks laid out as the session's, up to `end`. */
    std::vector<NoteOn> playOffline (const juce::File& state, juce::int64 pressed, juce::int64 end)
    {
        juce::String error;
        auto host = PluginHost::load (bundle(), error);

        if (host == nullptr)
        {
            ADD_FAILURE() << error;
            return {};
        }

        juce::MemoryBlock block;
        state.loadFileAsData (block);
        host->setComponentState (block);
        host->prepare (sampleRate, blockSize);

        std::vector<NoteOn> notes;

        for (juce::int64 start = 0; start < end; start += blockSize)
        {
            TestPlayHead::Transport transport;
            transport.playing = true;
            transport.ppqPosition = (double) start * transport.bpm / 60.0 / sampleRate;
            transport.timeInSamples = start;
            host->getPlayHead().setTransport (transport);

            juce::MidiBuffer in, out;

            if (start == pressed)
                in.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

            host->processBlock (blockSize, in, out);

            for (const auto m : out)
                if (m.getMessage().isNoteOn())
                    notes.push_back ({ start + m.samplePosition, m.getMessage().getNoteNumber(), m.getMessage().getVelocity() });
        }

        return notes;
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kandrel-gui-test-" + juce::Uuid().toString());
    juce::File home = folder.getChildFile ("home");
    juce::File screenshots { KANDREL_SCREENSHOT_DIR };
    juce::ChildProcess session;
};

TEST_P (PluginWindows, TheMenuLoadsAFactoryModuleAndThePatternWindowEditsItWhileItPlays)
{
    ASSERT_TRUE (startSession());
    const auto host = findWindow (hostWindowName);
    ASSERT_TRUE (host.isNotEmpty()) << "no host window";
    // A plug-in editor that never draws takes no clicks either: nothing after would work.
    ASSERT_TRUE (kandrel::test::waitUntilDrawn (host)) << "the host window was never drawn";

    // The first factory module, picked from the menu: the first item below its heading.
    pickFromMenu (host, { "Down", "Return" }, "menu-" + formatName() + ".png");
    const auto factoryModule = firstFactoryModule();
    const auto pressed = command ("press 60");
    const auto loadedState = folder.getChildFile ("loaded.state");
    command ("save " + loadedState.getFullPathName());
    EXPECT_TRUE (stateText (loadedState).contains ("module0=\"" + factoryModule.getFileNameWithoutExtension() + "\""));

    // "Edit pattern…" is third from the bottom.
    pickFromMenu (host, { "Up", "Up", "Up", "Return" });
    const auto patternWindow = findWindow ("Kandrel: module 1");
    ASSERT_TRUE (patternWindow.isNotEmpty()) << "no pattern window";

    // Where the first sounding cell is: the same panel at the same size lays it out.
    PatternDocument document;
    juce::StringArray warnings;
    ASSERT_TRUE (document.open (factoryModule, warnings).wasOk());
    const auto& rhythm = document.getPattern().rhythms.front();
    int beat = 1;

    while (beat < rhythm.steps && ! rhythm.beats[(size_t) beat - 1].on)
        ++beat;

    PatternPanel layout (document);
    layout.setSize (PatternPanel::defaultWidth, PatternPanel::defaultHeight);
    const auto cell = PatternPanelTestAccess::cellBounds (layout, rhythm.index, beat).getCentre();

    // Long enough for the whole cycle to come round, whichever rhythm the cell is in.
    const auto cycleBars = ModuleInspection::analyse (document.getPluginReading(), factoryModule).cycleBars;
    const auto wholeCycleMs = juce::roundToInt (cycleBars * 2000.0f) + 500; // a bar of 4/4 at 120 bpm lasts 2 s

    // The cell as drawn before the click, to see when the window has taken the click and
    // its undo: the marks come after each.
    ASSERT_TRUE (kandrel::test::waitUntilDrawn (patternWindow)) << "the pattern window was never drawn";
    const auto cellColour = [&]
    { return kandrel::test::captureXWindow (patternWindow).getPixelAt (cell.x, cell.y); };
    const auto unedited = cellColour();
    xdotool ({ "mousemove", "--window", patternWindow, juce::String (cell.x), juce::String (cell.y), "click", "1" });
    EXPECT_TRUE (waitFor ([&]
                          { return cellColour() != unedited; }))
        << "the click never showed";
    const auto edited = command ("mark");
    const auto editedState = folder.getChildFile ("edited.state");
    command ("save " + editedState.getFullPathName());
    command ("screenshot " + screenshots.getChildFile ("pattern-window-" + formatName() + ".png").getFullPathName());
    EXPECT_TRUE (findWindow ("(edited)").isNotEmpty()) << "the window's title shows the edit";
    EXPECT_TRUE (stateText (editedState).contains ("(edited)")) << "the module's name shows the edit";

    // A cycle of the pattern, then undo from the keyboard.
    juce::Thread::sleep (wholeCycleMs);
    xdotool ({ "key", "ctrl+z" });
    EXPECT_TRUE (waitFor ([&]
                          { return cellColour() == unedited; }))
        << "the undo never showed";
    const auto undone = command ("mark");
    juce::Thread::sleep (wholeCycleMs);
    const auto end = command ("mark");
    command ("quit");
    session.waitForProcessToFinish (kandrel::test::patientMs);

    const auto live = readNoteOns (folder.getChildFile ("events"));
    ASSERT_FALSE (between (live, pressed, edited).empty()) << "the picked module played the held key";

    // From the edit on, the held key plays what a fresh instance restored from the edited
    // state plays, anchored where it was struck; after the undo, what the module played
    // before the edit. The edit must have changed what plays for this to mean anything.
    const auto asEdited = playOffline (editedState, pressed, end);
    const auto asLoaded = playOffline (loadedState, pressed, end);
    EXPECT_EQ (between (live, edited, undone), between (asEdited, edited, undone));
    EXPECT_NE (between (asEdited, edited, undone), between (asLoaded, edited, undone));
    EXPECT_EQ (between (live, undone, end), between (asLoaded, undone, end));
    EXPECT_EQ (between (live, pressed, edited), between (asLoaded, pressed, edited));
}

TEST_P (PluginWindows, AModulePickedWithThePointerLeavesNoPictureOfTheMenuBehind)
{
    ASSERT_TRUE (startSession());
    const auto host = findWindow (hostWindowName);
    ASSERT_TRUE (host.isNotEmpty()) << "no host window";
    ASSERT_TRUE (kandrel::test::waitUntilDrawn (host)) << "the host window was never drawn";

    xdotool ({ "mousemove", "--window", host, juce::String (loadButtonCentre.x), juce::String (loadButtonCentre.y), "click", "3" });
    const auto menu = findWindow ("menu");
    ASSERT_TRUE (menu.isNotEmpty()) << "no menu";
    ASSERT_TRUE (kandrel::test::waitUntilDrawn (menu)) << "the menu was never drawn";
    const auto origin = kandrel::test::screenArea (host).getPosition();
    const auto covered = kandrel::test::screenArea (menu) - origin;
    const auto open = kandrel::test::captureXWindow (host);

    // The first factory module, the row below the heading. No window manager runs under
    // xvfb and the pointer stays still, so what the menu covered is only drawn again if the
    // editor asks for it: the load's refresh does, as every item that closes the menu loads,
    // unloads or opens a window.
    const auto item = origin + covered.getPosition() + juce::Point<int> (covered.getWidth() / 2, 35);
    xdotool ({ "mousemove", juce::String (item.x), juce::String (item.y) });
    juce::Thread::sleep (300);
    xdotool ({ "click", "1" });
    EXPECT_TRUE (kandrel::test::windowGoes ("menu")) << "the click did not close the menu";
    juce::Thread::sleep (1500);
    const auto closed = kandrel::test::captureXWindow (host);

    // Any event for the window makes the program read what the X server sent it.
    xdotool ({ "set_window", "--role", "kandrel-test-" + juce::String (juce::Random::getSystemRandom().nextInt()), host });
    juce::Thread::sleep (800);
    const auto fresh = kandrel::test::captureXWindow (host);

    const auto state = folder.getChildFile ("picked.state");
    command ("save " + state.getFullPathName());
    command ("quit");
    EXPECT_TRUE (stateText (state).contains ("module0=\"" + firstFactoryModule().getFileNameWithoutExtension() + "\"")) << "the click picked another item";

    ASSERT_TRUE (open.isValid() && closed.isValid() && fresh.isValid());
    const auto area = covered.getIntersection (fresh.getBounds());
    ASSERT_FALSE (area.isEmpty());
    EXPECT_GT (kandrel::test::pixelsApart (open, fresh, area), area.getWidth() * area.getHeight() / 4) << "the open menu is not seen in the pictures";
    EXPECT_EQ (kandrel::test::pixelsApart (closed, fresh, area), 0) << "the menu's picture stayed on the editor after it closed";
}

INSTANTIATE_TEST_SUITE_P (Format,
                          PluginWindows,
                          ::testing::Values (PluginHost::Format::vst3, PluginHost::Format::lv2),
                          [] (const auto& test)
                          { return PluginHost::nameOf (test.param).toStdString(); });
} // namespace
