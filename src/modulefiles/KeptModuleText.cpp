#include "modulefiles/KeptModuleText.h"

#include "modulefiles/ModuleFile.h"
#include "modulefiles/ModuleFileKeys.h"
#include "modulefiles/StateTreeLayout.h"

#include <string>

KeptModuleText::KeptModuleText (std::shared_ptr<const juce::MemoryBlock> block, std::string_view moduleElement)
    : text (std::move (block))
    , element (moduleElement)
{
}

std::optional<KeptModuleText::Loaded> KeptModuleText::fromModuleFile (const juce::String& documentText, const juce::String& extension)
{
    const auto file = PlainXmlDocument::read ({ documentText.toRawUTF8(), documentText.getNumBytesAsUTF8() });

    if (! file.has_value())
        return std::nullopt;

    // The file's root element with the child a load appends, as the last child.
    const auto& root = file->getElement (PlainXmlDocument::root);
    const auto rootText = root.text();
    const auto name = std::string (root.name());
    const auto fileType = ModuleFile::fileTypeForExtension (extension);
    std::string module;

    if (root.end > PlainXmlDocument::root + 1)
    {
        module = rootText.substr (0, rootText.size() - (name.size() + 3));
    }
    else
    {
        // No children: the start tag, without the '/' that would close it.
        const auto afterName = (size_t) (root.numAttributes > 0 ? file->getAttribute (root, root.numAttributes - 1).value().data() + file->getAttribute (root, root.numAttributes - 1).valueLength + 1 - root.start
                                                                : 1 + root.nameLength);
        module = rootText.substr (0, rootText.find ('>', afterName));

        if (! module.empty() && module.back() == '/')
            module.pop_back();

        module += ">";
    }

    module += std::string ("<") + ModuleFileKeys::fileType;

    if (fileType.has_value())
        module += std::string (" ") + ModuleFileKeys::fileType + "=\"" + std::to_string (*fileType) + "\"";

    module += "/></" + name + ">";

    auto block = std::make_shared<const juce::MemoryBlock> (module.data(), module.size());
    const std::string_view kept (static_cast<const char*> (block->getData()), block->getSize());
    const auto outline = PlainXmlDocument::read (kept);

    if (! outline.has_value())
        return std::nullopt;

    Loaded loaded { KeptModuleText (std::move (block), kept), outline->toValueTreeWithoutChildren (PlainXmlDocument::root), ModuleSettingsReader::read (*outline, PlainXmlDocument::root) };

    // Read before it is dropped, as a load reads it.
    const auto nameTree = StateTreeLayout::nameTree().toString();

    outline->forEachChild (PlainXmlDocument::root, [&] (int child)
                           {
                               if (loaded.kept.skippedChild < 0 && outline->getElement (child).name() == std::string_view (nameTree.toRawUTF8(), nameTree.getNumBytesAsUTF8()))
                                   loaded.kept.skippedChild = child; });

    return loaded;
}

void KeptModuleText::appendChildrenTo (juce::ValueTree& module) const
{
    if (isEmpty())
        return;

    // A part of a document read as plain XML is plain XML itself.
    const auto outline = PlainXmlDocument::read (element);
    jassert (outline.has_value());

    if (outline.has_value())
        outline->forEachChild (PlainXmlDocument::root, [&] (int child)
                               {
                                   if (child != skippedChild)
                                       module.appendChild (outline->toValueTree (child), nullptr); });
}

void KeptModuleText::write (PlainXmlWriter& writer, const juce::ValueTree& module) const
{
    const auto outline = isEmpty() ? std::nullopt : PlainXmlDocument::read (element);
    jassert (isEmpty() || outline.has_value());

    const auto numKept = outline.has_value() ? outline->getNumChildren (PlainXmlDocument::root) - (skippedChild >= 0 ? 1 : 0) : 0;
    const auto hasChildren = module.getNumChildren() > 0 || numKept > 0;

    writer.writeStartTag (module, hasChildren);

    for (const auto& child : module)
        writer.writeElement (child);

    if (outline.has_value())
        writer.writeChildren (*outline, PlainXmlDocument::root, skippedChild);

    if (hasChildren)
        writer.writeEndTag (module);
}
