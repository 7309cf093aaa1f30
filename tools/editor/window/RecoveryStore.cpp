#include "window/RecoveryStore.h"

namespace
{
constexpr const char* lockName = "lock";
constexpr const char* aboutName = "about.xml";
constexpr const char* moduleName = "pattern";
constexpr const char* originalAttribute = "original";

juce::File moduleIn (const juce::File& folder, ModuleFile::Kind kind)
{
    return folder.getChildFile (moduleName + ModuleFile::extensionFor (kind));
}

/** The newer of a folder's copies: the kind may have changed between two writes. */
juce::File newestModuleIn (const juce::File& folder)
{
    const auto detailed = moduleIn (folder, ModuleFile::Kind::detailed), grid = moduleIn (folder, ModuleFile::Kind::grid);

    if (! detailed.existsAsFile())
        return grid.existsAsFile() ? grid : juce::File();

    return grid.existsAsFile() && grid.getLastModificationTime() > detailed.getLastModificationTime() ? grid : detailed;
}
} // namespace

juce::File RecoveryStore::defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/kandrel/recovery");
}

RecoveryStore::RecoveryStore (PatternDocument& d, const juce::File& folder, int delay)
    : document (d)
    , root (folder)
    , delayMs (delay)
{
    document.addChangeListener (this);
}

RecoveryStore::~RecoveryStore()
{
    document.removeChangeListener (this);
}

void RecoveryStore::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (! document.hasUnsavedChanges())
    {
        removeCopy();
        return;
    }

    // Every edit starts the wait again, so a drag is written once, after it ends.
    waiting = true;
    startTimer (delayMs);
}

void RecoveryStore::timerCallback()
{
    stopTimer();

    if (const auto written = flush(); written.failed() && onFailure)
        onFailure (written.getErrorMessage());
}

juce::Result RecoveryStore::flush()
{
    return waiting ? writeNow() : juce::Result::ok();
}

juce::Result RecoveryStore::writeNow()
{
    stopTimer();
    waiting = false;

    if (! document.hasUnsavedChanges())
        return juce::Result::ok();

    if (! makeOwnFolder())
        return juce::Result::fail ("cannot keep a recovery copy in " + root.getFullPathName());

    // What it came from first: a module written after it always has it beside it.
    juce::XmlElement about ("recovery");
    about.setAttribute (originalAttribute, document.getFile().getFullPathName());

    if (! about.writeTo (ownFolder.getChildFile (aboutName)))
        return juce::Result::fail ("cannot write " + ownFolder.getChildFile (aboutName).getFullPathName());

    const auto& pattern = document.getPattern();
    const auto module = moduleIn (ownFolder, pattern.kind);

    // The module file's own writing: a temporary file, read back, then renamed over the last.
    if (const auto written = ModuleFile::write (module, pattern.kind, document.toEntries(), pattern.description); written.failed())
        return written;

    moduleIn (ownFolder, pattern.kind == ModuleFile::Kind::grid ? ModuleFile::Kind::detailed : ModuleFile::Kind::grid).deleteFile();
    return juce::Result::ok();
}

bool RecoveryStore::makeOwnFolder()
{
    if (lock != nullptr && ownFolder.isDirectory())
        return true;

    // Made under a hidden name and locked there, then renamed: no other editor ever sees
    // the folder unlocked.
    const auto making = root.getChildFile ("." + id + ".new");

    if (! making.createDirectory())
        return false;

    auto madeLock = FileLock::tryToLock (making.getChildFile (lockName));
    const auto named = root.getChildFile (id);

    if (madeLock == nullptr || ! making.moveFileTo (named))
    {
        making.deleteRecursively();
        return false;
    }

    lock = std::move (madeLock);
    ownFolder = named;
    return true;
}

void RecoveryStore::removeCopy()
{
    stopTimer();
    waiting = false;

    if (ownFolder != juce::File())
        ownFolder.deleteRecursively();

    ownFolder = juce::File();
    lock.reset();
}

juce::File RecoveryStore::getCopy() const
{
    return ownFolder == juce::File() ? juce::File() : newestModuleIn (ownFolder);
}

std::vector<RecoveryStore::Copy> RecoveryStore::claimOrphans() const
{
    std::vector<Copy> copies;

    for (const auto& folder : root.findChildFiles (juce::File::findDirectories, false))
    {
        if (folder == ownFolder)
            continue;

        // A folder whose lock is held belongs to an editor still running (or one deciding
        // about it now).
        std::shared_ptr<FileLock> claim = FileLock::tryToLock (folder.getChildFile (lockName));

        if (claim == nullptr)
            continue;

        const auto module = newestModuleIn (folder);

        // A hidden one was never finished; one without a module has nothing to offer.
        if (folder.getFileName().startsWithChar ('.') || module == juce::File())
        {
            folder.deleteRecursively();
            continue;
        }

        juce::File original;

        if (const auto about = juce::parseXML (folder.getChildFile (aboutName)))
            if (const auto path = about->getStringAttribute (originalAttribute); juce::File::isAbsolutePath (path))
                original = juce::File (path);

        copies.push_back ({ folder, module, original, module.getLastModificationTime(), std::move (claim) });
    }

    std::sort (copies.begin(), copies.end(), [] (const Copy& a, const Copy& b)
               { return a.written > b.written; });
    return copies;
}

juce::Result RecoveryStore::restore (const Copy& copy, PatternDocument& document)
{
    PatternDocument recovered;
    juce::StringArray warnings;

    if (const auto read = recovered.open (copy.module, warnings); read.failed())
        return read;

    const auto& work = recovered.getPattern();

    if (! copy.original.existsAsFile() || document.open (copy.original, warnings).failed())
        document.newPattern (work.kind, copy.original);

    return document.edit (restoreEditName, [&work] (ModulePattern& pattern)
                          {
                              pattern = work;
                              return juce::Result::ok(); });
}

void RecoveryStore::discard (const Copy& copy)
{
    copy.folder.deleteRecursively();
}
