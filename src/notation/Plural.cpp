#include "notation/Plural.h"

#include "modulefiles/ModuleFile.h"

juce::String Plural::count (int n, const juce::String& singular, const juce::String& plural)
{
    return juce::String (n) + " " + noun ((float) n, singular, plural);
}

juce::String Plural::count (float n, const juce::String& singular, const juce::String& plural)
{
    return ModuleFile::formatNumber (n) + " " + noun (n, singular, plural);
}

const juce::String& Plural::noun (float n, const juce::String& singular, const juce::String& plural)
{
    return n == 1.0f ? singular : plural;
}
