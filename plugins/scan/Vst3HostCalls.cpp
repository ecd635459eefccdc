/*
 * Takes one audio class of a VST3 module through a host's start and stop sequence: create,
 * initialise, connect to its controller, set up, activate, start processing, then all of it
 * backwards. No audio block is processed. Each step runs inside a diagnostics scope that records
 * its result, and flags remember which steps took effect so that the way down undoes just those.
 * The outcome tells only whether the class was found and its objects could be created; a failure
 * in connecting, setup or activation shows in the diagnostics alone. The factory comes from
 * factoryFor, and the module is still entered on return.
 */
#include "plugins/scan/Vst3HostCalls.h"
#include "plugins/scan/PluginHostDiagnostics.h"
#include "plugins/scan/Vst3ClassReader.h"

// The SDK's headers want one of their two build modes named; the framework builds the SDK's host classes, which are
// used here, in the mode without development checks.
#if ! defined (DEVELOPMENT) && ! defined (RELEASE)
 #define DEVELOPMENT 0
#endif

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <cstring>
#include <vector>

namespace BelvarionPluginScan::Vst3
{

namespace
{
    using namespace Steinberg;
    using Diag = juce::PluginHostDiagnostics;

    /** What the plug-in gets as its host: the SDK's host application (it also makes the messages that a component
        and its controller send each other), under this program's name. */
    class ScanHostApplication final : public Vst::HostApplication
    {
    public:
        // String128 has room for 128 UTF-16 units; the copy takes 10 of them, the nine letters and
        // the terminator.
        tresult PLUGIN_API getName (Vst::String128 name) override
        {
            const char16_t text[] = u"Belvarion";
            std::memcpy (name, text, sizeof (text));
            return kResultOk;
        }
    };

    // One object made on first use and shared by component and controller; it is never deleted.
    FUnknown* hostContext()
    {
        // A plug-in may keep the context it was initialised with past its terminate: the context lives as long as
        // the worker does.
        static auto* host = new ScanHostApplication();
        return static_cast<Vst::IHostApplication*> (host);
    }

    juce::String classNameOf (const PClassInfo& info)
    {
        // Trimmed because the name in a description was trimmed when it was read, and
        // audioClassNamed compares the two for equality. The length is bounded as the name may
        // fill its field.
        return juce::String::fromUTF8 (info.name, (int) ::strnlen (info.name, sizeof (info.name))).trim();
    }

    bool isCategory (const PClassInfo& info, const char* category)
    {
        // Compares up to the terminator or the field's end, so a category that merely begins with
        // the wanted text does not match.
        return ::strncmp (info.category, category, sizeof (info.category)) == 0;
    }

    /** The first audio processor class with the name, as the framework's hosting picks it; -1 when there is none. */
    int audioClassNamed (IPluginFactory& factory, const juce::String& name)
    {
        for (int32 i = 0; i < factory.countClasses(); ++i)
        {
            PClassInfo info {};

            if (factory.getClassInfo (i, &info) == kResultOk && isCategory (info, kVstAudioEffectClass)
                 && classNameOf (info) == name)
                return (int) i;
        }

        return -1;
    }

    /** The controller class the component names, or else the module's first controller class. */
    bool controllerClassFor (IPluginFactory& factory, Vst::IComponent& component, TUID cid)
    {
        // Success alone is not enough: a component may answer it and still leave the ID all zero,
        // which isValid rejects. The search below then takes over.
        if (component.getControllerClassId (cid) == kResultTrue && FUID::fromTUID (cid).isValid())
            return true;

        for (int32 i = 0; i < factory.countClasses(); ++i)
        {
            PClassInfo info {};

            if (factory.getClassInfo (i, &info) == kResultOk && isCategory (info, kVstComponentControllerClass))
            {
                // Replaces whatever the component may have written into the ID.
                std::memcpy (cid, info.cid, sizeof (TUID));
                return true;
            }
        }

        return false;
    }

