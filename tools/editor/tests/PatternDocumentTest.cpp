#include "patterneditor/PatternDocument.h"
#include "authoring/ModuleInspection.h"
#include "modulefiles/ModuleFileKeys.h"
#include "notation/PatternNotation.h"
#include "patterneditor/RowTools.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using Kind = ModulePattern::Kind;
using Settings = ModuleSettings;

/** The settings the plug-in reads from the file the document would save. */
Settings played (const PatternDocument& document)
{
    return document.readAsPlugin().settings;
}

struct EditCase
{
    const char* name;
    Kind kind;
    std::function<juce::Result (PatternDocument&)> edit;
    std::function<void (const Settings&)> expect;
};

void PrintTo (const EditCase& c, std::ostream* os) { *os << c.name; }

class Edits : public ::testing::TestWithParam<EditCase>
{
};

TEST_P (Edits, GiveTheFieldsThePluginReads)
{
    const auto& c = GetParam();
    PatternDocument document;
    document.newPattern (c.kind);
    const auto before = document.toDocumentText();

    ASSERT_TRUE (c.edit (document).wasOk()) << c.name;
    c.expect (played (document));

    // Every edit undoes to the very file it started from.
    while (document.getUndoManager().canUndo())
        document.getUndoManager().undo();

    EXPECT_EQ (document.toDocumentText(), before);
}

const auto beat = [] (const Settings& s, int r, int b)
{ return s.rhythms[(size_t) r].beats[(size_t) b - 1]; };

