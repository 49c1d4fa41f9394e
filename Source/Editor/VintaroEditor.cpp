/*
 * Turns the ProductLayout element table into live controls. One pass over the table creates them,
 * and the create methods tie toggles, knobs and drop-downs to the parameter whose ID stands at the
 * element's index in the processor. Meters are registered by key, and createValueLabel looks up
 * its meter there, so a label's meter has to come earlier in the table than the label. Once the
 * pass is done, the meter-scale parameter drives meterScaleChanged, which keeps the scale picture
 * and the two RMS meters on the same column.
 */
#include "VintaroEditor.h"

#include "EditorImages.h"
#include "Meters.h"
#include "ParameterTable.h"
#include "Parts/EmbeddedFont.h"
#include "Parts/LevelLabel.h"
#include "ProductLayout.h"
#include "VintaroProcessor.h"

namespace SLV
{
VintaroEditor::VintaroEditor (VintaroProcessor& processorToEdit)
    : BaseEditor (processorToEdit)
{
    setWantsKeyboardFocus (true);

    // The fonts come before the element loop because createKnob hands out the addresses of
    // captionFont and textBoxFont, and createValueLabel gives valueLabelFont to its label and
    // formatter.
    typeface = createEmbeddedTypeface();
    valueLabelFont = makeEmbeddedFont (typeface, 11.0f);
    captionFont = makeEmbeddedFont (typeface, 12.0f);
    textBoxFont = makeEmbeddedFont (typeface, 13.0f);

    aboutButton.setBounds (33, 583, 145, 40);

    for (auto& element : ProductLayout::elements())
    {
        using Kind = ProductLayout::Kind;

        switch (element.kind)
        {
            case Kind::toggle:
                createToggle (element.x, element.y, element.image, element.parameterIndex);
                break;

            case Kind::knob:
                createKnob (element.image, element.x, element.y, element.caption, element.parameterIndex);
                break;

            case Kind::dropDown:
                createDropDown (element.x, element.y, element.width, element.height, element.parameterIndex);
                break;

            case Kind::verticalMeter:
            {
                auto* meter = new VerticalMeter (element.image, element.backgroundImage, element.getBounds());

                if (element.fillFromTop)
                    meter->setFillFromTop (true);

                // Kept because meterScaleChanged has to reach these two meters later; without a
                // matching element the pointers stay null, which is checked there.
                if (element.meterKey == outputRmsLeft) rmsLeftMeter = meter;
                if (element.meterKey == outputRmsRight) rmsRightMeter = meter;

                addMeter (meter, element.meterKey);
                break;
            }

            case Kind::horizontalMeter:
            {
                auto* meter = new HorizontalMeter (element.image, element.backgroundImage, element.getBounds());

                if (element.indicatorFrames != 1)
                    meter->setNumFrames (element.indicatorFrames);

                addMeter (meter, element.meterKey);
                break;
            }

            case Kind::meterScale:
                meterScale = std::make_unique<juce::ImageComponent>();
                meterScale->setBounds (element.getBounds());
                // fillDestination scales the picture until it covers the whole component, and
                // xLeft lines up the left edges, so any excess width is cut off on the right. This
                // is the same view that meterScaleChanged picks for value 0.
                meterScale->setImage (productImage (element.image),
                                      juce::RectanglePlacement::fillDestination | juce::RectanglePlacement::xLeft);
                addAndMakeVisible (*meterScale);
                break;

            case Kind::valueLabel:
                if (auto* slot = labelForKey (element.meterKey))
                    *slot = createValueLabel (element.x, element.meterKey);
                break;
        }
    }

    about.versionLabel.setTopLeftPosition (editorWidth - 210, 35);

    // The settings reach every knob, so they are applied once all knobs exist.
    menu.loadSettings();

    if (auto* scale = baseProcessor.valueTreeState.getParameter (baseProcessor.parameterIDs[Parameters::meterScale]))
    {
        // The initial update runs meterScaleChanged with the parameter's current value, so the
        // picture and the RMS meters must exist by now. Without it, a stored value of 2 would show
        // the left column until the next change.
        auto* attachment = parameterAttachments.add (new juce::ParameterAttachment (
            *scale, [this] (float value) { meterScaleChanged (value); }, nullptr));
        attachment->sendInitialUpdate();
    }
}

// The labels are members of this class and the meters are held by the base class, which is
// destroyed later; a label pointer left in a meter would dangle in between.
VintaroEditor::~VintaroEditor()
{
    // The meters point at the labels: detach them before the labels go.
    for (juce::HashMap<int, Meter*>::Iterator entry (meters); entry.next();)
        entry.getValue()->setValueLabel (nullptr);

    meterScale.reset();
    peakLeftValueLabel.reset();
    rmsLeftValueLabel.reset();
    rmsRightValueLabel.reset();
    peakRightValueLabel.reset();
}

// Gives the address of the owning pointer, not of the label, so that the constructor can fill a
// slot that is still empty. Any key without a label gives null, and the element is then skipped.
std::unique_ptr<juce::Label>* VintaroEditor::labelForKey (int meterKey)
{
    switch (meterKey)
    {
        case outputPeakLeft:  return &peakLeftValueLabel;
        case outputPeakRight: return &peakRightValueLabel;
        case outputRmsLeft:   return &rmsLeftValueLabel;
        case outputRmsRight:  return &rmsRightValueLabel;
        default: return nullptr;
    }
}

void VintaroEditor::createToggle (int x, int y, const char* imageName, int parameterIndex)
{
    auto* toggle = new Toggle();
    toggle->setImage (productImage (imageName));
    toggle->setBounds (x, y, 12, 12);
    toggle->invertFrames = true;
    addAndMakeVisible (toggle);
    toggles.add (toggle);

    const auto& id = baseProcessor.parameterIDs[(size_t) parameterIndex];
    toggle->setComponentID (id);
    // The attachment sets the toggle to the parameter's current value and keeps a reference to it,
    // so it must be deleted before the toggle.
    toggleAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (baseProcessor.valueTreeState, id, *toggle));
}

