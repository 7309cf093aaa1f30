#include "notation/PatternNotation.h"

#include <cmath>
#include <limits>
#include <utility>

namespace
{
using Step = ModulePattern::Step;
using Kind = ModulePattern::Kind;

constexpr int largestPrintedDenominator = 64;

juce::String number (float value)
{
    return ModuleFile::formatNumber (value);
}

/** Bars as a person writes them: "2", "3/4", "1/3"; a decimal when no small fraction is exact. */
juce::String bars (float value)
{
    if (value == std::floor (value) || ! std::isfinite (value))
        return number (value);

    for (int denominator = 2; denominator <= largestPrintedDenominator; ++denominator)
    {
        const auto numerator = std::round (value * (float) denominator);

        if (numerator >= 1.0f && numerator / (float) denominator == value)
            return number (numerator) + "/" + juce::String (denominator);
    }

    return number (value);
}

char accentFor (float velocity)
{
    const std::pair<char, float> accents[] = { { 'X', PatternNotation::loudVelocity },
                                               { 'x', PatternNotation::mediumVelocity },
                                               { 'o', PatternNotation::softVelocity } };
    auto best = accents[0];

    for (const auto& accent : accents)
        if (std::abs (velocity - accent.second) < std::abs (velocity - best.second))
            best = accent;

    return best.first;
}

float velocityOf (juce::juce_wchar accent)
{
    return accent == 'X' ? PatternNotation::loudVelocity : accent == 'x' ? PatternNotation::mediumVelocity
                                                                         : PatternNotation::softVelocity;
}

/** How many rest cells after beat index i a note's length can be written as ties. */
int tiesFor (const std::vector<Step>& beats, size_t i)
{
    auto length = beats[i].length;
    int ties = 0;

    while (length > 1.0f && i + (size_t) ties + 1 < beats.size() && beats[i + (size_t) ties + 1].isEmpty())
    {
        length -= 1.0f;
        ++ties;
    }

    // The reader adds a step for each tie to the length written before them; where a
    // float cannot hold the difference (a length of 30000002 steps), fewer ties are
    // written, so that the sum gives back the length exactly.
    const auto readBack = [&] (int t)
    {
        auto sum = beats[i].length - (float) t;

        for (int k = 0; k < t; ++k)
            sum += 1.0f;

        return sum;
    };

    while (ties > 0 && readBack (ties) != beats[i].length)
        --ties;

    return ties;
}

juce::String printCell (const Step& step, int ties, Kind kind)
{
    juce::StringArray values;
    juce::String cell;

    if (step.on)
    {
        const auto accent = accentFor (step.velocity);
        cell << juce::String::charToString ((juce::juce_wchar) accent);

        if (step.sustain)
            cell << "~";

        if (step.velocity != velocityOf ((juce::juce_wchar) accent))
            values.add ("v=" + number (step.velocity));

        const auto length = step.length - (float) ties;

        if (kind == Kind::detailed && length != PatternNotation::defaultLength)
            values.add ("l=" + number (length));
    }
    else
    {
        cell << ".";

        if (step.sustain)
            cell << "~";

        if (step.velocity != 0.0f)
            values.add ("v=" + number (step.velocity));

        if (step.length != 0.0f)
            values.add ("l=" + number (step.length));
    }

    if (step.semitone != 0.0f)
        values.add ("st=" + number (step.semitone));

    if (step.octave != 0.0f)
        values.add ("oct=" + number (step.octave));

    if (! values.isEmpty())
        cell << "(" << values.joinIntoString (",") << ")";

    return cell;
}

//==============================================================================
/** Reads the step cells of one or more lines. */
class CellReader final
{
public:
    CellReader (Kind k, std::vector<Step>& s)
        : kind (k)
        , steps (s)
    {
    }

