/*
 * Implements the plain host: a run loop serving the descriptors and timers a plug-in registers, in
 * one of three watch modes; a host context handing out that run loop; a module loaded with dlopen
 * and its exported entry points; an in-memory write stream; and an instance holding a connected
 * component and controller. A Module is built first with the host context, an Instance from it,
 * and the Instance must be destroyed before the Module because its objects run in the module's
 * code. Every callback runs on the thread that pumps the loop, and since callbacks may register or
 * unregister, each pass works on copies checked against the live lists.
 */
#include "PlainHost.h"

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <thread>

#include <dlfcn.h>

using namespace Steinberg;

namespace plainhost
{
namespace
{
// Sets obj only on a match and counts no reference; on a miss the caller clears obj itself.
template <typename Interface>
bool offers (const TUID queried, void** obj, Interface* self)
{
    if (FUnknownPrivate::iidEqual (queried, Interface::iid) || FUnknownPrivate::iidEqual (queried, FUnknown::iid))
    {
        *obj = self;
        return true;
    }
    return false;
}
} // namespace

std::string narrow (const Vst::TChar* s)
{
    std::string r;
    for (; *s != 0; ++s)
        r += *s < 128 ? static_cast<char> (*s) : '?';
    return r;
}

//==============================================================================
tresult PLUGIN_API RunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    // Duplicates are not merged: registering one handler twice gives two entries, each polled and
    // called back.
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    handlers.push_back ({ handler, fd });
    return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    const auto before = handlers.size();
    // Removes every entry of the handler, whatever its descriptor, and reports kInvalidArgument
    // when there was none.
    std::erase_if (handlers, [handler] (const Handler& h) { return h.handler == handler; });
    return handlers.size() < before ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API RunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    const std::chrono::milliseconds interval (static_cast<long> (milliseconds));
    timers.push_back ({ handler, interval, std::chrono::steady_clock::now() + interval });
    // The tick only ever shortens: from 30 ms, a 50 ms timer leaves 30, a 10 ms timer makes it 10,
    // and unregistering never lengthens it again. Each registration restarts the host timer.
    if (watch == Watch::onHostTimerTicks)
    {
        hostTick = std::min (hostTick, interval);
        startHostTimer();
    }
    return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    const auto before = timers.size();
    std::erase_if (timers, [handler] (const Timer& t) { return t.handler == handler; });
    // Stops with the last timer even while an editor is open.
    if (watch == Watch::onHostTimerTicks && timers.empty())
        stopHostTimer();
    return timers.size() < before ? kResultOk : kInvalidArgument;
}

void RunLoop::startHostTimer()
{
    hostTimerRunning = true;
    // Calling this while running postpones the next tick to one full tick from now.
    nextHostTick = std::chrono::steady_clock::now() + hostTick;
}

void RunLoop::stopHostTimer()
{
    hostTimerRunning = false;
}