INSTANTIATE_TEST_SUITE_P (
    PatternDocument,
    Edits,
    ::testing::Values (
        EditCase { "ToggleOn", Kind::detailed, [] (auto& d)
                   { return d.toggleStep (0, 3); },
                   [] (const Settings& s)
                   {
                       EXPECT_EQ (beat (s, 0, 3).on, 1.0f);
                       EXPECT_FLOAT_EQ (beat (s, 0, 3).velocity, PatternNotation::mediumVelocity);
                       EXPECT_FLOAT_EQ (beat (s, 0, 3).noteLength, PatternNotation::defaultLength);
                       EXPECT_EQ (beat (s, 0, 2).on, 0.0f);
                   } },
        EditCase { "ToggleTwice", Kind::detailed, [] (auto& d)
                   { d.toggleStep (0, 3); return d.toggleStep (0, 3); },
                   [] (const Settings& s)
                   { EXPECT_EQ (beat (s, 0, 3).on, 0.0f); EXPECT_EQ (beat (s, 0, 3).velocity, 0.0f); } },
        EditCase { "VelocitySwitchesOn", Kind::detailed, [] (auto& d)
                   { return d.setVelocity (0, 5, 0.3f); },
                   [] (const Settings& s)
                   { EXPECT_EQ (beat (s, 0, 5).on, 1.0f); EXPECT_FLOAT_EQ (beat (s, 0, 5).velocity, 0.3f); } },
        EditCase { "OverLongLength", Kind::detailed, [] (auto& d)
                   { d.toggleStep (0, 1); return d.setLength (0, 1, 2.5f); },
                   [] (const Settings& s)
                   { EXPECT_FLOAT_EQ (beat (s, 0, 1).noteLength, 2.5f); } },
        EditCase { "Sustain", Kind::detailed, [] (auto& d)
                   { d.toggleStep (0, 2); return d.setSustain (0, 2, true); },
                   [] (const Settings& s)
                   { EXPECT_EQ (beat (s, 0, 2).sustain, 1.0f); } },
        EditCase { "StepsCarryTheSelection", Kind::detailed, [] (auto& d)
                   { return d.setSteps (0, 24); },
                   [] (const Settings& s)
                   { EXPECT_EQ (s.rhythms[0].numberOfBeats, 24.0f); EXPECT_EQ (s.rhythms[0].selectionOfBeats, 24.0f); } },
        EditCase { "Bars", Kind::detailed, [] (auto& d)
                   { return d.setBars (0, 2.0f); },
                   [] (const Settings& s)
                   { EXPECT_EQ (s.rhythms[0].numberOfBars, 2.0f); } },
        EditCase { "Selection", Kind::detailed, [] (auto& d)
                   { return d.setSelection (0, 6.0f); },
                   [] (const Settings& s)
                   { EXPECT_EQ (s.rhythms[0].selectionOfBeats, 6.0f); EXPECT_EQ (s.rhythms[0].numberOfBeats, 16.0f); } },
        EditCase { "BarOffset", Kind::detailed, [] (auto& d)
                   { return d.setBarOffset (1.5f); },
                   [] (const Settings& s)
                   { EXPECT_EQ (s.barOffset, 1.5f); } },
        EditCase { "RhythmOff", Kind::detailed, [] (auto& d)
                   { return d.setRhythmOn (0, false); },
                   [] (const Settings& s)
                   { EXPECT_EQ (s.rhythms[0].on, 0.0f); EXPECT_EQ (s.rhythms[0].numberOfBeats, 16.0f); } },
        EditCase { "FillEveryFourth", Kind::detailed, [] (auto& d)
                   { return d.replaceRhythm (
                         0,
                         [] (auto& r)
                         { RowTools::fillEvery (r, Kind::detailed, 4); return juce::Result::ok(); },
                         "Fill"); },
                   [] (const Settings& s)
                   {
                       for (int b = 1; b <= 16; ++b)
                           EXPECT_EQ (beat (s, 0, b).on, b % 4 == 1 ? 1.0f : 0.0f) << b;
                   } },
        EditCase { "Euclidean", Kind::detailed, [] (auto& d)
                   { d.setSteps (0, 8); return d.replaceRhythm (0, [] (auto& r) { return RowTools::fillEuclidean (r, Kind::detailed, 3, 0); }, "Euclid"); },
                   [] (const Settings& s)
                   {
                       for (int b = 1; b <= 8; ++b)
                           EXPECT_EQ (beat (s, 0, b).on, (b == 1 || b == 4 || b == 7) ? 1.0f : 0.0f) << b;
                   } },
        EditCase { "ShiftRightWraps", Kind::detailed, [] (auto& d)
                   { d.toggleStep (0, 1); d.toggleStep (0, 16); return d.replaceRhythm (0, [] (auto& r) { RowTools::shift (r, 1); return juce::Result::ok(); }, "Shift"); },
                   [] (const Settings& s)
                   { EXPECT_EQ (beat (s, 0, 1).on, 1.0f); EXPECT_EQ (beat (s, 0, 2).on, 1.0f); EXPECT_EQ (beat (s, 0, 16).on, 0.0f); } },
        EditCase { "ReverseWithinTheSteps", Kind::detailed, [] (auto& d)
                   { d.setSteps (0, 12); d.toggleStep (0, 2); return d.replaceRhythm (0, [] (auto& r) { RowTools::reverse (r); return juce::Result::ok(); }, "Reverse"); },
                   [] (const Settings& s)
                   { EXPECT_EQ (beat (s, 0, 11).on, 1.0f); EXPECT_EQ (beat (s, 0, 2).on, 0.0f); EXPECT_EQ (beat (s, 0, 15).on, 0.0f); } },
        EditCase { "Duplicate", Kind::detailed, [] (auto& d)
                   { d.toggleStep (0, 7); return d.duplicateRhythm (0); },
                   [] (const Settings& s)
                   { EXPECT_EQ (s.rhythms[1].on, 1.0f); EXPECT_EQ (beat (s, 1, 7).on, 1.0f); } },
        EditCase { "PasteAcrossKinds", Kind::grid, [] (auto& d)
                   {
                       ModulePattern::Rhythm copied;
                       RowTools::fromText ("rhythm 9\n  x.X.", Kind::detailed, 9, copied);
                       const auto text = RowTools::toText (copied, Kind::grid);
                       return d.replaceRhythm (0, [&] (auto& r) { return RowTools::fromText (text, Kind::grid, 0, r); }, "Paste"); },
                   [] (const Settings& s)
                   { EXPECT_EQ (s.rhythms[0].numberOfBeats, 4.0f); EXPECT_FLOAT_EQ (beat (s, 0, 3).velocity, 1.0f); } },
        EditCase { "GridToggleGetsTheGridsFixedFields", Kind::grid, [] (auto& d)
                   { return d.toggleStep (0, 1); },
                   [] (const Settings& s)
                   {
                       EXPECT_EQ (s.kind, Settings::Kind::grid);
                       EXPECT_EQ (beat (s, 0, 1).on, 1.0f);
                       EXPECT_FLOAT_EQ (beat (s, 0, 1).velocity, PatternNotation::mediumVelocity);
                       EXPECT_GT (beat (s, 0, 1).noteLength, 0.9f); // the reader's fixed grid length
                   } }),
    [] (const auto& test)
    { return std::string (test.param.name); });

