/*
 * Opens the plug-in's editor in a real desktop window and saves its pixels as a PNG. The command
 * restores a project state with the chosen modules before the editor is created, then hands the
 * window to Photographer, which runs the message loop and polls from a timer until a grabbed image
 * looks painted or time runs out. Painting and polling both depend on that loop, so nothing
 * appears until takePicture is called. The editor is destroyed before the picture is written.
 */
#include "commands/ScreenshotCommand.h"

#include "commands/CommandLine.h"
#include "pictures/WindowGrabber.h"
#include "plugin/ParameterIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <map>

const char* const ScreenshotCommand::syntax = "screenshot OUT.png [--module I=FILE ...]";
const char* const ScreenshotCommand::description = "Opens the plug-in's editor in a window and saves what it shows as a PNG.";
const char* const ScreenshotCommand::help =
    "Loads Kandrel.vst3 (or Kandrel.lv2) as a host does, restores a project with the given module files\n"
    "loaded and switched on, opens the editor in a desktop window, lets it paint and writes\n"
    "the window's pixels to OUT.png. Needs an X display; without one, run it under\n"
    "xvfb-run -a.\n"
    "\n"
    "  --module I=FILE   load a module file into module I (0-3) and switch it on; without\n"
    "                    any, examples/modules/straight-eighths.kandrelm goes into module 0\n"
    "                    and examples/modules/chained-groove.kandrelk into module 1\n"
    "  --settle MS       how long the editor paints before the picture is taken\n"
    "                    (default 1000)\n"
    "  --plugin PATH     the bundle to load\n"
    "\n"
    "Exit status: 0 done, 1 unreadable module file, plug-in or display, 2 bad usage.\n";

namespace
{
// Both times are in milliseconds. The limit counts from the first tick and includes the settling
// time.
constexpr int pollIntervalMs = 100;
constexpr int giveUpAfterMs = 15000;

/** Enough colours to tell a painted editor from an empty window. */
bool looksPainted (const juce::Image& image)
{
    std::set<juce::uint32> colours;

    // Looking at every seventh pixel in both directions keeps the check cheap: a 700 x 700 image
    // needs at most 10000 samples. It stops at the ninth distinct colour, and an image with no
    // pixels counts as unpainted.
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            if (colours.insert (image.getPixelAt (x, y).getARGB()).second && colours.size() > 8)
                return true;

    return false;
}

/** Runs the message loop until the window shows a painted editor, then takes it. */
class Photographer final : private juce::Timer
{
public:
    // The timer starts here, but its callbacks arrive only once takePicture runs the message loop.
    // The window is held by reference and has to outlive this object.
    Photographer (juce::Component& windowToTake, int settleMs)
        : window (windowToTake)
        , settle (settleMs)
    {
        startTimer (pollIntervalMs);
    }

    // Blocks until timerCallback stops the loop. On failure the returned image is invalid and
    // error says why. Meant for one call per object, as the timer has been stopped by then.
    juce::Image takePicture (juce::String& error)
    {
        juce::MessageManager::getInstance()->runDispatchLoop();
        error = problem;
        return picture;
    }

private:
    void timerCallback() override
    {
        // Counts nominal ticks, not measured time, so a busy message loop stretches the wait. With
        // a settle time of 1000 the first grab happens on the tenth tick.
        elapsed += pollIntervalMs;

        if (elapsed < settle)
            return;

        auto image = WindowGrabber::grab (window, problem);

        // Three outcomes follow: a painted image is kept and any earlier problem cleared, an
        // unusable one is tried again at the next tick, and after the limit the loop ends without
        // a picture.
        if (image.isValid() && looksPainted (image))
        {
            picture = image;
            problem = {};
        }
        else if (elapsed < giveUpAfterMs)
        {
            return;
        }
        else if (problem.isEmpty())
        {
            // Reached when the grab itself reported no problem but the image still looked empty.
            // Otherwise the grabber's own message is kept.
            problem = "the editor painted nothing within " + juce::String (giveUpAfterMs / 1000) + " seconds";
        }

        stopTimer();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    juce::Component& window;
    const int settle;
    int elapsed = 0;
    juce::Image picture;
    juce::String problem;
};
} // namespace

void ScreenshotCommand::run (const juce::ArgumentList& args)
{
    const CommandLine options (args, { { "--module", true }, { "--settle", true }, { "--plugin", true } });

    if (options.getPositionals().size() != 1)
        CommandLine::usageError ("screenshot takes one output file (OUT.png)");

    const auto output = CommandLine::resolve (options.getPositionals()[0]);

    if (! output.hasFileExtension ("png"))
        CommandLine::usageError ("the picture is written as PNG; name it *.png, not \"" + output.getFileName() + "\"");

    // The upper bound of 10000 lies below giveUpAfterMs, so even the longest settle time leaves 5
    // seconds for further tries.
    const auto settle = options.getInteger ("--settle", 1000, 0, 10000);
    auto modules = options.getModuleFiles();

    // The examples are used only when no module is named at all; a single --module replaces both
    // of them.
    if (modules.empty())
    {
        const juce::File examples (KANDREL_EXAMPLES_DIR);
        modules[0] = examples.getChildFile ("modules/straight-eighths.kandrelm");
        modules[1] = examples.getChildFile ("modules/chained-groove.kandrelk");
    }

    auto host = options.loadPlugin();
    auto state = CommandLine::startState (*host);

    for (const auto& [index, file] : modules)
    {
        const auto loaded = state->loadModule (index, file);

        if (loaded.failed())
            CommandLine::inputError (loaded.getErrorMessage());

        state->setParameter (ParameterIds::moduleOnOff (index), 1.0f);
    }

    // The state is restored before the editor exists, so the editor opens on the loaded modules.
    // No audio block is played; the rate and block size only bring the plug-in into a prepared
    // state.
    host->setComponentState (state->toBlock());
    host->prepare (48000.0, 512);

    // Tested before the editor is created, so that running without a display ends in a helpful
    // message.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        CommandLine::inputError ("no display to open the editor on (run under xvfb-run -a)");

    // The caller owns the editor. JUCE requires it to be deleted before its processor, and
    // declaring it after host keeps that order when the scope is left.
    std::unique_ptr<juce::AudioProcessorEditor> editor (host->getInstance().createEditorIfNeeded());

    if (editor == nullptr)
        CommandLine::inputError ("the plug-in opened no editor");

    editor->setTopLeftPosition (0, 0);
    // Gives the editor a native window of its own, which is what the grabber takes its picture
    // from.
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);

    juce::String error;
    const auto picture = Photographer (*editor, settle).takePicture (error);

    editor->removeFromDesktop();
    editor.reset();

    if (! picture.isValid())
        CommandLine::inputError ("no picture of the editor: " + error);

    output.getParentDirectory().createDirectory();
    // An existing file has to go first, because FileOutputStream would append the new picture to
    // it.
    output.deleteFile();
    juce::FileOutputStream stream (output);

    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (picture, stream))
        CommandLine::inputError ("cannot write " + output.getFullPathName());

    std::cout << "wrote " << output.getFullPathName() << " (" << picture.getWidth() << " x " << picture.getHeight() << ")\n";
}
