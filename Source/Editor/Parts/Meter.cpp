/*
 * Draws level meters from product pictures for a display value of 0 to 1. The free functions turn
 * a value into pixel rectangles, a position or a frame number, and the components' paint methods
 * pass the results to the graphics context. New values enter through setValue, which stores the
 * limited number and asks for a repaint; paint later reads that stored number. Pictures are loaded
 * once in the constructors, and a missing one leaves its part undrawn.
 */
#include "Meter.h"

#include "ResourceTables.h"

#include <cmath>

namespace SLV
{
namespace
{
    // An unknown name gives an invalid image instead of an error, so callers test isValid before
    // they use its size or draw it. The image cache lets meters with the same picture share one
    // decoded copy.
    juce::Image productImage (const juce::String& name)
    {
        int size = 0;
        auto* data = ProductResources::findResource (name.toRawUTF8(), size);
        return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
    }

    // trunc (a x b) for a value already limited to 0..1, so the product is finite and in range.
    int truncatedProduct (int a, double limited) noexcept { return (int) ((double) a * limited); }
} // namespace

double limitMeterValue (double value) noexcept
{
    // The NaN test has to come first: comparisons with NaN are false, so jlimit would hand it
    // through unchanged.
    return std::isnan (value) ? 0.0 : juce::jlimit (0.0, 1.0, value);
}

BarFill barMeterFill (int width, int height, int backgroundWidth, int backgroundHeight,
                      double value, bool fromTop, int fillColumn) noexcept
{
    // Both heights are scaled from the same limited value, so the picture and the meter may differ
    // in size. With a meter height of 500, a picture height of 1000 and value 0.25, h is 125 and
    // hs is 250.
    const auto limited = limitMeterValue (value);
    const auto h = truncatedProduct (height, limited);
    const auto hs = truncatedProduct (backgroundHeight, limited);
    const auto sourceX = fillColumn * backgroundWidth;

    if (fromTop)
        return { { sourceX, 0, backgroundWidth, hs }, { 0, 0, width, h } };

    // Growing from the bottom, both rectangles end at the lower edge: in the example above the
    // source starts at 750 and the destination at 375.
    return { { sourceX, backgroundHeight - hs, backgroundWidth, hs }, { 0, height - h, width, h } };
}

int indicatorPosition (int width, double value) noexcept
{
    // For a width of 110, value 0 gives -1, 0.5 gives 54 and 1 gives 109.
    return (int) ((double) width * limitMeterValue (value) - 1.0);
}

int correlationFrame (double value) noexcept
{
    const auto limited = limitMeterValue (value);
    // The limits belong to the higher band: exactly 0.1 gives frame 1 and exactly 0.5 gives frame
    // 0.
    return limited < 0.1 ? 2 : limited < 0.5 ? 1 : 0;
}

//==============================================================================
Meter::~Meter() = default;

void Meter::setValue (double newValue)
{
    // Limit before comparing: a value outside 0..1 would otherwise never equal the shown one
    // and repaint on every tick, and one that is not a number would reach the drawing.
    const auto limited = limitMeterValue (newValue);

    if (juce::approximatelyEqual (value, limited))
        return;

    // Stored before the label is updated, so the formatter receives the limited value and not the
    // caller's raw one.
    value = limited;

    if (valueLabel != nullptr)
        valueLabel->setText (valueFormatter ? valueFormatter (value) : juce::String (value, 0),
                             juce::dontSendNotification);

    repaint();
}

//==============================================================================
VerticalMeter::VerticalMeter (const juce::String& fillImageName, const juce::String& backgroundImageName,
                              juce::Rectangle<int> bounds)
{
    setBounds (bounds);
    setValue (0.0);
    backgroundImage = productImage (backgroundImageName);
    fillImage = productImage (fillImageName);
    // The unlit picture's size also serves as the size of one fill column. Without a background
    // both are 0, the source rectangle is empty and no bar is drawn, even if the fill picture was
    // found.
    backgroundWidth = backgroundImage.isValid() ? backgroundImage.getWidth() : 0;
    backgroundHeight = backgroundImage.isValid() ? backgroundImage.getHeight() : 0;
}

VerticalMeter::~VerticalMeter() = default;

void VerticalMeter::setFillFromTop (bool fromTop)
{
    fillFromTop = fromTop;
    repaint();
}

void VerticalMeter::setFillColumn (int column)
{
    fillColumn = column;
    repaint();
}

void VerticalMeter::paint (juce::Graphics& g)
{
    // The unlit picture goes first, since the lit part is painted over it.
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, 0, 0, getWidth(), getHeight(), 0, 0, backgroundWidth, backgroundHeight, false);