    juce::Result read (const juce::String& text)
    {
        auto p = text.getCharPointer();

        while (! p.isEmpty())
        {
            const auto c = p.getAndAdvance();

            if (juce::CharacterFunctions::isWhitespace (c) || c == '|')
                continue;

            if (c == '-')
            {
                if (lastNote < 0)
                    return fail ("a tie \"-\" must follow a note");

                if (const auto allowed = ModulePattern::checkLength (kind, 1.0f); allowed.failed())
                    return allowed;

                steps[(size_t) lastNote].length += 1.0f;
                steps.push_back ({});
                continue;
            }

            Step step;

            if (c == 'o' || c == 'x' || c == 'X')
            {
                step.on = true;
                step.velocity = velocityOf (c);
                step.length = kind == Kind::detailed ? PatternNotation::defaultLength : 0.0f;
            }
            else if (c != '.')
            {
                return fail ("\"" + juce::String::charToString (c) + "\" is not a step (. rest, - tie, o x X notes)");
            }

            for (;;)
            {
                if (*p == '~')
                {
                    if (const auto allowed = ModulePattern::checkSustain (kind, true); allowed.failed())
                        return allowed;

                    step.sustain = true;
                    ++p;
                }
                else if (*p == '(')
                {
                    ++p;
                    juce::String inside;

                    while (! p.isEmpty() && *p != ')')
                        inside += p.getAndAdvance();

                    if (p.isEmpty())
                        return fail ("\"(\" without \")\"");

                    ++p;

                    if (const auto result = readValues (inside, step); result.failed())
                        return result;
                }
                else
                {
                    break;
                }
            }

            lastNote = step.on ? (int) steps.size() : -1;
            steps.push_back (step);
        }

        return juce::Result::ok();
    }

private:
    static juce::Result fail (const juce::String& why) { return juce::Result::fail (why); }

    juce::Result readValues (const juce::String& inside, Step& step)
    {
        for (const auto& item : juce::StringArray::fromTokens (inside, ",", {}))
        {
            const auto name = item.upToFirstOccurrenceOf ("=", false, false).trim();
            float number = 0.0f;

            if (! item.contains ("="))
                return fail ("\"" + item.trim() + "\" is not name=number (v, l, st or oct)");

            if (const auto read = PatternNotation::readNumber (item.fromFirstOccurrenceOf ("=", false, false), number); read.failed())
                return fail ("\"" + item.trim() + "\" is not name=number (v, l, st or oct): " + read.getErrorMessage());

            const std::optional<float> value (number);

            if (const auto allowed = ModulePattern::checkStepValue (kind, name); allowed.failed())
                return allowed;

            if (name == "v")
                step.velocity = *value;
            else if (name == "l")
                step.length = *value;
            else if (name == "st")
                step.semitone = *value;
            else if (name == "oct")
                step.octave = *value;
            else
                return fail ("\"" + name + "\" is not a step value (v velocity, l length, st semitones, oct octaves)");
        }

        return juce::Result::ok();
    }

    Kind kind;
    std::vector<Step>& steps;
    int lastNote = -1;
};

//==============================================================================
struct PendingRhythm
{
    ModulePattern::Rhythm rhythm;
    int line = 0;
    bool stepsGiven = false, playGiven = false;
    juce::String cells;
};
} // namespace

juce::File PatternNotation::textFileFor (const juce::File& file)
{
    return file.getFileExtension().isEmpty() ? file.withFileExtension (".txt") : file;
}

std::optional<float> PatternNotation::parseNumber (const juce::String& text)
{
    float value = 0.0f;
    return readNumber (text, value).wasOk() ? std::optional<float> (value) : std::nullopt;
}

juce::Result PatternNotation::readNumber (const juce::String& text, float& value)
{
    const auto trimmed = text.trim();
    const auto quoted = "\"" + trimmed + "\"";

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("+-0123456789.eE/") || ! trimmed.containsAnyOf ("0123456789"))
        return juce::Result::fail (quoted + " is not a number");

    // A module file holds floats, so a number is read as the float it will be written as,
    // and one that no float holds is refused rather than written as "inf" or as 0.
    const auto tooLarge = [&]
    { return juce::Result::fail (quoted + " is larger than a module file holds (" + ModuleFile::formatNumber (std::numeric_limits<float>::max()) + " at most)"); };
    const auto tooSmall = [&]
    { return juce::Result::fail (quoted + " is nearer 0 than a module file holds (" + ModuleFile::formatNumber (std::numeric_limits<float>::denorm_min()) + " at least, or 0)"); };

    if (trimmed.contains ("/"))
    {
        float top = 0.0f, bottom = 0.0f;

        for (const auto& [part, result] : { std::pair { trimmed.upToFirstOccurrenceOf ("/", false, false), &top },
                                            std::pair { trimmed.fromFirstOccurrenceOf ("/", false, false), &bottom } })
            if (const auto read = readNumber (part, *result); read.failed())
                return juce::Result::fail (quoted + ": " + read.getErrorMessage());

        if (bottom == 0.0f)
            return juce::Result::fail (quoted + " divides by 0");

        const auto quotient = top / bottom;

        if (! std::isfinite (quotient))
            return tooLarge();

        if (quotient == 0.0f && top != 0.0f)
            return tooSmall();

        value = quotient;
        return juce::Result::ok();
    }

    char* end = nullptr;
    const auto utf8 = trimmed.toStdString();
    const auto read = std::strtof (utf8.c_str(), &end);

    if (end != utf8.c_str() + utf8.size())
        return juce::Result::fail (quoted + " is not a number");

    if (! std::isfinite (read))
        return tooLarge();

    // strtof gives 0 for a number below the smallest float; "0e5" and "-0" are zeros written so.
    if (read == 0.0f && utf8.find_first_of ("123456789") < utf8.find_first_of ("eE"))
        return tooSmall();

    value = read;
    return juce::Result::ok();
}

