/*
 * Collects one block's parameter points in a pool of queues, one per parameter, and offers them
 * through the VST3 interfaces. addChange() gets the parameter's queue from addParameterData() and
 * appends a point to it; a reader then walks the queues by index up to numUsed. clear() only sets
 * that count to zero, so queues past it hold old points until addParameterData() resets them.
 * Without a clear() between blocks, the earlier points would be handed over again.
 */
#include "Vst3ParameterChanges.h"

//==============================================================================
class Vst3ParameterChanges::Queue final : public Steinberg::Vst::IParamValueQueue
{
public:
    // Up to 64 points are appended without allocating; clearing the vector in reset() keeps that
    // room.
    Queue() { points.reserve (64); }

    void reset (Steinberg::Vst::ParamID newId)
    {
        id = newId;
        points.clear();
    }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }

    Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }

    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index,
                                            Steinberg::int32& sampleOffset,
                                            Steinberg::Vst::ParamValue& value) override
    {
        // An index out of range, negative ones included, leaves both outputs untouched.
        if (! juce::isPositiveAndBelow (index, (Steinberg::int32) points.size()))
            return Steinberg::kResultFalse;

        sampleOffset = points[(size_t) index].offset;
        value = points[(size_t) index].value;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset,
                                            Steinberg::Vst::ParamValue value,
                                            Steinberg::int32& index) override
    {
        // The point goes to the end, neither sorted nor merged with one at the same offset, so its
        // index is the old count: the third point gets 2.
        index = (Steinberg::int32) points.size();
        points.push_back ({ sampleOffset, value });
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (queriedIid, Steinberg::Vst::IParamValueQueue::iid)
            || Steinberg::FUnknownPrivate::iidEqual (queriedIid, Steinberg::FUnknown::iid))
        {
            *obj = static_cast<Steinberg::Vst::IParamValueQueue*> (this);
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    // The pool owns the queue through a unique_ptr, so a release() from the plug-in must not
    // delete it.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    struct Point
    {
        Steinberg::int32 offset;
        Steinberg::Vst::ParamValue value;
    };

    Steinberg::Vst::ParamID id = 0;
    std::vector<Point> points;
};

//==============================================================================
Vst3ParameterChanges::Vst3ParameterChanges() = default;
// Defined here because destroying the pool needs the complete Queue type.
Vst3ParameterChanges::~Vst3ParameterChanges() = default;

void Vst3ParameterChanges::clear()
{
    numUsed = 0;
}

void Vst3ParameterChanges::addChange (Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, double value)
{
    Steinberg::int32 index = 0;

    if (auto* queue = addParameterData (id, index))
    {
        Steinberg::int32 pointIndex = 0;
        queue->addPoint (sampleOffset, value, pointIndex);
    }
}

Steinberg::int32 PLUGIN_API Vst3ParameterChanges::getParameterCount()
{
    return numUsed;
}

Steinberg::Vst::IParamValueQueue* PLUGIN_API Vst3ParameterChanges::getParameterData (Steinberg::int32 index)
{
    return juce::isPositiveAndBelow (index, numUsed) ? queues[(size_t) index].get() : nullptr;
}

Steinberg::Vst::IParamValueQueue* PLUGIN_API Vst3ParameterChanges::addParameterData (const Steinberg::Vst::ParamID& id,
                                                                                     Steinberg::int32& index)
{
    // Stops at numUsed, since a leftover queue beyond it may still carry the same ID with points
    // from an earlier block.
    for (int i = 0; i < numUsed; ++i)
    {
        if (queues[(size_t) i]->getParameterId() == id)
        {
            index = i;
            return queues[(size_t) i].get();
        }
    }

    // After a block with three parameters and a clear(), the next three IDs reuse queues 0 to 2
    // and a fourth allocates. Growing the vector moves only the unique_ptrs, so queue pointers
    // already handed out stay valid.
    if (numUsed == (int) queues.size())
        queues.push_back (std::make_unique<Queue>());

    auto* queue = queues[(size_t) numUsed].get();
    queue->reset (id);
    index = numUsed++;
    return queue;
}

Steinberg::tresult PLUGIN_API Vst3ParameterChanges::queryInterface (const Steinberg::TUID queriedIid, void** obj)
{
    if (Steinberg::FUnknownPrivate::iidEqual (queriedIid, Steinberg::Vst::IParameterChanges::iid)
        || Steinberg::FUnknownPrivate::iidEqual (queriedIid, Steinberg::FUnknown::iid))
    {
        *obj = static_cast<Steinberg::Vst::IParameterChanges*> (this);
        return Steinberg::kResultOk;
    }

    *obj = nullptr;
    return Steinberg::kNoInterface;
}
