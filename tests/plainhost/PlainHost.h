#pragma once

// A small Linux VST3 host that uses nothing but the VST3 interfaces, as a DAW does: it opens the
// module with dlopen, calls ModuleEntry and GetPluginFactory, gives the factory a host context that
// carries its run loop, creates the component and the controller and connects them. Its run loop
// is what a Linux host offers a plug-in's editor (IRunLoop): the file descriptors the plug-in
// registers are polled and their handlers called, and its timers fire, all on the thread that
// pumps the loop.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace plainhost
{
// The VST3 interfaces are COM-style: their objects are never deleted through them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The host's run loop: what the plug-in registers, and a pump that serves it.
class RunLoop final : public Steinberg::Linux::IRunLoop
{
public:
    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler*, Steinberg::Linux::FileDescriptor) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler*) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler*, Steinberg::Linux::TimerInterval) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler*) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void**) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // Serves the registered descriptors and timers for about this long.
    void pump (std::chrono::milliseconds);

    // How the host watches a descriptor the plug-in registers:
    //  - whileRegistered: for as long as it stays registered, calling back whenever input waits on
    //    it (as DAWs do);
    //  - oneCallbackOnly: for one callback only, made at once because the watch also fires on a
    //    writable socket, after which the watch is gone (a fault of some hosts' run loops);
    //  - onHostTimerTicks: not watched at all; the host calls every registered descriptor back,
    //    input waiting or not, at each tick of one timer of its own, which also fires the plug-in's
    //    timers. That timer ticks at the shortest interval asked for so far (30 ms at first); it
    //    runs while the host has an editor open (startHostTimer, stopHostTimer) or while it has
    //    been started by a plug-in timer's registration, and stops when the last plug-in timer is
    //    unregistered, editor open or not (Qtractor 1.5.4's run loop).
    // Set it before the plug-in registers anything.
    enum class Watch
    {
        whileRegistered,
        oneCallbackOnly,
        onHostTimerTicks
    };
    Watch watch = Watch::whileRegistered;

    // The host's own timer in the onHostTimerTicks mode: started when the host opens an editor,
    // stopped when it closes it.
    void startHostTimer();
    void stopHostTimer();

    size_t numEventHandlers() const noexcept { return handlers.size(); }
    size_t numTimers() const noexcept { return timers.size(); }
    // How many times the plug-in has been called back (descriptors and timers): each is a wake-up
    // of the host's thread.
    size_t numCallbacks() const noexcept { return callbacks; }
    // How many of those were timer callbacks.
    size_t numTimerCallbacks() const noexcept { return timerCallbacks; }

private:
    struct Handler
    {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
        bool watched = true;
    };
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point next;
    };
    void pumpHostTimerTicks (std::chrono::steady_clock::time_point end);
    void fireDueTimers();

    std::vector<Handler> handlers;
    std::vector<Timer> timers;
    size_t callbacks = 0, timerCallbacks = 0;

    // The onHostTimerTicks mode's own timer.
    bool hostTimerRunning = false;
    std::chrono::milliseconds hostTick { 30 };
    std::chrono::steady_clock::time_point nextHostTick;
};

// What the host hands the plug-in as its context: the host's name and its run loop.
class HostContext final : public Steinberg::Vst::IHostApplication
{
public:
    explicit HostContext (RunLoop& loop) : runLoop (loop) {}

    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** obj) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void**) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    RunLoop& runLoop;
};

// Where a component writes its state (IComponent::getState), as a host keeps it in memory.
class WriteStream final : public Steinberg::IBStream
{
public:
    Steinberg::tresult PLUGIN_API read (void*, Steinberg::int32, Steinberg::int32*) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64, Steinberg::int32, Steinberg::int64*) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    std::vector<std::uint8_t> data;
};

#pragma GCC diagnostic pop

// A VST3 string (UTF-16) as ASCII, anything else as '?': enough for the names a host prints and
// compares.
std::string narrow (const Steinberg::Vst::TChar*);

// The opened module and its factory.
class Module
{
public:
    explicit Module (const std::string& path, Steinberg::FUnknown* hostContext);
    ~Module();

    Steinberg::IPluginFactory* factory() const noexcept { return pluginFactory; }
    const std::string& error() const noexcept { return failure; }

    // The identifier of the first class of category "Audio Module Class".
    bool findAudioClass (Steinberg::TUID) const;

private:
    void* handle = nullptr;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
    bool (*moduleExit)() = nullptr;
    std::string failure;
};

// One plug-in instance: component and controller, created, initialised and connected as hosts do.
struct Instance
{
    Instance (Module&, Steinberg::FUnknown* hostContext);
    ~Instance();

    bool ok() const noexcept { return component != nullptr && controller != nullptr; }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
};

} // namespace plainhost