juce::Result PatternNotation::parseSteps (const juce::String& cells, Kind kind, std::vector<Step>& steps)
{
    steps.clear();
    CellReader reader (kind, steps);
    return reader.read (cells);
}

juce::Result PatternNotation::parse (const juce::String& text, ModulePattern& pattern)
{
    juce::StringArray lines;
    lines.addLines (text);

    ModulePattern result;
    bool kindGiven = false, nameGiven = false, offsetGiven = false;
    std::vector<PendingRhythm> pending;

    const auto failAt = [] (int line, const juce::String& why)
    { return juce::Result::fail ("line " + juce::String (line) + ": " + why); };

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto lineNumber = i + 1;
        const auto raw = lines[i];
        const auto keyword = raw.trim().upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);

        // The name is taken whole, "#" and all, as the module file will keep it.
        if (keyword == "name")
        {
            if (nameGiven)
                return failAt (lineNumber, "a second name line");

            result.description = ModuleFile::canonicalDescription (raw.fromFirstOccurrenceOf ("name", false, false));
            nameGiven = true;
            continue;
        }

        const auto line = raw.upToFirstOccurrenceOf ("#", false, false).trim();

        if (line.isEmpty())
            continue;

        auto words = juce::StringArray::fromTokens (line, " \t", {});
        words.removeEmptyStrings();

        if (! kindGiven)
        {
            if (words.size() != 1 || (words[0] != "detailed" && words[0] != "grid"))
                return failAt (lineNumber, "a pattern starts with its kind, \"detailed\" or \"grid\", not \"" + line + "\"");

            result.kind = words[0] == "grid" ? Kind::grid : Kind::detailed;
            kindGiven = true;
            continue;
        }

        const auto grid = result.kind == Kind::grid;

        if (words[0] == "detailed" || words[0] == "grid")
            return failAt (lineNumber, "the kind is given once, on the first line");

        if (words[0] == "offset")
        {
            // A grid pattern never states an offset, not even 0: it has none.
            if (grid)
                return failAt (lineNumber, ModulePattern::checkBarOffset (result.kind, 1.0f).getErrorMessage());

            float value = 0.0f;

            if (offsetGiven)
                return failAt (lineNumber, "a second offset line");

            if (words.size() != 2)
                return failAt (lineNumber, "offset takes one number of bars, as in \"offset 1\"");

            if (const auto read = readNumber (words[1], value); read.failed())
                return failAt (lineNumber, "offset takes one number of bars, as in \"offset 1\": " + read.getErrorMessage());

            result.barOffset = value;
            offsetGiven = true;
            continue;
        }

        if (words[0] == "rhythm")
        {
            PendingRhythm next;
            next.line = lineNumber;
            auto& rhythm = next.rhythm;
            rhythm.index = pending.empty() ? 0 : pending.back().rhythm.index + 1;
            int w = 1;

            if (w < words.size() && words[w].containsOnly ("0123456789"))
            {
                const auto index = words[w++];

                if (index.length() > 2)
                    return failAt (lineNumber, "rhythm " + index + ": rhythms are numbered 0 to 31");

                rhythm.index = index.getIntValue();
            }

            if (const auto allowed = ModulePattern::checkRhythmIndex (result.kind, rhythm.index); allowed.failed())
                return failAt (lineNumber, allowed.getErrorMessage());

            if (! pending.empty() && rhythm.index <= pending.back().rhythm.index)
                return failAt (lineNumber, "rhythm " + juce::String (rhythm.index) + " comes after rhythm " + juce::String (pending.back().rhythm.index) + ": rhythms go in rising order");

            while (w < words.size())
            {
                const auto word = words[w++];

                if (word == "off")
                {
                    rhythm.on = false;
                    continue;
                }

                if (word != "steps" && word != "bars" && word != "play")
                    return failAt (lineNumber, "\"" + word + "\" is not a rhythm setting (off, steps N, bars B, play N)");

                // A grid layer's bars and selection are fixed, so a grid pattern never states them.
                if (grid && word != "steps")
                    return failAt (lineNumber, (word == "bars" ? ModulePattern::checkBars (result.kind, 0.0f) : ModulePattern::checkSelection (result.kind, -1.0f, 0)).getErrorMessage());

                if (w >= words.size())
                    return failAt (lineNumber, word + " needs a number");

                float number = 0.0f;

                if (const auto read = readNumber (words[w++], number); read.failed())
                    return failAt (lineNumber, word + " needs a number: " + read.getErrorMessage());

                const std::optional<float> value (number);

                if (word == "steps")
                {
                    if (const auto allowed = ModulePattern::checkSteps (*value); allowed.failed())
                        return failAt (lineNumber, "steps " + words[w - 1] + ": " + allowed.getErrorMessage());

                    rhythm.steps = (int) *value;
                    next.stepsGiven = true;
                }
                else if (word == "bars")
                {
                    if (const auto allowed = ModulePattern::checkBars (result.kind, *value); allowed.failed())
                        return failAt (lineNumber, "bars " + words[w - 1] + ": " + allowed.getErrorMessage());

                    rhythm.bars = *value;
                }
                else
                {
                    if (const auto allowed = ModulePattern::checkSelection (result.kind, *value, rhythm.steps); allowed.failed())
                        return failAt (lineNumber, "play " + words[w - 1] + ": " + allowed.getErrorMessage());

                    rhythm.selection = *value;
                    next.playGiven = true;
                }
            }

            if (grid && pending.size() >= (size_t) ModulePattern::maxGridLayers)
                return failAt (lineNumber, "a grid module has at most five layers");

            pending.push_back (next);
            continue;
        }

        if (pending.empty())
            return failAt (lineNumber, "\"" + words[0] + "\" is not a statement (detailed, grid, name, offset, rhythm), and steps need a rhythm line before them");

        auto& current = pending.back();

        std::vector<Step> cells;

        if (const auto read = parseSteps (current.cells + " " + line, result.kind, cells); read.failed())
            return failAt (lineNumber, read.getErrorMessage());

        if (cells.size() > (size_t) ModulePattern::maxSteps)
            return failAt (lineNumber, "rhythm " + juce::String (current.rhythm.index) + " has " + juce::String ((int) cells.size()) + " steps: a rhythm has at most 32");

        current.cells << " " << line;
    }

    if (! kindGiven)
        return juce::Result::fail ("line 1: the pattern is empty; it starts with its kind, \"detailed\" or \"grid\"");

    for (auto& next : pending)
    {
        auto& rhythm = next.rhythm;
        std::vector<Step> cells;
        parseSteps (next.cells, result.kind, cells);

        if (cells.empty() && ! next.stepsGiven)
            return failAt (next.line, "rhythm " + juce::String (rhythm.index) + " has no steps: write them on the lines after it, or give steps N");

        if (! next.stepsGiven)
            rhythm.steps = (int) cells.size();

        if (! next.playGiven)
            rhythm.selection = (float) rhythm.steps;

        std::copy (cells.begin(), cells.end(), rhythm.beats.begin());
        result.rhythms.push_back (rhythm);
    }

    pattern = std::move (result);
    return juce::Result::ok();
}

