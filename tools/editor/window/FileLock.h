#pragma once

#include <juce_core/juce_core.h>

#include <memory>

//==============================================================================
/** An exclusive lock on a file, held until this object is destroyed or the process ends
    in any way (a crash or a kill included): the system lets go of it then.

    Two locks on one file conflict even within one process, so that one process can stand
    for two (the tests do).
*/
class FileLock final
{
public:
    /** Locks the file, making it if need be; nothing where another holds it or it cannot
        be made. */
    static std::unique_ptr<FileLock> tryToLock (const juce::File& file);

    ~FileLock();

private:
    explicit FileLock (int descriptor)
        : fd (descriptor)
    {
    }

    int fd;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileLock)
};
