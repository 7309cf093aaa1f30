// Holds the settings reader to the key-by-key reader it replaced (frozen under reference/):
// every module tree a restore or a load can meet, and many it should not, must read the
// same: kind, every value bit for bit, the file type and its source, and the keys left
// unread with their values, in order.

#include "differential/SeededRandom.h"
#include "differential/reference/ModuleSettingsReader.h"
#include "modulefiles/ModuleFile.h"
#include "modulefiles/ModuleSettingsReader.h"
#include "modulefiles/PlainXmlDocument.h"
#include "modulefiles/SafeXmlReader.h"
#include "support/ModuleTrees.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kandrel::test
{
namespace
{
std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

/** Every number of the settings in one fixed order, so that two readings compare bit for
    bit (a not-a-number value equals itself here, as the engine plays it as it is). */
std::vector<std::uint32_t> numbersOf (const ModuleSettings& settings)
{
    std::vector<std::uint32_t> numbers { (std::uint32_t) settings.kind, bitsOf (settings.barOffset) };

    for (const auto& rhythm : settings.rhythms)
    {
        for (const auto value : { rhythm.on, rhythm.numberOfBeats, rhythm.numberOfBars, rhythm.selectionOfBeats })
            numbers.push_back (bitsOf (value));

        for (const auto& beat : rhythm.beats)
            for (const auto value : { beat.on, beat.velocity, beat.noteLength, beat.semitone, beat.octave, beat.sustain })
                numbers.push_back (bitsOf (value));
    }

    return numbers;
}

/** The first way in which the old reader's reading and the new one's differ. */
::testing::AssertionResult sameReadings (const reference::ModuleSettingsReader::Reading& expected, const ModuleSettingsReader::Reading& actual)
{
    if (numbersOf (expected.settings) != numbersOf (actual.settings))
        return ::testing::AssertionFailure() << "the settings differ";

    if (bitsOf (expected.fileType) != bitsOf (actual.fileType) || expected.fileTypeFromSetting != actual.fileTypeFromSetting)
        return ::testing::AssertionFailure() << "the file type differs: " << expected.fileType << " against " << actual.fileType;

    if (expected.ignored.size() != actual.ignored.size())
        return ::testing::AssertionFailure() << expected.ignored.size() << " keys unread against " << actual.ignored.size();

    for (size_t i = 0; i < expected.ignored.size(); ++i)
    {
        const auto& e = expected.ignored[i];
        const auto& a = actual.ignored[i];

        if (e.key != a.key || bitsOf (e.value) != bitsOf (a.value) || e.pastLastGridRhythm != a.pastLastGridRhythm)
            return ::testing::AssertionFailure() << "unread key " << i << ": " << e.key << " = " << e.value << " (" << e.pastLastGridRhythm
                                                 << ") against " << a.key << " = " << a.value << " (" << a.pastLastGridRhythm << ")";
    }

    return ::testing::AssertionSuccess();
}

juce::ValueTree treeOf (const void* data, size_t size);

/** Both readers' readings of one tree, and the first way in which they differ. The tree
    is also written as text and, where the one-pass reading of plain XML takes that text,
    read from its outline, which must give what the old reader gives for the tree the
    text reads back as. */
::testing::AssertionResult readsTheSame (const juce::ValueTree& tree)
{
    if (auto result = sameReadings (reference::ModuleSettingsReader::read (tree), ModuleSettingsReader::read (tree)); ! result)
        return result;

    if (! tree.isValid())
        return ::testing::AssertionSuccess();

    const auto text = tree.toXmlString();
    const std::string_view view (text.toRawUTF8(), text.getNumBytesAsUTF8());

    if (const auto outline = PlainXmlDocument::read (view))
        if (auto result = sameReadings (reference::ModuleSettingsReader::read (treeOf (view.data(), view.size())), ModuleSettingsReader::read (*outline, PlainXmlDocument::root)); ! result)
            return result << " (in the reading of its text)";

    return ::testing::AssertionSuccess();
}

std::string describe (const juce::ValueTree& tree)
{
    return tree.toXmlString().substring (0, 2000).toStdString();
}

/** The document's tree as the checked reader gives it, or an invalid tree for a document
    the plug-in refuses. */
juce::ValueTree treeOf (const void* data, size_t size)
{
    if (! SafeXmlReader::isValidUtf8 (data, size))
        return {};

    std::unique_ptr<juce::XmlElement> xml;

    if (SafeXmlReader::parseDocument (juce::String::fromUTF8 (static_cast<const char*> (data), (int) size), xml).failed())
        return {};

    return juce::ValueTree::fromXml (*xml);
}

/** The trees one file gives: a module file as a load sees it under each extension (the
    appended "fileType" child of each type, one without a value, none at all), and for a
    state block every module it holds. */
std::vector<juce::ValueTree> treesFrom (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    std::vector<juce::ValueTree> trees;

    // A state block is an 8-byte header and the text; a module corpus entry is one byte
    // that chooses the extension and the file.
    for (size_t skip : { (size_t) 0, (size_t) 1, (size_t) 8 })
    {
        if (data.getSize() < skip)
            continue;

        const auto root = treeOf (static_cast<const char*> (data.getData()) + skip, data.getSize() - skip);

        if (! root.isValid())
            continue;

        for (const auto& child : root)
            trees.push_back (child.createCopy());

        trees.push_back (root.createCopy());

        for (const auto extension : { ".kandrelk", ".kandrelm", ".midi", ".txt" })
        {
            auto loaded = root.createCopy();
            juce::ValueTree fileTypeTree ("fileType");

            if (const auto type = ModuleFile::fileTypeForExtension (extension))
                fileTypeTree.setProperty ("fileType", *type, nullptr);

            loaded.appendChild (fileTypeTree, nullptr);
            trees.push_back (loaded);
        }
    }

    return trees;
}

std::vector<juce::File> filesIn (const juce::File& folder)
{
    std::vector<juce::File> files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        files.push_back (entry.getFile());

    std::sort (files.begin(), files.end());
    return files;
}

const juce::File testData (KANDREL_TEST_DATA_DIR);

std::vector<juce::File> everyInputFile()
{
    std::vector<juce::File> files;

    for (const auto& folder : { juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("modules"),
                                testData,
                                testData.getSiblingFile ("fuzz").getChildFile ("corpus").getChildFile ("module"),
                                testData.getSiblingFile ("fuzz").getChildFile ("corpus").getChildFile ("state") })
    {
        const auto found = filesIn (folder);
        files.insert (files.end(), found.begin(), found.end());
    }

    return files;
}

//==============================================================================
/** Keys of every form the readers may meet: each stem of both kinds with rhythm and beat
    numbers in and out of range, in odd spellings, and keys of no stem at all. */
juce::String randomKey (SeededRandom& random)
{
    const auto stem = random.pick<const char*> ({ "BeatOnOffR", "VelocityR", "noteLengthR", "SemitoneR", "OctaveR", "SustainR", "moduleTurnedOn", "numberOfBeats", "numberOfBars", "selectionOfBeats", "beatOnOff", "velocityR", "RhythmOnOff", "selectedNumberOfBeats", "velocityr", "Velocity", "" });
    const auto number = [&random]
    {
        switch (random.between (0, 9))
        {
            case 0:
                return juce::String ("0") + juce::String (random.between (0, 9)); // a leading zero
            case 1:
                return juce::String (-random.between (0, 3));
            case 2:
                return random.pick<juce::String> ({ "", "+1", " 1", "1 ", "1.0", "x", "99999999999", "\xd9\xa3" });
            default:
                return juce::String (random.between (0, 36));
        }
    };

    switch (random.between (0, 11))
    {
        case 0:
            return random.pick<juce::String> ({ "barOffset", "fileType", "", "B", "barOffset0", "FileType", "fileType0", "id", "value" });
        case 1:
            return stem + number(); // a rhythm key, or a beat key cut short
        case 2:
            return stem + number() + "B" + number() + random.pick<juce::String> ({ "", "B1", "x", " " });
        case 3:
            return stem + number() + "b" + number();
        default:
            return stem + juce::String (random.between (0, 34)) + (random.chance (0.5) ? "B" + juce::String (random.between (0, 34)) : juce::String());
    }
}

juce::var randomValue (SeededRandom& random)
{
    switch (random.between (0, 5))
    {
        case 0:
            return random.pick<juce::String> ({ "abc", "", " 1", "1e400", "-1e400", "nan", "NaN", "inf", "0x1F", "3.5abc", "-0", "1,5", ".5", "5.", "+2", "1e-50", "  ", "0.7", "1.0", "\xd9\xa3" });
        case 1:
            return random.between (-3, 40);
        case 2:
            return random.chance (0.5);
        case 3:
            return juce::String (random.uniform (-2.0, 40.0));
        default:
            return random.uniform (-1.0, 2.0);
    }
}

juce::ValueTree randomSetting (SeededRandom& random)
{
    juce::ValueTree setting ("PARAM");
    setting.setProperty ("id", randomKey (random), nullptr);

    if (! random.chance (0.05))
        setting.setProperty (random.chance (0.9) ? "value" : "other", randomValue (random), nullptr);

    return setting;
}

/** A child that is no setting, or a setting in an unusual shape. */
juce::ValueTree oddChild (SeededRandom& random)
{
    juce::ValueTree child (random.pick<const char*> ({ "PARAM", "fileType", "nameTree", "x" }));

    switch (random.between (0, 6))
    {
        case 0:
            break; // no properties at all
        case 1:
            child.setProperty ("value", randomValue (random), nullptr);
            child.setProperty ("id", randomKey (random), nullptr); // "id" second: not a setting
            break;
        case 2:
            child.setProperty ("fileType", random.pick<juce::var> ({ 0, 1, 2, -1, "0.7", "1.9", "abc", "" }), nullptr);
            break;
        case 3:
            child.setProperty ("fileType", juce::var(), nullptr);
            break;
        case 4:
            child = randomSetting (random);
            child.setProperty ("extra", randomValue (random), nullptr); // a third property
            break;
        case 5:
            child = randomSetting (random);
            child.appendChild (randomSetting (random), nullptr); // settings are direct children only
            break;
        default:
            child = juce::ValueTree ("PARAM");
            child.setProperty ("id", "fileType", nullptr);
            child.setProperty ("value", random.pick<juce::var> ({ 0, 1, 2, "0", "1", "0.7", "abc", -1 }), nullptr);
            break;
    }

    return child;
}

/** Mutates a tree the ways outside files differ from what the plug-in writes: settings
    missing, repeated (with other values), reordered, renamed and given odd values, the
    file type moved, changed and repeated, and children of other shapes. */
void mutate (juce::ValueTree& tree, SeededRandom& random)
{
    const auto anyChild = [&]
    { return random.between (0, juce::jmax (0, tree.getNumChildren() - 1)); };
    const auto anyPlace = [&]
    { return random.between (0, tree.getNumChildren()); };

    switch (random.between (0, 9))
    {
        case 0:
            tree.removeChild (anyChild(), nullptr);
            break;
        case 1:
            if (tree.getNumChildren() > 0)
            {
                auto copy = tree.getChild (anyChild()).createCopy();

                if (random.chance (0.7) && copy.getNumProperties() > 1)
                    copy.setProperty (copy.getPropertyName (1), randomValue (random), nullptr);

                tree.addChild (copy, anyPlace(), nullptr);
            }
            break;
        case 2:
            if (tree.getNumChildren() > 1)
                tree.moveChild (anyChild(), anyChild(), nullptr);
            break;
        case 3:
            if (auto child = tree.getChild (anyChild()); child.getNumProperties() > 1)
                child.setProperty (child.getPropertyName (1), randomValue (random), nullptr);
            break;
        case 4:
            if (auto child = tree.getChild (anyChild()); child.hasProperty ("id"))
                child.setProperty ("id", randomKey (random), nullptr);
            break;
        case 5:
            if (auto child = tree.getChild (anyChild()); child.getNumProperties() > 1)
                child.removeProperty (child.getPropertyName (1), nullptr);
            break;
        case 6:
            tree.addChild (oddChild (random), anyPlace(), nullptr);
            break;
        default:
            tree.addChild (randomSetting (random), anyPlace(), nullptr);
            break;
    }
}

/** A full detailed module: every key the engine reads from one, with varied values. */
juce::ValueTree fullDetailedModule()
{
    return makeModuleTree ("detailedModule",
                           everyBeatOn (32, 0.25, 1.0, [] (ModuleEntries& entries, int r, int b, const juce::String& suffix)
                                        {
                                            entries.push_back ({ "VelocityR" + suffix, 0.01 * (r + b) });
                                            entries.push_back ({ "noteLengthR" + suffix, 0.5 });
                                            entries.push_back ({ "SemitoneR" + suffix, (double) (b % 12) });
                                            entries.push_back ({ "OctaveR" + suffix, (double) (r % 3) });
                                            entries.push_back ({ "SustainR" + suffix, b % 4 == 0 ? 1.0 : 0.0 }); }),
                           0);
}
} // namespace

TEST (ModuleSettingsReaderDifferential, EveryModuleAndStateFileReadsAsBefore)
{
    const auto files = everyInputFile();
    ASSERT_GT (files.size(), 50u) << "the example modules, the test data and the fuzz corpora";
    size_t numTrees = 0;

    for (const auto& file : files)
    {
        for (const auto& tree : treesFrom (file))
        {
            EXPECT_TRUE (readsTheSame (tree)) << file.getFullPathName() << "\n"
                                              << describe (tree);
            ++numTrees;
        }
    }

    EXPECT_GT (numTrees, 400u);
}

TEST (ModuleSettingsReaderDifferential, TreesOfNoKnownShapeReadAsBefore)
{
    const juce::ValueTree trees[] = {
        juce::ValueTree(),
        juce::ValueTree ("empty"),
        makeModuleTree ("detailedModule", {}, std::nullopt),
        makeModuleTree ("gridModule", { { "fileType", 1.0 }, { "fileType", 0.0 } }, 0),
        makeModuleTree ("detailedModule", { { "barOffset", 2.0 } }, 1),
        fullDetailedModule(),
        makeModuleTree ("gridModule", { { "RhythmOnOff9", 1.0 }, { "beatOnOff5B3", 1.0 }, { "RhythmOnOff07", 1.0 } }, 1),
    };

    for (const auto& tree : trees)
        EXPECT_TRUE (readsTheSame (tree)) << describe (tree);
}

TEST (ModuleSettingsReaderDifferential, MutatedTreesReadAsBefore)
{
    // Small trees from every example and test module, many mutations each; the seed and the
    // round name any failing tree.
    std::vector<juce::ValueTree> bases;

    for (const auto& file : everyInputFile())
        for (const auto& tree : treesFrom (file))
            if (tree.getNumChildren() > 0 && tree.getNumChildren() < 400)
                bases.push_back (tree);

    ASSERT_FALSE (bases.empty());
    SeededRandom random (20261217);

    for (int round = 0; round < 2000; ++round)
    {
        auto tree = bases[(size_t) random.between (0, (int) bases.size() - 1)].createCopy();

        for (int i = random.between (1, 12); i > 0; --i)
            mutate (tree, random);

        ASSERT_TRUE (readsTheSame (tree)) << "round " << round << "\n"
                                          << describe (tree);
    }
}

TEST (ModuleSettingsReaderDifferential, MutatedFullModulesReadAsBefore)
{
    // The largest trees, read under each kind, with duplicates and damage spread through them.
    SeededRandom random (7);
    const auto full = fullDetailedModule();

    for (int round = 0; round < 24; ++round)
    {
        auto tree = full.createCopy();

        if (round % 3 == 1)
            tree.getChildWithName ("fileType").setProperty ("fileType", 1, nullptr);
        else if (round % 3 == 2)
            tree.removeChild (tree.getChildWithName ("fileType"), nullptr);

        for (int i = 0; i < 200; ++i)
            mutate (tree, random);

        ASSERT_TRUE (readsTheSame (tree)) << "round " << round;
    }
}

TEST (ModuleSettingsReaderDifferential, FindSettingAgreesOnEveryKeyOfMutatedTrees)
{
    SeededRandom random (99);
    auto tree = fullDetailedModule();

    for (int i = 0; i < 300; ++i)
        mutate (tree, random);

    juce::StringArray keys { "fileType", "barOffset", "", "none" };

    // Every tenth key of the tree: the old search walks the whole tree for each.
    for (int i = 0; i < tree.getNumChildren(); i += 10)
        if (const auto child = tree.getChild (i); child.hasProperty ("id"))
            keys.add (child["id"].toString());

    for (const auto& key : keys)
    {
        const auto expected = reference::ModuleSettingsReader::findSetting (tree, key);
        const auto actual = ModuleSettingsReader::findSetting (tree, key);
        ASSERT_EQ (expected.has_value(), actual.has_value()) << key;

        if (expected.has_value())
        {
            EXPECT_EQ (bitsOf (*expected), bitsOf (*actual)) << key;
        }
    }
}
} // namespace kandrel::test
