#pragma once

#include <JuceHeader.h>
#include <functional>

namespace SLV
{
/** A display value made safe to draw: limited to 0..1, and 0 for a value that is not a number. */
double limitMeterValue (double value) noexcept;

/** Source and destination rectangles of a bar meter's lit part. */
struct BarFill
{
    juce::Rectangle<int> source;        ///< in the fill picture
    juce::Rectangle<int> destination;   ///< in the meter
};

/** The lit part of a bar meter of width x height over a background picture of
    backgroundWidth x backgroundHeight, for a value (limited to 0..1 first), growing from the
    bottom or the top, taken from column fillColumn of the fill picture. */
BarFill barMeterFill (int width, int height, int backgroundWidth, int backgroundHeight,
                      double value, bool fromTop, int fillColumn) noexcept;

/** Left edge of an indicator in a meter of the given width: trunc (width x value - 1), value limited first. */
int indicatorPosition (int width, double value) noexcept;

/** Correlation indicator frame for a display value: below 0.1 gives 2, below 0.5 gives 1, else 0
    (a value that is not a number counts as 0). */
int correlationFrame (double value) noexcept;

/** A meter component showing a display value 0..1, optionally mirrored in a text label.
    Message thread only (the editor's meter timer calls setValue). */
class Meter : public juce::Component
{
public:
    Meter() = default;
    ~Meter() override;

    /** Each meter kind draws itself. */
    void paint (juce::Graphics&) override = 0;

    /** Shows a new value: limited to 0..1 (not-a-number as 0); when it differs from the shown
        value the label (if any) is updated and the meter repainted, otherwise nothing happens. */
    virtual void setValue (double newValue);

    /** Sets the label that shows the value (not owned; null for none). Its text is left alone
        until the value next changes. */
    void setValueLabel (juce::Label* label) noexcept { valueLabel = label; }

    /** The shown value, 0..1. */
    double getValue() const noexcept { return value; }

    std::function<juce::String (double)> valueFormatter;   ///< label text from the value; empty: plain number
    juce::Label* valueLabel = nullptr;                      ///< not owned, may be null

protected:
    double value = 0.0;                                     ///< the shown value, 0..1

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Meter)
};

/** A bar meter: the lit picture revealed over the unlit one, from the bottom (levels) or from
    the top (gain reductions), one column of a fill picture of several columns. */
class VerticalMeter : public Meter
{
public:
    /** Images are the image cache's pictures of the named product resources. */
    VerticalMeter (const juce::String& fillImageName, const juce::String& backgroundImageName,
                   juce::Rectangle<int> bounds);
    ~VerticalMeter() override;

    void paint (juce::Graphics&) override;

    /** Fill from the top (true) or the bottom (false); repaints. */
    void setFillFromTop (bool fromTop);
    /** Column of the fill picture to draw (K-20, K-14, K-12 for the RMS meters); repaints. */
    void setFillColumn (int column);

    juce::Image fillImage;          ///< lit meter, one or more columns side by side
    juce::Image backgroundImage;    ///< unlit meter
    int backgroundWidth = 0;        ///< background picture width (0 when missing)
    int backgroundHeight = 0;       ///< background picture height
    bool fillFromTop = false;       ///< false: grows from the bottom
    int fillColumn = 0;             ///< column of fillImage drawn

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerticalMeter)
};

/** An indicator meter: a small picture (one of numFrames side by side) moved along a scale. */
class HorizontalMeter : public Meter
{
public:
    /** Images are the image cache's pictures of the named product resources. */
    HorizontalMeter (const juce::String& indicatorImageName, const juce::String& backgroundImageName,
                     juce::Rectangle<int> bounds);
    ~HorizontalMeter() override;

    void paint (juce::Graphics&) override;
    /** With three frames (correlation) also picks the frame from the value and repaints. */
    void setValue (double newValue) override;

    /** Splits the indicator picture into n frames side by side; repaints. */
    void setNumFrames (int n);

    juce::Image indicatorImage;     ///< numFrames frames side by side
    juce::Image backgroundImage;    ///< the scale behind the indicator
    float frameWidth = 0.0f;        ///< indicator width / numFrames
    float frameHeight = 0.0f;       ///< indicator height
    int frame = 0;                  ///< frame drawn
    int numFrames = 1;              ///< frames in the indicator picture

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorizontalMeter)
};
} // namespace SLV