//==============================================================================
struct Refusal
{
    const char* name;
    Kind kind;
    std::function<void (PatternDocument&)> prepare;
    std::function<juce::Result (PatternDocument&)> edit;
    const char* message;
    const char* notation; // the same rule broken in the notation, or nothing
};

void PrintTo (const Refusal& c, std::ostream* os) { *os << c.name; }

class Refusals : public ::testing::TestWithParam<Refusal>
{
};

TEST_P (Refusals, ChangeNothingAndSayWhatTheNotationSays)
{
    const auto& c = GetParam();
    PatternDocument document;
    document.newPattern (c.kind);
    document.toggleStep (0, 1);

    if (c.prepare)
        c.prepare (document);

    const auto before = document.toDocumentText();
    const auto undoSteps = document.getUndoManager().getNumActionsInCurrentTransaction();

    const auto result = c.edit (document);

    ASSERT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (c.message)) << result.getErrorMessage();
    EXPECT_EQ (document.toDocumentText(), before);
    EXPECT_EQ (document.getUndoManager().getNumActionsInCurrentTransaction(), undoSteps);

    if (c.notation != nullptr)
    {
        ModulePattern parsed;
        const auto notation = PatternNotation::parse (c.notation, parsed);
        ASSERT_TRUE (notation.failed());
        // The document names the rhythm; the notation names the line instead.
        const auto rule = result.getErrorMessage().startsWith ("rhythm ") ? result.getErrorMessage().fromFirstOccurrenceOf (": ", false, false)
                                                                          : result.getErrorMessage();
        EXPECT_TRUE (notation.getErrorMessage().endsWith (": " + rule)) << notation.getErrorMessage() << " / " << result.getErrorMessage();
    }
}