juce::String PatternNotation::print (const ModulePattern& pattern)
{
    const auto grid = pattern.kind == Kind::grid;
    juce::String text (grid ? "grid\n" : "detailed\n");

    if (const auto name = ModuleFile::canonicalDescription (pattern.description); name.isNotEmpty())
        text << "name " << name << "\n";

    if (! grid && pattern.barOffset != 0.0f)
        text << "offset " << number (pattern.barOffset) << "\n";

    for (const auto& rhythm : pattern.rhythms)
    {
        const auto cellCount = juce::jmax (rhythm.steps, rhythm.getLastUsedBeat());
        std::vector<Step> beats (rhythm.beats.begin(), rhythm.beats.begin() + cellCount);

        text << "\nrhythm " << rhythm.index;

        if (! rhythm.on)
            text << " off";

        if (cellCount != rhythm.steps)
            text << " steps " << rhythm.steps;

        if (! grid && rhythm.bars != 1.0f)
            text << " bars " << bars (rhythm.bars);

        if (! grid && rhythm.selection != (float) rhythm.steps)
            text << " play " << number (rhythm.selection);

        text << "\n ";

        // Groups of three for triplet grids, of four for straight ones, to read by beats.
        const auto group = rhythm.steps % 3 == 0 ? 3 : rhythm.steps % 4 == 0 ? 4
                                                                             : cellCount;

        for (size_t i = 0; i < beats.size();)
        {
            const auto ties = grid || ! beats[i].on ? 0 : tiesFor (beats, i);

            for (int t = 0; t <= ties; ++t, ++i)
            {
                if (i % (size_t) group == 0)
                    text << " ";

                text << (t == 0 ? printCell (beats[i], ties, pattern.kind) : juce::String ("-"));
            }
        }

        text << "\n";
    }

    return text;
}
