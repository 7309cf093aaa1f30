#include "window/EditorComponent.h"
#include "window/EditorShortcuts.h"
#include "window/QuitSignals.h"

#include <iostream>

namespace
{
constexpr const char* productName = "Kandrel Pattern Editor";
constexpr int screenshotDelayMs = 300;

const char* const usage = "usage: kandrel-editor [--time-scale] [FILE]   (a FILE not there yet is made by Save)\n"
                          "       kandrel-editor --screenshot OUT.png [--size WxH] [--time-scale] [FILE]\n"
                          "Draws, plays and saves Kandrel module files (.kandrelk detailed, .kandrelm grid).\n"
                          "  --screenshot OUT.png  draws the window with FILE open into a PNG and exits\n"
                          "  --size WxH            the window's size for the picture (default 1280x680)\n"
                          "  --time-scale          starts with the grid drawn to time scale\n";

/** Writes the window's picture; the exit status says whether it worked. */
int writeScreenshot (EditorComponent& editor, const juce::File& output)
{
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "wrote " << output.getFullPathName() << "\n";
    return 0;
}

//==============================================================================
class MainWindow final : public juce::DocumentWindow
{
public:
    MainWindow (const juce::File& file, bool timeScale)
        : DocumentWindow (productName, juce::Colours::white, DocumentWindow::allButtons)
    {
        auto* editor = new EditorComponent (true);
        editor->getGrid().setTimeScale (timeScale);
        editor->onTitleChange = [this] (const juce::String& title)
        { setName (title + " - " + productName); };
        editor->refresh();

        if (file.existsAsFile())
            editor->openFile (file);
        else if (file != juce::File())
            editor->startNewFile (file);

        setUsingNativeTitleBar (true);
        setContentOwned (editor, true);
        setResizable (true, false);
        setResizeLimits (EditorComponent::minWidth, EditorComponent::minHeight, 16384, 16384);
        setTopLeftPosition (0, 0);
        setVisible (true);
        editor->grabKeyboardFocus();
        editor->keepRecoveryCopies (RecoveryStore::defaultFolder());
    }

    /** The window is given the keyboard when it is activated; its content (and so the
        grid) takes it, so the grid's keys work before a first click. */
    void focusGained (FocusChangeType) override
    {
        if (auto* content = getContentComponent())
            content->grabKeyboardFocus();
    }

    /** Where no window manager keeps to the least size (one is not required), the window
        takes it back itself once it has been made smaller. */
    void resized() override
    {
        DocumentWindow::resized();

        if (getWidth() >= EditorComponent::minWidth && getHeight() >= EditorComponent::minHeight)
            return;

        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainWindow> (this)]
                                         {
                                             if (safe != nullptr)
                                                 if (auto* limits = safe->getConstrainer())
                                                     limits->checkComponentBounds (safe.getComponent()); });
    }

    /** A close asks about unsaved changes; once they are saved or discarded nothing is
        left to recover. */
    void closeButtonPressed() override
    {
        if (auto* editor = dynamic_cast<EditorComponent*> (getContentComponent()))
            editor->whenChangesAreSafe ([editor]
                                        {
                                            if (auto* recovery = editor->getRecovery())
                                                recovery->removeCopy();

                                            juce::JUCEApplication::quit(); });
    }

    /** For a quit that cannot wait for an answer (a logout): the recovery copy, then out. */
    void keepWorkAndQuit()
    {
        if (auto* editor = dynamic_cast<EditorComponent*> (getContentComponent()))
            if (auto* recovery = editor->getRecovery())
                if (const auto written = recovery->writeNow(); written.failed())
                    std::cerr << written.getErrorMessage() << "\n";

        juce::JUCEApplication::quit();
    }
};

//==============================================================================
class EditorApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return productName; }
    const juce::String getApplicationVersion() override { return KANDREL_VERSION; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        auto arguments = getCommandLineParameterArray();
        const auto timeScale = arguments.contains ("--time-scale");
        arguments.removeString ("--time-scale");
        const auto resolve = [] (const juce::String& path)
        { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };

        if (arguments.contains ("--help") || arguments.contains ("-h"))
        {
            std::cout << usage << "In the step grid (while it is framed, after a click on it):\n";

            for (const auto& line : StepGrid::getKeyHelp())
                std::cout << "  " << line << "\n";

            std::cout << "In the window:\n";

            for (const auto& key : EditorShortcuts::getKeys())
                std::cout << "  " << key.describe() << ": " << key.what << "\n";

            quit();
            return;
        }

        if (arguments.contains ("--version"))
        {
            std::cout << "kandrel-editor " << KANDREL_VERSION << "\n";
            quit();
            return;
        }

        if (arguments[0] == "--screenshot")
        {
            auto rest = arguments;
            rest.removeRange (0, 2);
            juce::Point<int> size { EditorComponent::defaultWidth, EditorComponent::defaultHeight };

            if (rest[0] == "--size")
            {
                const auto w = rest[1].upToFirstOccurrenceOf ("x", false, false), h = rest[1].fromFirstOccurrenceOf ("x", false, false);
                size = { w.getIntValue(), h.getIntValue() };
                rest.removeRange (0, 2);

                if (! w.containsOnly ("0123456789") || ! h.containsOnly ("0123456789") || size.x < EditorComponent::minWidth || size.y < EditorComponent::minHeight)
                {
                    std::cerr << "--size expects WIDTHxHEIGHT of at least " << EditorComponent::minWidth << "x" << EditorComponent::minHeight << ", not \"" << arguments[3] << "\"\n";
                    setApplicationReturnValue (2);
                    quit();
                    return;
                }
            }

            if (arguments.size() < 2 || rest.size() > 1)
            {
                std::cerr << usage;
                setApplicationReturnValue (2);
            }
            else
            {
                screenshotEditor = std::make_unique<EditorComponent> (false);
                screenshotEditor->getGrid().setTimeScale (timeScale);
                screenshotEditor->setSize (size.x, size.y);

                if (rest.size() == 1 && ! screenshotEditor->openFile (resolve (rest[0])))
                {
                    std::cerr << screenshotEditor->getMessage() << "\n";
                    setApplicationReturnValue (1);
                    quit();
                    return;
                }

                // Labels and value boxes take their text from the message loop, so the
                // picture is taken once it has run.
                const auto output = resolve (arguments[1]);
                juce::Timer::callAfterDelay (screenshotDelayMs, [this, output]
                                             {
                                                 setApplicationReturnValue (writeScreenshot (*screenshotEditor, output));
                                                 quit(); });
                return;
            }

            quit();
            return;
        }

        if (arguments.size() > 1 || arguments[0].startsWith ("-"))
        {
            std::cerr << usage;
            setApplicationReturnValue (2);
            quit();
            return;
        }

        window = std::make_unique<MainWindow> (arguments.isEmpty() ? juce::File() : resolve (arguments[0]), timeScale);
        signals = std::make_unique<QuitSignals> ([this] (int)
                                                 { window->keepWorkAndQuit(); });
    }

    void shutdown() override
    {
        signals.reset();
        window.reset();
        screenshotEditor.reset();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->closeButtonPressed();
        else
            quit();
    }

private:
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QuitSignals> signals;
    std::unique_ptr<EditorComponent> screenshotEditor;
};
} // namespace

START_JUCE_APPLICATION (EditorApplication)