    // Gives an empty pointer when the factory refuses the class or returns no object, so callers
    // need only test for null.
    template <typename Interface>
    IPtr<Interface> createFrom (IPluginFactory& factory, const TUID cid)
    {
        void* object = nullptr;

        if (factory.createInstance (cid, Interface::iid, &object) != kResultOk || object == nullptr)
            return {};

        // createInstance returns the object with a reference already counted for the caller. owned
        // takes that one over; a plain IPtr would add a second and the object would never be
        // freed.
        return owned (static_cast<Interface*> (object));
    }

    /** The result of a call whose "not implemented" answer is no failure (starting and stopping processing). */
    bool succeededOrNotImplemented (tresult r)
    {
        return r == kResultOk || r == kNotImplemented;
    }

    /** One audio bus of the component: its index and whether it is active by default. */
    struct AudioBus
    {
        int32 index;
        bool activeByDefault;
    };

    std::vector<AudioBus> audioBuses (Vst::IComponent& component, Vst::BusDirection direction)
    {
        std::vector<AudioBus> buses;
        const auto count = component.getBusCount (Vst::kAudio, direction);

        for (int32 i = 0; i < count; ++i)
        {
            Vst::BusInfo info {};
            // A bus that gives no information still gets its entry, marked inactive, so that the
            // list has one element for each bus index.
            const bool known = component.getBusInfo (Vst::kAudio, direction, i, info) == kResultOk;
            buses.push_back ({ i, known && (info.flags & Vst::BusInfo::kDefaultActive) != 0 });
        }

        return buses;
    }

    /** The plug-in's own arrangement of each bus, handed back to it unchanged. */
    std::vector<Vst::SpeakerArrangement> arrangementsOf (Vst::IAudioProcessor& processor, Vst::BusDirection direction,
                                                         const std::vector<AudioBus>& buses)
    {
        std::vector<Vst::SpeakerArrangement> out;

        for (auto& bus : buses)
        {
            // Stays 0, the empty arrangement, when the plug-in fills in nothing. An element is
            // added in any case, because setBusArrangements expects one for each bus.
            Vst::SpeakerArrangement arrangement = 0;
            processor.getBusArrangement (direction, bus.index, arrangement);
            out.push_back (arrangement);
        }

        return out;
    }
}

// Must run on the message thread. A result of notRun means nothing was created; notCreated means
// the component failed to be created or initialised, or its controller class gave no object; done
// covers the rest, including failed activation.
HostCallsOutcome runHostCalls (const juce::PluginDescription& description, int classIndex, double sampleRate,
                               int blockSize)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto& name = description.name;
    auto* factory = factoryFor (description.fileOrIdentifier);

    if (factory == nullptr)
        return HostCallsOutcome::notRun;

    // A given index wins over the name, which matters when two classes share one. Any negative
    // index asks for the search by name.
    const auto index = classIndex >= 0 ? classIndex : audioClassNamed (*factory, name);
    PClassInfo info {};

    // The category is checked for a given index too: in a module with the audio class at 0 and its
    // controller at 1, index 1 ends here as notRun.
    if (index < 0 || factory->getClassInfo (index, &info) != kResultOk || ! isCategory (info, kVstAudioEffectClass))
        return HostCallsOutcome::notRun;

    //==============================================================================
    IPtr<Vst::IComponent> component;
    {
        Diag::ScopedCall call ("creation", "VST3 IPluginFactory::createInstance(IComponent)", true, name);
        component = createFrom<Vst::IComponent> (*factory, info.cid);
        call.finish (component != nullptr, component != nullptr ? 0 : -1, name);
    }

    if (component == nullptr)
        return HostCallsOutcome::notCreated;

    {
        Diag::ScopedCall call ("initialize", "VST3 IComponent::initialize", true, name);
        const auto r = component->initialize (hostContext());
        call.finish (r == kResultOk, r, name);

        // Nothing to terminate, as initialisation did not succeed; the smart pointer just releases
        // the component.
        if (r != kResultOk)
            return HostCallsOutcome::notCreated;
    }