tresult PLUGIN_API RunLoop::queryInterface (const TUID queried, void** obj)
{
    if (offers<Linux::IRunLoop> (queried, obj, this))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

void RunLoop::fireDueTimers()
{
    const auto firing = std::chrono::steady_clock::now();
    // A copy because onTimer may register or unregister; each copied timer is looked up in the
    // live list and skipped if gone, and timers added meanwhile wait for the next pass.
    const auto currentTimers = timers;
    for (const auto& t : currentTimers)
    {
        if (t.next > firing)
            continue;
        auto it = std::find_if (timers.begin(), timers.end(), [&] (const Timer& x) { return x.handler == t.handler; });
        if (it == timers.end())
            continue;
        // The next due time counts from this firing, not from the missed one, so a late timer
        // fires once instead of catching up.
        it->next = firing + it->interval;
        ++callbacks;
        ++timerCallbacks;
        t.handler->onTimer();
    }
}

void RunLoop::pumpHostTimerTicks (std::chrono::steady_clock::time_point end)
{
    while (std::chrono::steady_clock::now() < end)
    {
        if (! hostTimerRunning)
        {
            // Nothing runs the loop until the host starts its timer again.
            std::this_thread::sleep_until (end);
            return;
        }
        // The schedule is kept, so the next pump continues from the same next tick.
        if (nextHostTick > end)
        {
            std::this_thread::sleep_until (end);
            return;
        }
        std::this_thread::sleep_until (nextHostTick);
        // Ticks count from their schedule rather than from the wake-up, so they do not drift.
        nextHostTick += hostTick;

        // A tick: the plug-in's timers that are due, then every registered descriptor, whatever
        // the callbacks register or unregister meanwhile (the tick goes on to its end).
        fireDueTimers();
        // Each copied descriptor is called only if its handler and descriptor are still
        // registered; the watched flag is not consulted.
        const auto current = handlers;
        for (const auto& h : current)
        {
            const bool registered = std::any_of (handlers.begin(), handlers.end(), [&] (const Handler& x)
                                                 { return x.handler == h.handler && x.fd == h.fd; });
            if (! registered)
                continue;
            ++callbacks;
            h.handler->onFDIsSet (h.fd);
        }
    }
}

void RunLoop::pump (std::chrono::milliseconds duration)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + duration;
    if (watch == Watch::onHostTimerTicks)
    {
        pumpHostTimerTicks (end);
        return;
    }
    for (;;)
    {
        const auto now = Clock::now();
        if (now >= end)
            return;

        // Wakes at the earliest due timer, or at the end.
        auto wake = end;
        for (const auto& t : timers)
            wake = std::min (wake, t.next);
        // Overdue timers give a negative wait, held at 0 for poll so the pass runs at once.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds> (wake - now).count();

        // The handlers may change while they run, so each pass works on a copy.
        std::vector<Handler> current;
        std::vector<pollfd> fds;
        // Watching for output as well makes a writable socket ready at once, which is how
        // oneCallbackOnly calls back immediately.
        const short events = watch == Watch::oneCallbackOnly ? POLLIN | POLLOUT : POLLIN;
        for (const auto& h : handlers)
        {
            // An entry that has had its one callback stays registered but is no longer polled;
            // registering again adds a watched entry.
            if (! h.watched)
                continue;
            current.push_back (h);
            fds.push_back ({ h.fd, events, 0 });
        }
        ::poll (fds.data(), fds.size(), static_cast<int> (std::max<long long> (0, wait)));

        for (size_t i = 0; i < fds.size(); ++i)
        {
            const auto registered = std::find_if (handlers.begin(), handlers.end(), [&] (const Handler& h)
                                                  { return h.handler == current[i].handler && h.fd == current[i].fd; });
            // A hang-up or error counts as ready as well as the watched events.
            if ((fds[i].revents & (events | POLLHUP | POLLERR)) == 0 || registered == handlers.end())
                continue;
            if (watch == Watch::oneCallbackOnly)
                registered->watched = false;
            ++callbacks;
            current[i].handler->onFDIsSet (current[i].fd);
        }

        // Timers fire after the descriptors on each pass, and the loop continues until end.
        fireDueTimers();
    }
}

