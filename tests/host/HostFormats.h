#pragma once

#include "PluginHost.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

// Every host-level test runs once per plug-in format: the same plug-in built as VST3 and
// as LV2, loaded through the test host as a host of that format loads it.
namespace kandrel::test
{
inline juce::File bundleOf (PluginHost::Format format)
{
    return juce::File (format == PluginHost::Format::lv2 ? KANDREL_LV2_BUNDLE_PATH : KANDREL_BUNDLE_PATH);
}

inline std::unique_ptr<PluginHost> loadKandrel (PluginHost::Format format)
{
    juce::String error;
    auto host = PluginHost::load (bundleOf (format), error);
    EXPECT_NE (host, nullptr) << error;
    return host;
}

inline std::string formatName (PluginHost::Format format)
{
    return PluginHost::nameOf (format).toStdString();
}

inline const auto bothFormats = ::testing::Values (PluginHost::Format::vst3, PluginHost::Format::lv2);

/** A fixture whose parameter is the format, named by it in the test names. */
class EachFormat : public ::testing::TestWithParam<PluginHost::Format>
{
protected:
    PluginHost::Format format() const { return GetParam(); }
    bool isLv2() const { return GetParam() == PluginHost::Format::lv2; }
};

inline std::string nameOfFormatParam (const ::testing::TestParamInfo<PluginHost::Format>& info)
{
    return formatName (info.param);
}

#define KANDREL_FOR_BOTH_FORMATS(fixture) \
    INSTANTIATE_TEST_SUITE_P (Format, fixture, ::kandrel::test::bothFormats, ::kandrel::test::nameOfFormatParam)

/** A project state with a module file in the first modules (the others empty) and some
    parameter values, built the way the plug-in stores it. */
inline juce::MemoryBlock projectWithModules (const juce::Array<juce::File>& moduleFiles, const std::map<juce::String, float>& parameters)
{
    juce::XmlElement state ("state");
    auto* names = new juce::XmlElement ("nameTree");

    for (int i = 0; i < 4; ++i)
    {
        const auto name = "module" + juce::String (i);

        if (i >= moduleFiles.size())
        {
            state.createNewChildElement ("emptyTree" + juce::String (i));
            names->setAttribute (name, "empty");
            continue;
        }

        auto module = juce::parseXML (moduleFiles[i]);
        auto* fileType = new juce::XmlElement ("fileType");
        fileType->setAttribute ("fileType", moduleFiles[i].getFileExtension() == ".kandrelm" ? 1 : 0);
        module->addChildElement (fileType);
        state.addChildElement (module.release());
        names->setAttribute (name, moduleFiles[i].getFileNameWithoutExtension());
    }

    state.addChildElement (names);

    for (const auto& [id, value] : parameters)
    {
        auto* param = state.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}
} // namespace kandrel::test