INSTANTIATE_TEST_SUITE_P (
    PatternDocument,
    Refusals,
    ::testing::Values (
        Refusal { "GridLength", Kind::grid, nullptr, [] (auto& d)
                  { return d.setLength (0, 1, 2.0f); },
                  "a grid module has no note lengths",
                  "grid\nrhythm 0\n  x-\n" },
        Refusal { "GridSustain", Kind::grid, nullptr, [] (auto& d)
                  { return d.setSustain (0, 1, true); },
                  "a grid module has no sustain choice",
                  "grid\nrhythm 0\n  x~\n" },
        Refusal { "GridBars", Kind::grid, nullptr, [] (auto& d)
                  { return d.setBars (0, 2.0f); },
                  "a grid layer always spans one bar",
                  "grid\nrhythm 0 bars 2\n  x\n" },
        Refusal { "GridSelection", Kind::grid, nullptr, [] (auto& d)
                  { return d.setSelection (0, 3.0f); },
                  "a grid layer always plays all its steps",
                  "grid\nrhythm 0 play 2\n  xx\n" },
        Refusal { "GridOffset", Kind::grid, nullptr, [] (auto& d)
                  { return d.setBarOffset (1.0f); },
                  "a grid module has no bar offset",
                  "grid\noffset 1\n" },
        Refusal { "GridTransposition", Kind::grid, nullptr, [] (auto& d)
                  { auto step = RowTools::newNote (Kind::grid); step.semitone = 4.0f; return d.setStep (0, 1, step); },
                  "not \"st\"",
                  "grid\nrhythm 0\n  x(st=4)\n" },
        Refusal { "SixthGridLayer", Kind::grid, [] (auto& d)
                  { for (int i = 0; i < 4; ++i) d.addRhythm(); },
                  [] (auto& d)
                  { return d.addRhythm(); },
                  "a grid module has at most five layers",
                  "grid\nrhythm 5\n  x\n" },
        Refusal { "NoSteps", Kind::detailed, nullptr, [] (auto& d)
                  { return d.setSteps (0, 0); },
                  "a rhythm has 1 to 32 steps",
                  nullptr },
        Refusal { "ThirtyThreeSteps", Kind::detailed, nullptr, [] (auto& d)
                  { return d.setSteps (0, 33); },
                  "a rhythm has 1 to 32 steps",
                  nullptr },
        Refusal { "NoBars", Kind::detailed, nullptr, [] (auto& d)
                  { return d.setBars (0, 0.0f); },
                  "a rhythm spans a positive number of bars",
                  nullptr },
        Refusal { "PlayPast32", Kind::detailed, nullptr, [] (auto& d)
                  { return d.setSelection (0, 33.0f); },
                  "a rhythm plays 0 to 32 of its steps",
                  nullptr },
        Refusal { "ThirtyThirdRhythm", Kind::detailed, [] (auto& d)
                  { for (int i = 0; i < 31; ++i) d.addRhythm(); },
                  [] (auto& d)
                  { return d.addRhythm(); },
                  "a detailed module has at most 32 rhythms",
                  "detailed\nrhythm 32\n  x\n" },
        Refusal { "GridWithRhythmsPastFive", Kind::detailed, [] (auto& d)
                  { for (int i = 0; i < 5; ++i) d.addRhythm(); },
                  [] (auto& d)
                  { return d.setKind (Kind::grid); },
                  "a grid module has at most five layers",
                  nullptr }),
    [] (const auto& test)
    { return std::string (test.param.name); });

//==============================================================================
juce::File example (const juce::String& name)
{
    return juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("modules").getChildFile (name);
}

TEST (PatternDocument, UndoingAWholeSequenceGivesTheFileBackByteForByte)
{
    juce::TemporaryFile copy (".kandrelk");
    ASSERT_TRUE (example ("call-and-response.kandrelk").copyFileTo (copy.getFile()));

    PatternDocument document;
    juce::StringArray warnings;
    ASSERT_TRUE (document.open (copy.getFile(), warnings).wasOk());
    const auto original = copy.getFile().loadFileAsString();

    document.toggleStep (0, 2);
    document.setVelocity (0, 3, 0.25f);
    document.setLength (1, 1, 3.0f);
    document.setSustain (0, 3, true);
    document.setSteps (1, 20);
    document.setBars (0, 0.75f);
    document.setSelection (1, 5.0f);
    document.setBarOffset (2.0f);
    document.setDescription ("changed");
    document.addRhythm();
    document.replaceRhythm (
        1,
        [] (auto& r)
        { RowTools::reverse (r); return juce::Result::ok(); },
        "Reverse");
    const auto edited = document.toDocumentText();
    ASSERT_NE (edited, original);
    EXPECT_TRUE (document.hasUnsavedChanges());

    while (document.getUndoManager().canUndo())
        document.getUndoManager().undo();

    EXPECT_FALSE (document.hasUnsavedChanges());
    ASSERT_TRUE (document.save().wasOk());
    EXPECT_EQ (copy.getFile().loadFileAsString(), original);

    while (document.getUndoManager().canRedo())
        document.getUndoManager().redo();

    EXPECT_EQ (document.toDocumentText(), edited);
}

