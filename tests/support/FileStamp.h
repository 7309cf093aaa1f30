#pragma once

#include "support/WaitFor.h"

namespace kandrel::test
{
/** A file as it is now, to wait for the next time a program writes it (a module file is
    written to a temporary file and renamed over the last, so a new one is whole). */
class FileStamp final
{
public:
    explicit FileStamp (const juce::File& f)
        : file (f)
        , existed (f.existsAsFile())
        , modified (f.getLastModificationTime())
        , text (f.loadFileAsString())
    {
    }

    /** Whether the file was written again (or made, or changed) within the time. */
    bool waitForWrite (int timeoutMs = patientMs) const
    {
        return waitFor ([this]
                        { return file.existsAsFile() && (! existed || file.getLastModificationTime() != modified || file.loadFileAsString() != text); },
                        timeoutMs);
    }

private:
    juce::File file;
    bool existed;
    juce::Time modified;
    juce::String text;
};
} // namespace kandrel::test