void VintaroEditor::createKnob (const char* filmStripName, int x, int y, const juce::String& caption, int parameterIndex)
{
    auto* knob = new Knob();
    knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob->setFilmStrip (productImage (filmStripName), 101);
    knob->imageWidth = 72;
    knob->imageHeight = 72;
    // These first bounds make getWidth() return 72 when the text box is sized; on a new component
    // it would be 0. The final bounds keep that width and add 19 pixels of height, 15 of them for
    // the text box.
    knob->setBounds (x, y, 72, 72);
    knob->setCaption (caption, &captionFont, juce::Colour (0xff8a8a8a));
    knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, knob->getWidth(), 15);
    knob->setBounds (x, y, 72, 91);
    knob->setOwnedLookAndFeel (std::make_unique<KnobLookAndFeel> (&textBoxFont));
    addAndMakeVisible (knob);
    knobs.add (knob);

    const auto& id = baseProcessor.parameterIDs[(size_t) parameterIndex];
    knob->setComponentID (id);
    knobAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (baseProcessor.valueTreeState, id, *knob));
}

void VintaroEditor::createDropDown (int x, int y, int width, int height, int parameterIndex)
{
    auto* dropDown = new DropDown();
    dropDown->setColour (juce::ComboBox::textColourId, juce::Colour (0xff000000));
    dropDown->setBounds (x, y, width, height);

    const auto& id = baseProcessor.parameterIDs[(size_t) parameterIndex];

    if (auto* parameter = baseProcessor.valueTreeState.getParameter (id))
    {
        const auto texts = parameter->getAllValueStrings();

        // Item IDs start at 1 because a ComboBox reserves 0 for "nothing selected": choice 0 gets
        // ID 1, choice 2 gets ID 3.
        for (int i = 0; i < texts.size(); ++i)
            dropDown->addItem (texts[i], i + 1);
    }

    addAndMakeVisible (dropDown);
    dropDowns.add (dropDown);
    dropDown->setComponentID (id);
    // Comes after the items because the attachment selects by position among them: with three
    // items, a normalised value of 0.5 gives 0.5 * 2 = index 1. An empty list would leave nothing
    // selected.
    dropDownAttachments.add (new juce::AudioProcessorValueTreeState::ComboBoxAttachment (baseProcessor.valueTreeState, id, *dropDown));
}

std::unique_ptr<juce::Label> VintaroEditor::createValueLabel (int x, int meterKey)
{
    std::unique_ptr<juce::Label> label = std::make_unique<LevelLabel>();
    label->setText ("--", juce::dontSendNotification);
    label->setFont (valueLabelFont);
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, juce::Colour (0xff000000));
    // The 25-pixel label keeps a one-pixel border so that "-47.5" fits unsqueezed.
    label->setBorderSize (juce::BorderSize<int> (0, 1, 0, 1));
    // The width of 25 less one border pixel on each side leaves 23, the value of
    // valueLabelTextWidth; change them together.
    label->setBounds (x, 535, 25, 15);
    addAndMakeVisible (*label);

    if (auto* meter = meters[meterKey])
    {
        // The font is captured by value, so the formatter does not depend on the editor's member.
        // If no meter is registered under the key, the label keeps its "--".
        meter->valueFormatter = [font = valueLabelFont] (double value)
        {
            return ProductLayout::formatOutputLevel (value, font, valueLabelTextWidth);
        };
        meter->setValueLabel (label.get());
    }

    return label;
}

// Maps the parameter value to a column: 0 is left, 1 is middle, and anything else, normally 2,
// falls through to the right column set at the start.
void VintaroEditor::meterScaleChanged (float value)
{
    int column = 2;
    auto placement = juce::RectanglePlacement::fillDestination | juce::RectanglePlacement::xRight;

    if (juce::approximatelyEqual (value, 0.0f))
    {
        column = 0;
        placement = juce::RectanglePlacement::fillDestination | juce::RectanglePlacement::xLeft;
    }
    else if (juce::approximatelyEqual (value, 1.0f))
    {
        column = 1;
        placement = juce::RectanglePlacement::fillDestination | juce::RectanglePlacement::xMid;
    }

    if (meterScale != nullptr && meterScale->getImagePlacement().getFlags() != placement)
    {
        meterScale->setImagePlacement (placement);
        meterScale->repaint();
    }

    // Stands outside the placement check: on opening with value 0 the picture is already placed
    // correctly, yet the meters still need their column.
    for (auto* meter : { rmsLeftMeter, rmsRightMeter })
        if (meter != nullptr)
            meter->setFillColumn (column);
}
} // namespace SLV