//==============================================================================
tresult PLUGIN_API HostContext::getName (Vst::String128 name)
{
    // Each ASCII character is widened into one unit, then zero-terminated.
    const char* text = "Orvan plain host";
    size_t i = 0;
    for (; text[i] != 0; ++i)
        name[i] = static_cast<Vst::TChar> (text[i]);
    name[i] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostContext::createInstance (TUID, TUID, void** obj)
{
    *obj = nullptr;
    return kNotImplemented;
}

tresult PLUGIN_API HostContext::queryInterface (const TUID queried, void** obj)
{
    if (offers<Vst::IHostApplication> (queried, obj, this))
        return kResultOk;
    // The run loop is a separate object, so asking the context for IRunLoop yields a pointer other
    // than the context.
    if (FUnknownPrivate::iidEqual (queried, Linux::IRunLoop::iid))
    {
        *obj = &runLoop;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
Module::Module (const std::string& path, FUnknown* hostContext)
{
    // RTLD_NOW resolves every symbol at opening, so a missing one fails here; RTLD_LOCAL keeps the
    // module's symbols out of later lookups.
    handle = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* why = ::dlerror();
        failure = why != nullptr ? why : "dlopen failed";
        return;
    }
    auto moduleEntry = reinterpret_cast<bool (*) (void*)> (::dlsym (handle, "ModuleEntry"));
    moduleExit = reinterpret_cast<bool (*)()> (::dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()> (::dlsym (handle, "GetPluginFactory"));
    if (moduleEntry == nullptr || getFactory == nullptr || ! moduleEntry (handle))
    {
        failure = "the module's entry points failed";
        // ModuleExit is only called after a successful ModuleEntry.
        moduleExit = nullptr;
        return;
    }
    pluginFactory = getFactory();
    if (pluginFactory == nullptr)
    {
        failure = "no factory";
        return;
    }
    IPluginFactory3* factory3 = nullptr;
    // Only an IPluginFactory3 takes a host context; older factories are used without one.
    if (pluginFactory->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&factory3)) == kResultOk && factory3 != nullptr)
    {
        factory3->setHostContext (hostContext);
        factory3->release();
    }
}

// Releases the factory, then calls ModuleExit, then unloads the code, in that order, since each
// needs what follows.
Module::~Module()
{
    if (pluginFactory != nullptr)
        pluginFactory->release();
    if (moduleExit != nullptr)
        moduleExit();
    if (handle != nullptr)
        ::dlclose (handle);
}

// The first class whose category matches kVstAudioEffectClass; false without a factory or a match.
bool Module::findAudioClass (TUID cid) const
{
    if (pluginFactory == nullptr)
        return false;
    for (int32 i = 0; i < pluginFactory->countClasses(); ++i)
    {
        PClassInfo info {};
        if (pluginFactory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy (cid, info.cid, sizeof (TUID));
            return true;
        }
    }
    return false;
}

//==============================================================================
tresult PLUGIN_API WriteStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;
    const auto* bytes = static_cast<const std::uint8_t*> (buffer);
    // Bytes are appended and never overwritten, so tell reports the size written so far.
    data.insert (data.end(), bytes, bytes + numBytes);
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API WriteStream::tell (int64* pos)
{
    if (pos != nullptr)
        *pos = static_cast<int64> (data.size());
    return kResultOk;
}

// Answers no interface, not even FUnknown.
tresult PLUGIN_API WriteStream::queryInterface (const TUID, void** obj)
{
    *obj = nullptr;
    return kNoInterface;
}

// Each failure returns early and leaves the later pointers null, so ok() fails unless both
// component and controller were made; processor may be null even when ok() holds.
Instance::Instance (Module& module, FUnknown* hostContext)
{
    TUID audioClass {};
    auto* factory = module.factory();
    if (factory == nullptr || ! module.findAudioClass (audioClass))
        return;
    if (factory->createInstance (audioClass, Vst::IComponent::iid, reinterpret_cast<void**> (&component)) != kResultOk
        || component == nullptr)
        return;
    // A component that refuses initialisation is released and cleared, so the destructor will not
    // terminate it.
    if (component->initialize (hostContext) != kResultOk)
    {
        component->release();
        component = nullptr;
        return;
    }
    component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));

    TUID controllerClass {};
    // Without a controller class or instance, controller stays null and ok() is false.
    if (component->getControllerClassId (controllerClass) != kResultOk
        || factory->createInstance (controllerClass, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
        || controller == nullptr)
        return;
    controller->initialize (hostContext);
    component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
    controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));
    // Connected both ways only when both sides offer a connection point.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }
}

Instance::~Instance()
{
    // Teardown mirrors construction: disconnect, release the connection points, then terminate and
    // release the controller before the component.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }
    for (FUnknown* p : { static_cast<FUnknown*> (componentPoint), static_cast<FUnknown*> (controllerPoint) })
        if (p != nullptr)
            p->release();
    if (controller != nullptr)
    {
        controller->terminate();
        controller->release();
    }
    if (processor != nullptr)
        processor->release();
    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

} // namespace plainhost