    // From here on the component is initialised: every way out terminates it.
    IPtr<Vst::IEditController> controller;
    // These steer the way down. controllerInitialised stays false for a controller that is the
    // component itself, so that object is neither connected to itself nor terminated twice.
    bool controllerIsComponent = false, controllerNotCreated = false, controllerInitialised = false, connected = false;
    // Stays true when the module has no controller class at all: such a component still goes
    // through setup and processing. It turns false when a separate controller can't be created or
    // initialised, which skips both.
    bool built = true;

    // A plug-in may implement component and controller in one object. The query finds that out,
    // and the object has then already been initialised.
    if (auto single = FUnknownPtr<Vst::IEditController> (component.get()))
    {
        controller = single;
        controllerIsComponent = true;
    }
    else if (TUID controllerCid {}; controllerClassFor (*factory, *component, controllerCid))
    {
        Diag::ScopedCall call ("creation", "VST3 IPluginFactory::createInstance(IEditController)", true, name);
        controller = createFrom<Vst::IEditController> (*factory, controllerCid);
        call.finish (controller != nullptr, controller != nullptr ? 0 : -1, name);
        built = controller != nullptr;
        // Kept apart from built because only a controller that could not be created changes the
        // outcome at the end; one that fails to initialise does not.
        controllerNotCreated = ! built;
    }

    if (controller != nullptr && ! controllerIsComponent)
    {
        Diag::ScopedCall call ("initialize", "VST3 IEditController::initialize", true, name);
        const auto r = controller->initialize (hostContext());
        call.finish (r == kResultOk, r, name);
        controllerInitialised = r == kResultOk;
        built = controllerInitialised;
    }

    // Either pointer is null when its object has no connection point, or when there is no
    // controller; connecting is then skipped.
    FUnknownPtr<Vst::IConnectionPoint> componentPoint (component.get()), controllerPoint (controller.get());

    if (built && controllerInitialised && componentPoint != nullptr && controllerPoint != nullptr)
    {
        Diag::ScopedCall call ("initialize", "VST3 IConnectionPoint::connect", false, name);
        const auto toController = componentPoint->connect (controllerPoint);
        const auto toComponent = controllerPoint->connect (componentPoint);
        // Set whatever the two calls return, so both sides are told to disconnect even if only one
        // accepted the connection.
        connected = true;
        // Reports the first failure: the component's result if it failed, otherwise the
        // controller's.
        call.finish (toController == kResultOk && toComponent == kResultOk,
                     toController != kResultOk ? toController : toComponent, name);
    }

    //==============================================================================
    FUnknownPtr<Vst::IAudioProcessor> processor (component.get());
    bool active = false, processing = false;

    if (built && processor != nullptr)
    {
        bool setUp;
        {
            Diag::ScopedCall call ("activate", "VST3 IAudioProcessor::setupProcessing", true, name);
            // VST3 wants the setup made while the component is inactive, so this and the bus calls
            // come before setActive.
            Vst::ProcessSetup setup {};
            setup.processMode = Vst::kRealtime;
            setup.symbolicSampleSize = Vst::kSample32;
            setup.maxSamplesPerBlock = blockSize;
            setup.sampleRate = sampleRate;
            const auto r = processor->setupProcessing (setup);
            call.finish (r == kResultOk, r, name);
            setUp = r == kResultOk;
        }

        // Declared outside the setup step so that both lists are simply empty, and the activation
        // loops do nothing, when setupProcessing has failed.
        std::vector<AudioBus> inputs, outputs;

        if (setUp)
        {
            Diag::ScopedCall call ("activate", "VST3 IAudioProcessor::setBusArrangements", false, name);
            inputs = audioBuses (*component, Vst::kInput);
            outputs = audioBuses (*component, Vst::kOutput);
            auto in = arrangementsOf (*processor, Vst::kInput, inputs);
            auto out = arrangementsOf (*processor, Vst::kOutput, outputs);
            // Some plug-ins crash on a null list even when its length is 0.
            Vst::SpeakerArrangement none = 0;
            // A refusal is only recorded: the plug-in then keeps its own arrangement and
            // activation goes on.
            const auto r = processor->setBusArrangements (in.empty() ? &none : in.data(), (int32) in.size(),
                                                          out.empty() ? &none : out.data(), (int32) out.size());
            call.finish (r == kResultOk, r, name);
        }

        for (auto& bus : inputs)
        {
            Diag::ScopedCall call ("activate", "VST3 IComponent::activateBus(input)", false, juce::String (bus.index));
            // Each bus is set explicitly to its own default, so inactive ones such as an optional
            // side chain get a call with false.
            const auto r = component->activateBus (Vst::kAudio, Vst::kInput, bus.index, bus.activeByDefault);
            call.finish (r == kResultOk, r, juce::String (bus.index));
        }

        for (auto& bus : outputs)
        {
            Diag::ScopedCall call ("activate", "VST3 IComponent::activateBus(output)", false, juce::String (bus.index));
            const auto r = component->activateBus (Vst::kAudio, Vst::kOutput, bus.index, bus.activeByDefault);
            call.finish (r == kResultOk, r, juce::String (bus.index));
        }

        if (setUp)
        {
            Diag::ScopedCall call ("activate", "VST3 IComponent::setActive(true)", true, name);
            const auto r = component->setActive (true);
            call.finish (r == kResultOk, r, name);
            // Without this flag neither the start of processing nor the later setActive(false)
            // takes place.
            active = r == kResultOk;
        }

        if (active)
        {
            Diag::ScopedCall call ("activate", "VST3 IAudioProcessor::setProcessing(true)", true, name);
            const auto r = processor->setProcessing (true);
            call.finish (succeededOrNotImplemented (r), r, name);
            // "Not implemented" counts as started, so the matching setProcessing(false) is still
            // sent below.
            processing = succeededOrNotImplemented (r);
        }

        built = processing;
    }