TEST (PatternDocument, ADragUndoesAsOneStep)
{
    PatternDocument document;
    document.toggleStep (0, 1);
    const auto before = document.toDocumentText();

    document.beginGesture ("Drag");
    for (const auto v : { 0.8f, 0.85f, 0.9f, 1.0f })
        document.setVelocity (0, 1, v);
    document.endGesture();

    EXPECT_FLOAT_EQ (played (document).rhythms[0].beats[0].velocity, 1.0f);
    document.getUndoManager().undo();
    EXPECT_EQ (document.toDocumentText(), before);
}

/** Every field the engine reads, switches compared as the engine compares them. */
void expectSameEngineFields (const Settings& a, const Settings& b, const juce::String& name)
{
    EXPECT_EQ (a.kind, b.kind) << name;
    EXPECT_EQ (a.barOffset, b.barOffset) << name;

    for (size_t r = 0; r < a.rhythms.size(); ++r)
    {
        const auto& x = a.rhythms[r];
        const auto& y = b.rhythms[r];
        EXPECT_EQ (x.on != 0.0f, y.on != 0.0f) << name << " rhythm " << r;
        EXPECT_EQ (x.numberOfBeats, y.numberOfBeats) << name << " rhythm " << r;
        EXPECT_EQ (x.numberOfBars, y.numberOfBars) << name << " rhythm " << r;
        EXPECT_EQ (x.selectionOfBeats, y.selectionOfBeats) << name << " rhythm " << r;

        for (size_t k = 0; k < x.beats.size(); ++k)
        {
            const auto& p = x.beats[k];
            const auto& q = y.beats[k];
            EXPECT_TRUE ((p.on != 0.0f) == (q.on != 0.0f) && p.velocity == q.velocity && p.noteLength == q.noteLength
                         && p.semitone == q.semitone && p.octave == q.octave && (p.sustain != 0.0f) == (q.sustain != 0.0f))
                << name << " rhythm " << r << " beat " << k + 1;
        }
    }
}

TEST (PatternDocument, EveryExampleSavesUnchangedWithTheSameEngineFields)
{
    auto files = example ("").findChildFiles (juce::File::findFiles, false, "*.kandrelk;*.kandrelm");
    ASSERT_GE (files.size(), 5);
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    for (const auto& file : files)
    {
        PatternDocument document;
        juce::StringArray warnings;
        ASSERT_TRUE (document.open (file, warnings).wasOk()) << file.getFileName();

        const auto saved = folder.getFile().getChildFile (file.getFileName());
        ASSERT_TRUE (document.saveAs (saved).wasOk()) << file.getFileName();

        ModuleFile::Contents original, again;
        ASSERT_TRUE (ModuleFile::read (file, original).wasOk());
        ASSERT_TRUE (ModuleFile::read (saved, again).wasOk());
        expectSameEngineFields (original.reading.settings, again.reading.settings, file.getFileName());
        EXPECT_EQ (original.description, again.description) << file.getFileName();

        juce::String error;
        const auto before = ModuleInspection::inspect (file, error);
        const auto after = ModuleInspection::inspect (saved, error);
        ASSERT_TRUE (before.has_value() && after.has_value());
        EXPECT_EQ (before->played.size(), after->played.size()) << file.getFileName();
        EXPECT_EQ (before->cycleBars, after->cycleBars) << file.getFileName();
    }

    folder.getFile().deleteRecursively();
}

