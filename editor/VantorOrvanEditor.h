#pragma once

#include "OrvanView.h"
#include "VantorMeters.h"

#include <OrvanProcessor.h>
#include <VantorButtons.h>
#include <VantorLookAndFeel.h>
#include <VantorTooltips.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// One knob with its caption above it, bound to one parameter.
struct KnobGroup
{
    juce::Slider slider;
    juce::Label caption;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

// The controls of one section: three knobs and the ON, WIDE and LISTEN switches.
struct SectionControls
{
    KnobGroup frequencyKnob, thresholdKnob, amountKnob;
    VantorPillButton onButton { "ON" }, wideButton { "WIDE" }, listenButton { "LISTEN" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> onAttachment, wideAttachment, listenAttachment;
    juce::Rectangle<int> bounds;   // the section's panel
};

// The plug-in window: a header with the product art, the arc meter and the bypass light; under it
// the history view, the two sections and the output column; a footer with the maker's line, the
// web address and the hover tips' language switch. Every control is bound to its parameter, so
// the window keeps no values of its own; a 33 ms timer brings the processor's published levels
// and history to the view and the meters.
class VantorOrvanEditor final : public juce::AudioProcessorEditor,
                                private juce::Timer
{
public:
    explicit VantorOrvanEditor (VantorOrvanProcessor&);
    ~VantorOrvanEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int defaultWidth = 1000, defaultHeight = 580;
    static constexpr int minWidth = 860, minHeight = 520, maxWidth = 1700, maxHeight = 1000;
    static constexpr int timerPeriodMs = 33;
    static constexpr int hiddenTimerPeriodMs = 100;   // while the host keeps the window hidden

    // The product's accent colours, which the window's look-and-feel installs.
    static const AccentColours orvanAccents;

    // The section titles in English and Spanish.
    static juce::String sibilanceTitleFor (int lang);
    static juce::String popsTitleFor (int lang);

    // What the layout computed, for painting and for anyone who inspects the window.
    juce::Rectangle<int> getHeaderBounds() const noexcept { return headerBounds; }
    juce::Rectangle<int> getHeaderContentBounds() const noexcept { return headerContentBounds; }
    juce::Rectangle<int> getViewAreaBounds() const noexcept { return viewAreaBounds; }
    juce::Rectangle<int> getOutputColumnBounds() const noexcept { return outputColumnBounds; }
    SectionControls& getSection (int section) noexcept { return section == 1 ? popsControls : sibilanceControls; }
    OrvanView& getHistoryView() noexcept { return historyView; }
    VantorLadderMeter& getLadderMeter() noexcept { return ladderMeter; }
    VantorVuArc& getVuMeter() noexcept { return vuMeter; }
    juce::Label& getTitle (int section) noexcept { return section == 1 ? popsTitle : sibilanceTitle; }
    VantorTooltips& getTooltips() noexcept { return tooltips; }

    // One refresh, as each tick of the timer runs it: titles, section states, history, meters and
    // bypass light. Returns whether it asked for painting, which it does only while the window is
    // on screen (after being off screen, for the whole window).
    bool refresh();

    // Whether the window is on screen: shown, in a native window the host has not hidden.
    bool isOnScreen() const;

    // How often the window ticks now: every timerPeriodMs, or hiddenTimerPeriodMs while the host
    // keeps it hidden.
    int getTickPeriodMs() const { return getTimerInterval(); }

    // The two texts of the footer strip.
    static const char* const makerLine;
    static const char* const webAddress;
    static constexpr int footerInset = 34;           // clear of the corner screws
    static constexpr float footerFontHeight = 15.0f;

private:
    void timerCallback() override;

    void setupSection (SectionControls&, const juce::String& onId, const juce::String& frequencyId,
                       const juce::String& thresholdId, const juce::String& amountId, const juce::String& wideId,
                       const juce::String& listenId, const juce::String& frequencyCaption, const juce::String& frequencySuffix);
    void setupKnob (KnobGroup&, const juce::String& parameterId, const juce::String& caption, const juce::String& suffix);
    void layoutSection (SectionControls&);
    static void layoutKnob (KnobGroup&, juce::Rectangle<int> cell);
    void registerTips();
    void nameForAssistiveTechnology();
    juce::Rectangle<int> footerBounds() const;
    void paintFooter (juce::Graphics&, juce::Rectangle<int> footer);

    VantorOrvanProcessor& processorRef;
    VantorLookAndFeel editorLookAndFeel;
    juce::Image wordmarkImage, mascotImage;
    juce::Rectangle<int> headerBounds, viewAreaBounds, outputColumnBounds, headerContentBounds;

    OrvanView historyView;
    SectionControls sibilanceControls, popsControls;
    juce::Label outputLabel;
    juce::Label sibilanceTitle, popsTitle;
    juce::Slider outputSlider;
    juce::ToggleButton bypassButton;
    VantorLadderMeter ladderMeter;
    VantorVuArc vuMeter;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> outputAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;

    VantorTooltips tooltips;   // last, so that it goes before everything it registered
    bool wasOnScreen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorOrvanEditor)
};
