#include "window/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::unique_ptr<FileLock> FileLock::tryToLock (const juce::File& file)
{
    // flock rather than fcntl: fcntl's locks belong to the process, so a second lock from
    // the same process would succeed; and close-on-exec, so that no program this one
    // starts keeps the lock alive after it ends.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

    if (fd < 0)
        return {};

    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (fd);
        return {};
    }

    return std::unique_ptr<FileLock> (new FileLock (fd));
}

FileLock::~FileLock()
{
    ::close (fd);
}
