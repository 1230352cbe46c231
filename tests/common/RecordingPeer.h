#pragma once

// A desktop window without a display: a component put on the "desktop" through RecordingWindow
// gets a peer that shows it at once and keeps every area that asks to be painted again, and
// paintPending paints those areas into an image of the window the way the framework's Linux
// window does (each area cleared, then the window painted with its children, clipped to them).
// So a test or a benchmark sees the regions a window would hand to the X server, and the picture
// the screen would hold, with no X server at all.

#include <juce_gui_basics/juce_gui_basics.h>

namespace testpeer
{
class RecordingPeer final : public juce::ComponentPeer
{
public:
    explicit RecordingPeer (juce::Component& c) : juce::ComponentPeer (c, 0) {}

    juce::RectangleList<int> pending;

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& r, bool) override { bounds = r; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    bool isShowing() const override { return true; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>& area) override { pending.add (area.getIntersection (bounds.withZeroOrigin())); }
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::Rectangle<int> bounds;
};

// Holds `content` at its own size as the one child of a window whose peer records.
class RecordingWindow final : public juce::Component
{
public:
    explicit RecordingWindow (juce::Component& contentToShow) : content (contentToShow)
    {
        addAndMakeVisible (content);
        setVisible (true);
        addToDesktop (0);
        setBounds (content.getBounds().withZeroOrigin());
        peer().setBounds (getLocalBounds(), false);
        resized();
        peer().pending.clear();
        paintAll();
    }

    ~RecordingWindow() override
    {
        removeFromDesktop();
        removeChildComponent (&content);
    }

    RecordingPeer& peer() { return *static_cast<RecordingPeer*> (getPeer()); }

    // The whole window painted again, as after an exposure.
    void paintAll()
    {
        peer().pending.add (getLocalBounds());
        paintPending();
    }

    // Paints what waits to be painted into `screen` and returns those areas; nothing waits after.
    juce::RectangleList<int> paintPending()
    {
        auto areas = peer().pending;
        peer().pending.clear();
        if (areas.isEmpty())
            return areas;

        {
            const juce::Image::BitmapData data (screen, juce::Image::BitmapData::writeOnly);
            for (const auto& r : areas)
                for (int y = r.getY(); y < r.getBottom(); ++y)
                    juce::zeromem (data.getPixelPointer (r.getX(), y), static_cast<size_t> (r.getWidth() * data.pixelStride));
        }
        juce::LowLevelGraphicsSoftwareRenderer context (screen, {}, areas);
        juce::Graphics g (context);
        paintEntireComponent (g, true);
        return areas;
    }

    // A new size starts from an empty screen; the framework asks for the whole window then.
    void resized() override
    {
        screen = juce::Image (juce::Image::ARGB, std::max (getWidth(), 1), std::max (getHeight(), 1), true,
                              juce::SoftwareImageType());
    }

    // The window follows its content's size, as a plug-in's window follows its editor.
    void childBoundsChanged (juce::Component*) override
    {
        setSize (content.getWidth(), content.getHeight());
        peer().setBounds (getLocalBounds(), false);
    }

    juce::Image screen;   // what the screen shows

protected:
    juce::ComponentPeer* createNewPeer (int, void*) override { return new RecordingPeer (*this); }

private:
    juce::Component& content;
};
} // namespace testpeer
