#include "OrvanLv2Instance.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/atom/atom.h>
#include <lv2/ui/ui.h>

#include <cstring>

namespace juce::detail
{
// The framework's own step of its Linux message loop: one pending message, timer or X event,
// without waiting. Returns false when nothing was pending.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
const LV2_Feature* findFeature (const LV2_Feature* const* features, const char* uri) noexcept
{
    if (features == nullptr)
        return nullptr;
    for (auto* const* f = features; *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return *f;
    return nullptr;
}

template <typename Data>
Data featureData (const LV2_Feature* const* features, const char* uri) noexcept
{
    const auto* feature = findFeature (features, uri);
    return feature != nullptr ? static_cast<Data> (feature->data) : Data {};
}

// The window's messages, timers and X events run on the host's GUI thread, a step at each of
// the host's idle calls: hosts call the window from that thread only.
void serveMessages()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    // Bounded, so that a flood of messages cannot hold the host's thread.
    for (int i = 0; i < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// The plug-in's window inside the host's: the editor in a component of our own that the host's
// window holds, so that the size the host gives it and the size the editor asks for meet here.
class OrvanLv2Ui final : private juce::Component,
                         private juce::ComponentListener,
                         private juce::AudioProcessorParameter::Listener
{
public:
    OrvanLv2Ui (OrvanLv2Instance& pluginIn, LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn,
                void* parent, const LV2UI_Resize* resizeIn, const LV2UI_Touch* touchIn, float scale,
                LV2UI_Widget* widget)
        : plugin (pluginIn), write (writeIn), controller (controllerIn), resizeFeature (resizeIn),
          touchFeature (touchIn), scaleFactor (scale)
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        editor.reset (plugin.getProcessor().createEditorIfNeeded());
        if (editor == nullptr)
            return;

        editor->setScaleFactor (scaleFactor);
        const auto bounds = sizeToHoldEditor();
        setSize (bounds.getWidth(), bounds.getHeight());
        addAndMakeVisible (*editor);
        setOpaque (true);
        setVisible (false);
        addToDesktop (juce::ComponentPeer::windowIsResizable, parent);
        editor->addComponentListener (this);
        setVisible (true);
        *widget = getWindowHandle();

        for (std::uint32_t i = 0; i < OrvanLv2::numParameterPorts; ++i)
            plugin.getParameter (i).addListener (this);

        tellHostTheSizeLimits();
        tellHostTheSize();
    }

    ~OrvanLv2Ui() override
    {
        for (std::uint32_t i = 0; i < OrvanLv2::numParameterPorts; ++i)
            plugin.getParameter (i).removeListener (this);

        if (editor != nullptr)
        {
            editor->removeComponentListener (this);
            plugin.getProcessor().editorBeingDeleted (editor.get());
            removeChildComponent (editor.get());
            editor.reset();
        }
        removeFromDesktop();
    }

    bool isValid() const noexcept { return editor != nullptr; }

    // A port's new value from the host: the parameter follows it, and the host is not told
    // again what it has just said.
    void portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
    {
        if (port >= OrvanLv2::numParameterPorts || format != 0 || size != sizeof (float) || buffer == nullptr)
            return;
        float value = 0.0f;
        std::memcpy (&value, buffer, sizeof value);
        if (! std::isfinite (value))
            return;

        auto& parameter = plugin.getParameter (port);
        const float normalised = parameter.convertTo0to1 (value);
        if (normalised == parameter.getValue())
            return;
        const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
        parameter.setValueNotifyingHost (normalised);
    }

    int hostResized (int width, int height)
    {
        const juce::ScopedValueSetter<bool> fromHost (hostRequestedResize, true);
        setSize (width, height);
        return 0;
    }

    int idle()
    {
        serveMessages();
        // What the messages just served asked to redraw (the editor's frame timer, an expose) is
        // drawn now: left to the framework's repaint timer, whose message only the next idle call
        // serves, it would wait a whole host period and the view would skip frames.
        if (auto* peer = getPeer())
            peer->performAnyPendingRepaintsNow();
        return 0;
    }

private:
    void parameterValueChanged (int parameterIndex, float newValue) override
    {
        // Changes the audio thread makes come from the host's own ports: only those made here
        // (a control turned, a state restored) go to the host.
        if (applyingHostValue || ! juce::MessageManager::existsAndIsCurrentThread())
            return;
        if (parameterIndex < 0 || parameterIndex >= static_cast<int> (OrvanLv2::numParameterPorts))
            return;
        const auto port = static_cast<std::uint32_t> (parameterIndex);
        const float plain = plugin.getParameter (port).convertFrom0to1 (newValue);
        write (controller, port, sizeof plain, 0, &plain);
    }

    void parameterGestureChanged (int parameterIndex, bool starting) override
    {
        if (touchFeature == nullptr || touchFeature->touch == nullptr || ! juce::MessageManager::existsAndIsCurrentThread())
            return;
        if (parameterIndex >= 0 && parameterIndex < static_cast<int> (OrvanLv2::numParameterPorts))
            touchFeature->touch (touchFeature->handle, static_cast<std::uint32_t> (parameterIndex), starting);
    }

    void resized() override
    {
        const juce::ScopedValueSetter<bool> fromHost (hostRequestedResize, true);
        if (editor != nullptr)
        {
            const auto area = editor->getLocalArea (this, getLocalBounds());
            editor->setBoundsConstrained ({ area.getWidth(), area.getHeight() });
        }
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized && ! hostRequestedResize)
            tellHostTheSize();
    }

    juce::Rectangle<int> sizeToHoldEditor() const
    {
        return editor != nullptr ? getLocalArea (editor.get(), editor->getLocalBounds()) : juce::Rectangle<int>();
    }

    // The editor's smallest and largest sizes, which the window gives as its X size hints:
    // hosts that hold an X11 window in their toolkit's (Ardour, Audacity, jalv) bound the size
    // of their window by them, as a VST3 host asks the plug-in for them.
    void tellHostTheSizeLimits()
    {
        const auto* editorLimits = editor->getConstrainer();
        auto* peer = getPeer();
        if (editorLimits == nullptr || peer == nullptr)
            return;
        const auto scaled = [this] (int size) { return juce::jmax (1, juce::roundToInt (static_cast<float> (size) * scaleFactor)); };
        sizeLimits.setSizeLimits (scaled (editorLimits->getMinimumWidth()), scaled (editorLimits->getMinimumHeight()),
                                  scaled (editorLimits->getMaximumWidth()), scaled (editorLimits->getMaximumHeight()));
        peer->setConstrainer (&sizeLimits);
    }

    void tellHostTheSize()
    {
        const auto bounds = sizeToHoldEditor();
        if (resizeFeature != nullptr && resizeFeature->ui_resize != nullptr)
            resizeFeature->ui_resize (resizeFeature->handle, bounds.getWidth(), bounds.getHeight());
        setSize (bounds.getWidth(), bounds.getHeight());
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    OrvanLv2Instance& plugin;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Resize* const resizeFeature;
    const LV2UI_Touch* const touchFeature;
    const float scaleFactor;
    juce::ComponentBoundsConstrainer sizeLimits;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool applyingHostValue = false;
    bool hostRequestedResize = false;
};

OrvanLv2Ui* ui (LV2UI_Handle handle) noexcept { return static_cast<OrvanLv2Ui*> (handle); }

float findScaleFactor (const LV2_Feature* const* features)
{
    const auto* map = featureData<const LV2_URID_Map*> (features, LV2_URID__map);
    const auto* options = featureData<const LV2_Options_Option*> (features, LV2_OPTIONS__options);
    if (map == nullptr || options == nullptr)
        return 1.0f;
    const auto key = map->map (map->handle, LV2_UI__scaleFactor);
    const auto floatType = map->map (map->handle, LV2_ATOM__Float);
    for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
        if (option->key == key && option->type == floatType && option->size == sizeof (float) && option->value != nullptr)
        {
            float scale = 1.0f;
            std::memcpy (&scale, option->value, sizeof scale);
            if (std::isfinite (scale) && scale >= 0.5f && scale <= 4.0f)
                return scale;
        }
    return 1.0f;
}

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char*,
                          LV2UI_Write_Function write, LV2UI_Controller controller,
                          LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    if (pluginUri == nullptr || (std::strcmp (pluginUri, OrvanLv2::stereoUri) != 0 && std::strcmp (pluginUri, OrvanLv2::monoUri) != 0))
        return nullptr;
    auto* plugin = featureData<OrvanLv2Instance*> (features, LV2_INSTANCE_ACCESS_URI);
    auto* parent = featureData<void*> (features, LV2_UI__parent);
    if (plugin == nullptr || parent == nullptr || write == nullptr || widget == nullptr)
        return nullptr;

    auto window = std::make_unique<OrvanLv2Ui> (*plugin, write, controller, parent,
                                                featureData<const LV2UI_Resize*> (features, LV2_UI__resize),
                                                featureData<const LV2UI_Touch*> (features, LV2_UI__touch),
                                                findScaleFactor (features), widget);
    return window->isValid() ? window.release() : nullptr;
}

const void* extensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle h) { return ui (h)->idle(); } };
    static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle h, int width, int height)
                                       { return ui (h)->hostResized (width, height); } };
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idle;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resize;
    return nullptr;
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
{
    static const LV2UI_Descriptor descriptor {
        OrvanLv2::uiUri,
        instantiate,
        [] (LV2UI_Handle h) { delete ui (h); },
        [] (LV2UI_Handle h, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
        { ui (h)->portEvent (port, size, format, buffer); },
        extensionData
    };
    return index == 0 ? &descriptor : nullptr;
}
