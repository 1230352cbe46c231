/*
 * Copies an area of the screen into a software RGB image: on Linux and BSD through X11, elsewhere
 * it returns an invalid image.
 */
#include "Screenshot.h"

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>

juce::Image grabScreenArea (juce::Rectangle<int> area)
{
    // No display or an empty area gives an invalid image.
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr || area.isEmpty())
        return {};

    // XSync flushes pending requests first, so the grab reflects drawing already sent to the
    // server.
    XSync (display, False);
    juce::Image result;
    if (XImage* shot = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                  static_cast<unsigned> (area.getWidth()), static_cast<unsigned> (area.getHeight()),
                                  AllPlanes, ZPixmap))
    {
        result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());
        const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto p = XGetPixel (shot, x, y);
                // Each pixel value is split as bits 16 to 23 red, 8 to 15 green and 0 to 7 blue.
                pixels.setPixelColour (x, y, juce::Colour (static_cast<juce::uint8> ((p >> 16) & 0xff),
                                                           static_cast<juce::uint8> ((p >> 8) & 0xff),
                                                           static_cast<juce::uint8> (p & 0xff)));
            }
        XDestroyImage (shot);
    }
    XCloseDisplay (display);
    return result;
}
#else
juce::Image grabScreenArea (juce::Rectangle<int>)
{
    return {};
}
#endif