TEST (PatternDocument, KeysTheEngineNeverReadsAreKept)
{
    juce::TemporaryFile file (".kandrelk");
    const auto& keys = ModuleFileKeys::detailed;
    file.getFile().replaceWithText (ModuleFile::createDocument (ModuleFile::Kind::detailed,
                                                                { { ModuleFileKeys::rhythmKey (keys.rhythmOn, 0), 1.0f },
                                                                  { ModuleFileKeys::rhythmKey (keys.numberOfBeats, 0), 4.0f },
                                                                  { ModuleFileKeys::rhythmKey (keys.numberOfBars, 0), 1.0f },
                                                                  { ModuleFileKeys::rhythmKey (keys.selectionOfBeats, 0), 4.0f },
                                                                  { "colourOfTheDay", 7.5f } },
                                                                {}));
    PatternDocument document;
    juce::StringArray warnings;
    ASSERT_TRUE (document.open (file.getFile(), warnings).wasOk());
    ASSERT_EQ (played (document).rhythms[0].numberOfBeats, 4.0f) << "the fixture's keys are not the engine's";

    document.toggleStep (0, 1);
    ASSERT_TRUE (document.save().wasOk());

    ModuleFile::Contents contents;
    ASSERT_TRUE (ModuleFile::read (file.getFile(), contents).wasOk());
    EXPECT_EQ (ModuleSettingsReader::findSetting (contents.tree, "colourOfTheDay"), std::optional<float> (7.5f));
    EXPECT_EQ (contents.reading.settings.rhythms[0].beats[0].on, 1.0f);
}

TEST (PatternDocument, AFileThePluginRefusesIsRefusedWithTheToolsReasonAndNothingIsLost)
{
    PatternDocument document;
    document.toggleStep (0, 5);
    const auto before = document.toDocumentText();

    const auto latin1 = juce::File (KANDREL_TOOL_TEST_DIR).getChildFile ("patterns/latin1.kandrelm");
    juce::StringArray warnings;
    const auto opened = document.open (latin1, warnings);

    juce::String toolsReason;
    ASSERT_FALSE (ModuleInspection::inspect (latin1, toolsReason).has_value());
    ASSERT_TRUE (opened.failed());
    EXPECT_EQ (opened.getErrorMessage(), toolsReason);
    EXPECT_TRUE (toolsReason.contains ("not UTF-8")) << toolsReason;
    EXPECT_EQ (document.toDocumentText(), before);
}
//==============================================================================
/** The document's reading, kept edit by edit, against the whole file read afresh: every
    field bit for bit, the file type and the keys left unread. */
void expectReadingAsWholeFile (const PatternDocument& document, const juce::String& when)
{
    const auto& kept = document.getPluginReading();
    const auto whole = document.readAsPlugin();

    EXPECT_EQ (kept.settings.kind, whole.settings.kind) << when;
    EXPECT_EQ (std::memcmp (&kept.settings.barOffset, &whole.settings.barOffset, sizeof (float)), 0) << when;
    EXPECT_EQ (kept.fileType, whole.fileType) << when;

    for (size_t r = 0; r < kept.settings.rhythms.size(); ++r)
        EXPECT_EQ (std::memcmp (&kept.settings.rhythms[r], &whole.settings.rhythms[r], sizeof (Settings::Rhythm)), 0)
            << when << ": rhythm " << r;

    ASSERT_EQ (kept.ignored.size(), whole.ignored.size()) << when;

    for (size_t i = 0; i < kept.ignored.size(); ++i)
        EXPECT_EQ (kept.ignored[i].key, whole.ignored[i].key) << when;
}

struct ReadingCase
{
    const char* name;
    Kind kind;
    std::vector<std::function<juce::Result (PatternDocument&)>> edits;
};

void PrintTo (const ReadingCase& c, std::ostream* os) { *os << c.name; }

class KeptReading : public ::testing::TestWithParam<ReadingCase>
{
};

TEST_P (KeptReading, FollowsEveryEditUndoAndRedoAsTheWholeFileReads)
{
    const auto& c = GetParam();
    PatternDocument document;
    document.newPattern (c.kind);
    expectReadingAsWholeFile (document, "new");

    for (size_t i = 0; i < c.edits.size(); ++i)
    {
        ASSERT_TRUE (c.edits[i](document).wasOk()) << "edit " << i;
        expectReadingAsWholeFile (document, "after edit " + juce::String ((int) i));
    }

    for (int undone = 1; document.getUndoManager().canUndo(); ++undone)
    {
        document.getUndoManager().undo();
        expectReadingAsWholeFile (document, "after undo " + juce::String (undone));
    }

    for (int redone = 1; document.getUndoManager().canRedo(); ++redone)
    {
        document.getUndoManager().redo();
        expectReadingAsWholeFile (document, "after redo " + juce::String (redone));
    }
}

