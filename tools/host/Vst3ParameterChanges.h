#pragma once

#include "Vst3Sdk.h"

#include <memory>
#include <vector>

//==============================================================================
/** The parameter changes of one block, as a host hands them to a VST3 processor.

    Unlike the list JUCE's hosting keeps (one value per parameter, always at the block
    start), every point keeps its own sample offset, so that controller changes that
    the plug-in turns back into MIDI arrive where they were played.

    Owned by value by the host; the reference count only satisfies the COM contract.
*/
class Vst3ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    Vst3ParameterChanges();
    ~Vst3ParameterChanges();

    /** Forgets all points; queues are kept for reuse. */
    void clear();

    /** Appends a point; offsets of one parameter must not decrease. */
    void addChange (Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, double value);

    //==============================================================================
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                   Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    class Queue;

    std::vector<std::unique_ptr<Queue>> queues;
    int numUsed = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst3ParameterChanges)
};