    // The controller is never asked for its editor view: a scan opens no window, and many plug-ins build their view
    // only for a window they are attached to, crashing when asked without one. The view is first made when a player
    // opens the editor.

    //==============================================================================
    if (processing)
    {
        // The way down starts here and runs in the reverse order of the way up. A failure in it is
        // recorded but doesn't stop the steps after it.
        Diag::ScopedCall call ("unload", "VST3 IAudioProcessor::setProcessing(false)", false, name);
        const auto r = processor->setProcessing (false);
        call.finish (succeededOrNotImplemented (r), r, name);
    }

    // Also reached when the component became active but refused to start processing.
    if (active)
    {
        Diag::ScopedCall call ("unload", "VST3 IComponent::setActive(false)", false, name);
        const auto r = component->setActive (false);
        call.finish (r == kResultOk, r, name);
    }

    if (connected)
    {
        Diag::ScopedCall call ("unload", "VST3 IConnectionPoint::disconnect", false, name);
        // Comes before either terminate, so that neither side can still send messages to a peer
        // that has been shut down.
        const auto fromController = componentPoint->disconnect (controllerPoint);
        const auto fromComponent = controllerPoint->disconnect (componentPoint);
        call.finish (fromController == kResultOk && fromComponent == kResultOk,
                     fromController != kResultOk ? fromController : fromComponent, name);
    }

    // Each of these holds its own reference. Left alone, they would keep the objects alive until
    // the function returns, past the point where controller and component are let go.
    componentPoint = nullptr;
    controllerPoint = nullptr;
    processor = nullptr;

    if (controllerInitialised)
    {
        Diag::ScopedCall call ("unload", "VST3 IEditController::terminate", false, name);
        const auto r = controller->terminate();
        call.finish (r == kResultOk, r, name);
    }

    // For a separate controller this gives up the last reference held here, before the component
    // is terminated. For a combined object it drops just one, and component still holds another.
    controller = nullptr;

    {
        // Runs on every path that got past initialisation, including those where the controller
        // could not be created or setup failed.
        Diag::ScopedCall call ("unload", "VST3 IComponent::terminate", false, name);
        const auto r = component->terminate();
        call.finish (r == kResultOk, r, name);
    }

    // Released only after terminate, as the object must still exist for that call.
    component = nullptr;

    // Without its controller the framework's hosting cannot create the plug-in either.
    return controllerNotCreated ? HostCallsOutcome::notCreated : HostCallsOutcome::done;
}

} // namespace BelvarionPluginScan::Vst3