INSTANTIATE_TEST_SUITE_P (
    PatternDocument,
    KeptReading,
    ::testing::Values (
        ReadingCase { "StepsOfOneRhythm", Kind::detailed, { [] (auto& d)
                                                            { return d.toggleStep (0, 1); },
                                                            [] (auto& d)
                                                            { return d.setVelocity (0, 4, 0.3f); },
                                                            [] (auto& d)
                                                            { return d.setLength (0, 4, 3.5f); },
                                                            [] (auto& d)
                                                            { return d.setSustain (0, 1, true); },
                                                            [] (auto& d)
                                                            { return d.toggleStep (0, 1); } } },
        ReadingCase { "RhythmValues", Kind::detailed, { [] (auto& d)
                                                        { return d.setSteps (0, 7); },
                                                        [] (auto& d)
                                                        { return d.setBars (0, 1.5f); },
                                                        [] (auto& d)
                                                        { return d.setSelection (0, 5.0f); },
                                                        [] (auto& d)
                                                        { return d.setRhythmOn (0, false); },
                                                        [] (auto& d)
                                                        { return d.setBarOffset (2.5f); } } },
        ReadingCase { "RhythmsAddedAndRemoved", Kind::detailed, { [] (auto& d)
                                                                  { return d.addRhythm(); },
                                                                  [] (auto& d)
                                                                  { return d.toggleStep (1, 3); },
                                                                  [] (auto& d)
                                                                  { return d.duplicateRhythm (1); },
                                                                  [] (auto& d)
                                                                  { return d.removeRhythm (0); },
                                                                  [] (auto& d)
                                                                  { return d.removeRhythm (2); } } },
        ReadingCase { "GridLayers", Kind::grid, { [] (auto& d)
                                                  { return d.toggleStep (0, 2); },
                                                  [] (auto& d)
                                                  { return d.addRhythm(); },
                                                  [] (auto& d)
                                                  { return d.setVelocity (1, 1, 0.9f); },
                                                  [] (auto& d)
                                                  { return d.setSteps (1, 12); },
                                                  [] (auto& d)
                                                  { return d.removeRhythm (0); } } },
        ReadingCase { "KindChanged", Kind::detailed, { [] (auto& d)
                                                       { return d.toggleStep (0, 5); },
                                                       [] (auto& d)
                                                       { return d.setKind (Kind::grid); },
                                                       [] (auto& d)
                                                       { return d.toggleStep (0, 6); },
                                                       [] (auto& d)
                                                       { return d.setKind (Kind::detailed); } } }),
    [] (const auto& test)
    { return std::string (test.param.name); });

TEST (PatternDocument, TheKeptReadingListsKeptKeysUntilTheKindChanges)
{
    juce::TemporaryFile file (".kandrelk");
    file.getFile().replaceWithText (ModuleFile::createDocument (ModuleFile::Kind::detailed,
                                                                { { ModuleFileKeys::rhythmKey (ModuleFileKeys::detailed.numberOfBeats, 0), 4.0f },
                                                                  { ModuleFileKeys::rhythmKey (ModuleFileKeys::detailed.numberOfBars, 0), 1.0f },
                                                                  { ModuleFileKeys::rhythmKey (ModuleFileKeys::detailed.selectionOfBeats, 0), 4.0f },
                                                                  { "colourOfTheDay", 7.5f } },
                                                                {}));
    PatternDocument document;
    juce::StringArray warnings;
    ASSERT_TRUE (document.open (file.getFile(), warnings).wasOk()) << warnings.joinIntoString ("; ");
    ASSERT_EQ (document.getPluginReading().ignored.size(), 1u);
    expectReadingAsWholeFile (document, "opened");

    ASSERT_TRUE (document.toggleStep (0, 2).wasOk());
    EXPECT_EQ (document.getPluginReading().ignored.size(), 1u);
    expectReadingAsWholeFile (document, "edited");

    ASSERT_TRUE (document.setKind (Kind::grid).wasOk());
    EXPECT_TRUE (document.getPluginReading().ignored.empty());
    expectReadingAsWholeFile (document, "grid");
}