    const auto fill = barMeterFill (getWidth(), getHeight(), backgroundWidth, backgroundHeight, value,
                                    fillFromTop, fillColumn);

    // Near the bottom of the range the truncated height is 0, for example 500 x 0.001, and the bar
    // is skipped.
    if (fillImage.isValid() && ! fill.source.isEmpty() && ! fill.destination.isEmpty())
        g.drawImage (fillImage, fill.destination.getX(), fill.destination.getY(), fill.destination.getWidth(),
                     fill.destination.getHeight(), fill.source.getX(), fill.source.getY(), fill.source.getWidth(),
                     fill.source.getHeight(), false);
}

//==============================================================================
HorizontalMeter::HorizontalMeter (const juce::String& indicatorImageName, const juce::String& backgroundImageName,
                                  juce::Rectangle<int> bounds)
{
    setBounds (bounds);
    setValue (0.0);
    indicatorImage = productImage (indicatorImageName);
    // One frame is assumed until setNumFrames is called, so the frame is the whole picture.
    frameWidth = indicatorImage.isValid() ? (float) indicatorImage.getWidth() : 0.0f;
    frameHeight = indicatorImage.isValid() ? (float) indicatorImage.getHeight() : 0.0f;
    backgroundImage = productImage (backgroundImageName);
}

HorizontalMeter::~HorizontalMeter() = default;

void HorizontalMeter::setValue (double newValue)
{
    // The frame is chosen before the base class can return early for an unchanged value. After a
    // switch to three frames with the value still 0, setValue (0) must still select frame 2.
    if (numFrames == 3)
    {
        frame = correlationFrame (newValue);
        repaint();
    }

    Meter::setValue (newValue);
}

void HorizontalMeter::setNumFrames (int n)
{
    // At least one frame keeps the division below valid. The current frame is then limited to the
    // new count, so frame 2 becomes 0 when n is 1; it is not chosen anew from the value until the
    // next setValue.
    numFrames = juce::jmax (1, n);
    frameWidth = indicatorImage.isValid() ? (float) indicatorImage.getWidth() / (float) numFrames : 0.0f;
    frame = juce::jlimit (0, numFrames - 1, frame);
    repaint();
}

void HorizontalMeter::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, 0, 0, getWidth(), getHeight(), 0, 0, backgroundImage.getWidth(),
                     backgroundImage.getHeight(), false);

    // frameWidth keeps its fraction so that frame offsets do not drift. A 32 pixel picture with
    // three frames has 10.67 per frame: frame 2 starts at 21, 10 pixels are read, and they are
    // drawn 5 wide, at half size.
    const auto sourceWidth = (int) frameWidth;
    const auto sourceHeight = (int) frameHeight;

    if (indicatorImage.isValid() && sourceWidth > 0 && sourceHeight > 0)
        g.drawImage (indicatorImage, indicatorPosition (getWidth(), value), 0, (int) (frameWidth * 0.5f),
                     (int) (frameHeight * 0.5f), (int) ((float) frame * frameWidth), 0, sourceWidth, sourceHeight,
                     false);
}
} // namespace SLV
