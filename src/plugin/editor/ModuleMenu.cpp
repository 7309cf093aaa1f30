#include "plugin/editor/ModuleMenu.h"

#include "plugin/ModuleLibrary.h"

ModuleMenu::ModuleMenu (const juce::File& factoryFolder, const juce::File& userFolder, const juce::Array<juce::File>& recentFiles)
{
    sections.push_back ({ "Factory modules", ModuleLibrary::listModules (factoryFolder) });
    sections.push_back ({ "Your modules", ModuleLibrary::listModules (userFolder) });
    sections.push_back ({ "Recent files", recentFiles });

    for (const auto& section : sections)
        files.addArray (section.files);
}

ModuleMenu ModuleMenu::forThisMachine()
{
    return { ModuleLibrary::findFactoryFolder(), ModuleLibrary::getUserFolder(), ModuleLibrary::getRecentFiles() };
}

juce::String ModuleMenu::textOf (Command command)
{
    switch (command)
    {
        case loadFile:
            return juce::String::fromUTF8 ("Load file\xe2\x80\xa6");
        case editPattern:
            return juce::String::fromUTF8 ("Edit pattern\xe2\x80\xa6");
        case savePatternAs:
            return juce::String::fromUTF8 ("Save pattern as\xe2\x80\xa6");
        case unload:
            return "Unload";
    }

    return {};
}

juce::PopupMenu ModuleMenu::build (bool moduleLoaded) const
{
    juce::PopupMenu menu;
    int item = firstFileItem;

    for (const auto& section : sections)
    {
        if (section.files.isEmpty())
            continue;

        menu.addSectionHeader (section.heading);

        for (const auto& file : section.files)
            menu.addItem (item++, file.getFileNameWithoutExtension());

        menu.addSeparator();
    }

    menu.addItem (loadFile, textOf (loadFile));
    menu.addItem (editPattern, textOf (editPattern));
    menu.addItem (savePatternAs, textOf (savePatternAs), moduleLoaded);
    menu.addItem (unload, textOf (unload), moduleLoaded);
    return menu;
}

juce::File ModuleMenu::getFile (int itemId) const
{
    const auto index = itemId - firstFileItem;
    return juce::isPositiveAndBelow (index, files.size()) ? files[index] : juce::File();
}

int ModuleMenu::findItem (const juce::File& file) const
{
    const auto index = files.indexOf (file);
    return index < 0 ? 0 : firstFileItem + index;
}