struct NewPatternCase
{
    const char* name;
    Kind kind;
    const char* fileName; // the file a save writes to, or nothing
};

void PrintTo (const NewPatternCase& c, std::ostream* os) { *os << c.name; }

class NewPatterns : public ::testing::TestWithParam<NewPatternCase>
{
};

TEST_P (NewPatterns, AreOneWholeRhythmOfSixteenStepsOverABarAndForgetTheOpenFile)
{
    const auto& c = GetParam();
    juce::TemporaryFile opened (".kandrelk");
    opened.getFile().replaceWithText (ModuleFile::createDocument (ModuleFile::Kind::detailed,
                                                                  { { ModuleFileKeys::rhythmKey (ModuleFileKeys::detailed.numberOfBeats, 3), 5.0f },
                                                                    { ModuleFileKeys::rhythmKey (ModuleFileKeys::detailed.numberOfBars, 3), 2.0f },
                                                                    { "colourOfTheDay", 7.5f } },
                                                                  {}));

    // A document with something of everything in it first: a file, kept keys, an edit.
    PatternDocument document;
    juce::StringArray warnings;
    ASSERT_TRUE (document.open (opened.getFile(), warnings).wasOk()) << warnings.joinIntoString ("; ");
    ASSERT_TRUE (document.toggleStep (3, 2).wasOk());

    const auto target = c.fileName != nullptr ? opened.getFile().getSiblingFile (c.fileName) : juce::File();
    document.newPattern (c.kind, target);

    const auto& pattern = document.getPattern();
    EXPECT_EQ (pattern.kind, c.kind);
    EXPECT_EQ (pattern.barOffset, 0.0f);
    ASSERT_EQ (pattern.rhythms.size(), 1u);
    const auto& rhythm = pattern.rhythms.front();
    EXPECT_EQ (rhythm.index, 0);
    EXPECT_TRUE (rhythm.on);
    EXPECT_EQ (rhythm.steps, 16);
    EXPECT_EQ (rhythm.bars, 1.0f);
    EXPECT_EQ (rhythm.selection, 16.0f);
    EXPECT_EQ (rhythm.getLastUsedBeat(), 0);
    EXPECT_TRUE (pattern.check().wasOk()) << pattern.check().getErrorMessage();

    const auto& reading = document.getPluginReading();
    EXPECT_EQ (reading.settings.rhythms[0].numberOfBeats, 16.0f);
    EXPECT_EQ (reading.settings.rhythms[0].on, 1.0f);
    EXPECT_EQ (reading.settings.rhythms[3].numberOfBeats, 0.0f);
    EXPECT_TRUE (reading.ignored.empty());

    EXPECT_EQ (document.getFile(), target);
    EXPECT_FALSE (document.hasUnsavedChanges());
    EXPECT_FALSE (document.getUndoManager().canUndo());

    // The last step is there to edit, and that edit is the first undo step.
    ASSERT_TRUE (document.toggleStep (0, 16).wasOk());
    EXPECT_EQ (document.getPluginReading().settings.rhythms[0].beats[15].on, 1.0f);
    EXPECT_TRUE (document.getUndoManager().canUndo());
}

INSTANTIATE_TEST_SUITE_P (
    PatternDocument,
    NewPatterns,
    ::testing::Values (NewPatternCase { "Detailed", Kind::detailed, nullptr },
                       NewPatternCase { "Grid", Kind::grid, nullptr },
                       NewPatternCase { "DetailedForAFile", Kind::detailed, "new.kandrelk" },
                       NewPatternCase { "GridForAFile", Kind::grid, "new.kandrelm" }),
    [] (const auto& test)
    { return std::string (test.param.name); });
} // namespace
