#include "modulefiles/ModuleFile.h"

#include "modulefiles/ModuleFileKeys.h"
#include "modulefiles/PlainXmlDocument.h"
#include "modulefiles/StateTreeLayout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
/** What a module file read back holds other than what was written into it, if anything. */
juce::String differenceOnReading (const ModuleFile::Contents& contents,
                                  ModuleFile::Kind kind,
                                  const std::vector<ModuleFile::Entry>& entries,
                                  const juce::String& description)
{
    if (contents.fileType != std::optional<int> ((int) kind))
        return "its extension makes it another kind of module file";

    if (contents.description != ModuleFile::canonicalDescription (description))
        return "its description reads back as \"" + contents.description + "\"";

    const auto settings = ModuleSettingsReader::findSettings (contents.tree);

    for (const auto& [key, value] : entries)
    {
        const auto found = settings.find (key);
        const auto readBack = found != settings.end() ? found->second : 0.0f;

        if (! (readBack == value))
            return "\"" + key + "\" reads back as " + ModuleFile::formatNumber (readBack) + ", not " + ModuleFile::formatNumber (value);
    }

    return {};
}
} // namespace

juce::Result ModuleFile::read (const juce::File& file, Contents& contents)
{
    juce::String text;

    if (const auto loaded = readText (file, text); loaded.failed())
        return loaded;

    const auto result = parse (text, file.getFileExtension(), contents);

    if (result.failed())
        return juce::Result::fail (file.getFullPathName() + ": " + result.getErrorMessage());

    return result;
}

juce::Result ModuleFile::readText (const juce::File& file, juce::String& text)
{
    if (! file.existsAsFile())
        return juce::Result::fail (file.getFullPathName() + ": no such file");

    if (file.getSize() > (juce::int64) SafeXmlReader::maxDocumentBytes)
        return juce::Result::fail (file.getFullPathName() + ": larger than the plug-in reads");

    // JUCE's UTF-8 reader trusts its input, so the bytes are checked before they become text.
    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return juce::Result::fail (file.getFullPathName() + ": cannot be read");

    if (! SafeXmlReader::isValidUtf8 (data.getData(), data.getSize()))
        return juce::Result::fail (file.getFullPathName() + ": refused by the plug-in (not UTF-8 text)");

    text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
    return juce::Result::ok();
}

juce::Result ModuleFile::readNamed (const juce::File& file, Contents& contents)
{
    if (! file.existsAsFile())
        return juce::Result::fail (file.getFullPathName() + ": no such file");

    // The plug-in would load a file of another extension and then play nothing from it
    // under the file's name; a user who names such a file has made a mistake.
    if (! kindForExtension (file.getFileExtension()).has_value())
        return juce::Result::fail (file.getFullPathName() + ": not a module file (the plug-in loads .kandrelk and .kandrelm files)");

    return read (file, contents);
}

juce::Result ModuleFile::parse (const juce::String& text, const juce::String& extension, Contents& contents)
{
    juce::ValueTree tree;

    // A file the tools or JUCE wrote is plain XML, read in one pass; anything else takes
    // the checked way through JUCE's parser, with the same tree for what both can read.
    if (const auto outline = PlainXmlDocument::read ({ text.toRawUTF8(), text.getNumBytesAsUTF8() }))
    {
        tree = outline->toValueTree (PlainXmlDocument::root);
    }
    else
    {
        std::unique_ptr<juce::XmlElement> xml;

        if (const auto parsed = SafeXmlReader::parseDocument (text, xml); parsed.failed())
            return parsed;

        tree = juce::ValueTree::fromXml (*xml);
    }

    if (! tree.isValid())
        return juce::Result::fail ("the XML holds no element the plug-in can read");

    const auto fileType = ModuleFile::fileTypeForExtension (extension);
    juce::ValueTree fileTypeTree (ModuleFileKeys::fileType);

    if (fileType.has_value())
        fileTypeTree.setProperty (ModuleFileKeys::fileType, *fileType, nullptr);

    tree.appendChild (fileTypeTree, nullptr);

    auto reading = ModuleSettingsReader::read (tree);

    // Dropped after the reading, as a load does: the state never keeps a file's name tree.
    tree.removeChild (tree.getChildWithName (StateTreeLayout::nameTree()), nullptr);

    const auto rootStart = text.indexOf ("<" + tree.getType().toString());
    const auto commentStart = text.indexOf ("<!--");
    juce::String description;

    // A comment wrapped over several lines reads as one line of text.
    if (commentStart >= 0 && commentStart < rootStart)
        description = canonicalDescription (text.substring (commentStart + 4, text.indexOf (commentStart, "-->")));

    contents = { tree, std::move (reading), fileType, description };
    return juce::Result::ok();
}

