/*
 * Finds the GUI size a display has room for by working out the window's outer size and stepping
 * down from the chosen size.
 */
#include "GuiSizeFit.h"

#include "Menu.h"
#include "SettingsFile.h"

namespace SLV
{
bool ScreenFit::fits (double guiScale) const noexcept
{
    if (userArea.isEmpty())
        return true;

    const auto width = editorWidth * unitsPerPixel * guiScale + scaledFrame.getLeftAndRight() * guiScale
                     + fixedFrame.getLeftAndRight();
    // Without frames, 699 pixels at scale 1.5 need 1048.5 units, too tall for an area of 1040.
    const auto height = editorHeight * unitsPerPixel * guiScale + scaledFrame.getTopAndBottom() * guiScale
                      + fixedFrame.getTopAndBottom();

    return width <= userArea.getWidth() && height <= userArea.getHeight();
}

int fittingGuiSize (int chosenSize, const ScreenFit& screen)
{
    // A value that names no size stands for 100 %, as everywhere else.
    const auto chosen = SettingsFile::storedGuiSize (chosenSize).isEmpty() ? (int) Menu::guiSizeM : chosenSize;

    // The smallest size is never tested; it is returned even where it does not fit.
    for (auto size = chosen; size > Menu::guiSizeXS; --size)
        if (screen.fits (SettingsFile::scaleFactor (size)))
            return size;

    return Menu::guiSizeXS;
}
} // namespace SLV