std::optional<int> ModuleFile::fileTypeForExtension (const juce::String& extension)
{
    if (extension == detailedExtension)
        return 0;

    if (extension == gridExtension)
        return 1;

    if (extension == ".midi")
        return 2;

    return std::nullopt;
}

std::optional<ModuleFile::Kind> ModuleFile::kindForExtension (const juce::String& extension)
{
    const auto fileType = ModuleFile::fileTypeForExtension (extension);

    if (fileType == 0)
        return Kind::detailed;

    if (fileType == 1)
        return Kind::grid;

    return std::nullopt;
}

juce::String ModuleFile::extensionFor (Kind kind)
{
    return kind == Kind::grid ? gridExtension : detailedExtension;
}

juce::String ModuleFile::createDocument (Kind kind, const std::vector<Entry>& entries, const juce::String& description)
{
    const juce::String root (kind == Kind::grid ? "gridModule" : "detailedModule");
    // A stream grows its buffer by more than each line, where appending to a String
    // copies the whole text every time: a 32 x 32 module has thousands of lines.
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

    // The spaces inside the comment's marks keep a final "-" from running into "-->".
    if (const auto kept = canonicalDescription (description); kept.isNotEmpty())
        text << "<!-- " << kept << " -->\n";

    text << "<" << root << ">\n";

    // The keys are the engine's own (letters and digits), so they need no escaping.
    for (const auto& [key, value] : entries)
        text << "  <PARAM id=\"" << key << "\" value=\"" << formatNumber (value) << "\"/>\n";

    text << "</" << root << ">\n";
    return text.toUTF8();
}

juce::String ModuleFile::formatNumber (float value)
{
    if (! std::isfinite (value))
        return juce::String (value);

    char digits[48] = {};

    // A whole number as a person writes it ("20", not "2e+01"): every such float below a
    // billion prints exactly in fixed notation.
    if (value == std::floor (value) && std::abs (value) < 1.0e9f)
    {
        std::snprintf (digits, sizeof (digits), "%.0f", (double) value);
        return digits;
    }

    for (int precision = 1; precision <= 9; ++precision)
    {
        std::snprintf (digits, sizeof (digits), "%.*g", precision, (double) value);

        if (std::strtof (digits, nullptr) == value)
            break;
    }

    return digits;
}

juce::Result ModuleFile::write (const juce::File& file, Kind kind, const std::vector<Entry>& entries, const juce::String& description)
{
    const auto cannotWrite = juce::Result::fail ("cannot write " + file.getFullPathName());

    // The plug-in would play such a value (an infinite velocity as the loudest), but no
    // reader of ours takes it back: a module file we write holds finite numbers only.
    for (const auto& [key, value] : entries)
        if (! std::isfinite (value))
            return juce::Result::fail (file.getFullPathName() + ": not written, as \"" + key + "\" is " + formatNumber (value)
                                       + ": a module file holds finite numbers only");

    if (! file.getParentDirectory().createDirectory())
        return cannotWrite;

    juce::TemporaryFile temporary (file);

    if (! temporary.getFile().replaceWithText (createDocument (kind, entries, description), false, false, "\n"))
        return cannotWrite;

    Contents contents;
    const auto read = ModuleFile::read (temporary.getFile(), contents);
    const auto why = read.failed() ? read.getErrorMessage().fromFirstOccurrenceOf (temporary.getFile().getFullPathName() + ": ", false, false)
                                   : differenceOnReading (contents, kind, entries, description);

    if (why.isNotEmpty())
        return juce::Result::fail (file.getFullPathName() + ": not written, as the plug-in would not read it back as written: " + why);

    return temporary.overwriteTargetFileWithTemporary() ? juce::Result::ok() : cannotWrite;
}

juce::String ModuleFile::canonicalDescription (const juce::String& description)
{
    // Written into a stream with the last character kept at hand: a description may be as
    // long as a file, and a juce::String measures its UTF-8 text on every append.
    juce::MemoryOutputStream kept;
    juce::juce_wchar previous = 0;
    bool spaceBefore = false;

    for (auto p = description.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Named by code point rather than by the C library, whose idea of white space
        // depends on the locale of the program that reads.
        if (c <= ' ' || (c >= 0x7f && c <= 0x9f))
        {
            spaceBefore = previous != 0;
            continue;
        }

        if (spaceBefore || (previous == '-' && c == '-') || (previous == '<' && c == '?'))
            kept.writeByte (' ');

        kept.appendUTF8Char (c);
        previous = c;
        spaceBefore = false;
    }

    return kept.toUTF8();
}
