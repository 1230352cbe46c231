// Draws the maker's wordmark (895 × 232) and dog mascot (900 × 1017) as PNG files with alpha.
// Run it on purpose and commit the results; the build embeds the committed files.
//
//     orvan_make_artwork <folder>     (normally the repository's resources/ folder)
#include <OrvanBinaryData.h>
#include <VantorLookAndFeel.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
const juce::Colour outline (0xff2a1c14u);
const juce::Colour fur (0xffc98d4eu);
const juce::Colour furShade (0xff9c6434u);
const juce::Colour darkFur (0xff6e4125u);
const juce::Colour cream (0xfff3e2c7u);
const juce::Colour collarBlue (0xff4f5fe0u);
const juce::Colour collarLight (0xff9aa8ffu);
const juce::Colour tag (0xffe9c45au);

void fillAndOutline (juce::Graphics& g, const juce::Path& p, const juce::FillType& fill, float thickness = 10.0f)
{
    g.setFillType (fill);
    g.fillPath (p);
    g.setColour (outline);
    g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::FillType vertical (juce::Colour top, float y0, juce::Colour bottom, float y1)
{
    return juce::FillType (juce::ColourGradient (top, 0.0f, y0, bottom, 0.0f, y1, false));
}

juce::Path ellipse (float cx, float cy, float w, float h)
{
    juce::Path p;
    p.addEllipse (cx - w / 2.0f, cy - h / 2.0f, w, h);
    return p;
}

juce::Image drawWordmark()
{
    // The image starts cleared to transparent, so every pixel that no shape covers has zero alpha
    // in the saved PNG.
    juce::Image image (juce::Image::ARGB, 895, 232, true);
    juce::Graphics g (image);

    const auto bold = createEmbeddedTypeface (BinaryData::ChakraPetchBold_ttf,
                                              static_cast<std::size_t> (BinaryData::ChakraPetchBold_ttfSize));
    // The 200 pt size only fixes the glyph proportions, because the path is rescaled to letterArea
    // below; the extra kerning widens the spacing before that fit, so the spaced word as a whole
    // is what gets fitted.
    const auto font = VantorLookAndFeel::makeFont (bold, 200.0f).withExtraKerningFactor (0.08f);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "VANTORIX", 0.0f, 0.0f);
    juce::Path letters;
    // Turning the laid-out glyphs into one path lets the word be scaled, moved, shadowed,
    // gradient-filled and stroked as a single shape.
    glyphs.createPath (letters);

    // The letters fill the upper band; a bar with a notch runs underneath.
    const juce::Rectangle<float> letterArea (24.0f, 14.0f, 847.0f, 156.0f);
    // Scaling keeps the proportions, so whichever of the 847 px width or the 156 px height is
    // reached first limits the size, and the word is centred in the box spanning x 24 to 871 and y
    // 14 to 170.
    letters.applyTransform (letters.getTransformToScaleToFit (letterArea, true, juce::Justification::centred));

    // Centre letters and bar together (the bar reaches 42 px below the letters).
    const auto groupHeight = letters.getBounds().getHeight() + 42.0f;
    // The 42 px matches the bar drawn below: 22 px gap, 16 px notch depth and 4.5 px (half of the
    // 9 px stroke) make 42.5. For example, 150 px tall letters give a 192 px group, so the
    // letters' top moves to (232 − 192) / 2 = 20.
    letters.applyTransform (juce::AffineTransform::translation (0.0f, (232.0f - groupHeight) / 2.0f - letters.getBounds().getY()));
    // The box is measured after the move, and the gradient and the bar are both placed from it.
    const auto box = letters.getBounds();

    auto shadow = letters;
    // The shadow sits 6 px lower and is painted first, so the letters cover all of it except a
    // lower fringe.
    shadow.applyTransform (juce::AffineTransform::translation (0.0f, 6.0f));
    g.setColour (juce::Colour (0xff0b0d1au).withAlpha (0.55f));
    g.fillPath (shadow);

    // The gradient runs exactly from the letters' top to their bottom, so each end colour lands on
    // the word's edges.
    g.setFillType (vertical (juce::Colour (0xfff4f7ffu), box.getY(), juce::Colour (0xff9aa8ffu), box.getBottom()));
    g.fillPath (letters);
    g.setColour (juce::Colour (0xff4f5fe0u).withAlpha (0.9f));
    g.strokePath (letters, juce::PathStrokeType (2.5f));

    juce::Path bar;
    // The bar runs from the box's left edge to 40 px left of centre, dips 16 px over a 16 px run
    // to a 48 px flat, rises again, then continues to the right edge.
    const auto barY = box.getBottom() + 22.0f;
    bar.startNewSubPath (box.getX(), barY);
    bar.lineTo (box.getCentreX() - 40.0f, barY);
    bar.lineTo (box.getCentreX() - 24.0f, barY + 16.0f);
    bar.lineTo (box.getCentreX() + 24.0f, barY + 16.0f);
    bar.lineTo (box.getCentreX() + 40.0f, barY);
    bar.lineTo (box.getRight(), barY);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4f5fe0u), box.getX(), barY,
                                             juce::Colour (0xffa6f0ffu), box.getRight(), barY, false));
    // Mitered joins keep the notch corners sharp, and square caps extend both ends 4.5 px past the
    // letters' box.
    g.strokePath (bar, juce::PathStrokeType (9.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
    return image;
}

juce::Image drawDog()
{
    // The shapes are painted back to front, so their order sets which part covers which: tail,
    // body, legs, collar, ears, head, then the face.
    juce::Image image (juce::Image::ARGB, 900, 1017, true);
    juce::Graphics g (image);

    // Tail, behind everything: a thick curl rising to the right.
    juce::Path tail;
    tail.startNewSubPath (620.0f, 880.0f);
    tail.cubicTo (760.0f, 900.0f, 840.0f, 800.0f, 800.0f, 660.0f);
    juce::Path tailShape;
    // The 70 px stroke turns the one-line curve into a closed outline, so fillAndOutline can fill
    // and outline it like any other closed shape.
    juce::PathStrokeType (70.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (tailShape, tail);
    fillAndOutline (g, tailShape, vertical (fur, 640.0f, furShade, 900.0f));

    // Sitting body.
    juce::Path body;
    body.startNewSubPath (450.0f, 520.0f);
    body.cubicTo (640.0f, 520.0f, 720.0f, 760.0f, 690.0f, 930.0f);
    body.cubicTo (680.0f, 990.0f, 220.0f, 990.0f, 210.0f, 930.0f);
    body.cubicTo (180.0f, 760.0f, 260.0f, 520.0f, 450.0f, 520.0f);
    body.closeSubPath();
    // The three cubics are mirror images about x = 450, the centre line that every other part is
    // placed from.
    fillAndOutline (g, body, vertical (fur, 520.0f, furShade, 990.0f));

    // Chest patch.
    juce::Path chest;
    chest.startNewSubPath (450.0f, 600.0f);
    chest.cubicTo (540.0f, 620.0f, 560.0f, 780.0f, 450.0f, 900.0f);
    chest.cubicTo (340.0f, 780.0f, 360.0f, 620.0f, 450.0f, 600.0f);
    chest.closeSubPath();
    g.setColour (cream);
    // The chest has no outline, so it reads as a marking on the body and not as a separate part.
    g.fillPath (chest);

    // Hind feet peeking out at the sides, then the front legs and paws.
    for (const auto side : { -1.0f, 1.0f })
    {
        // With side at −1 and +1 each part is mirrored about x = 450: the hind feet sit at x 235
        // and 665. They are drawn before the legs so that the legs overlap them.
        fillAndOutline (g, ellipse (450.0f + side * 215.0f, 955.0f, 150.0f, 80.0f), vertical (fur, 915.0f, furShade, 995.0f));

        juce::Path leg;
        // Each leg is 90 px wide and centred on 450 ± 85, so the left leg spans x 320 to 410.
        leg.addRoundedRectangle (450.0f + side * 85.0f - 45.0f, 700.0f, 90.0f, 260.0f, 40.0f);
        fillAndOutline (g, leg, vertical (fur, 700.0f, furShade, 960.0f));
        fillAndOutline (g, ellipse (450.0f + side * 85.0f, 965.0f, 130.0f, 70.0f), juce::FillType (cream));

        g.setColour (outline);
        // Two toe lines sit 22 px either side of the paw's centre and run 27 px, inside the paw's
        // y span of 930 to 1000.
        for (const auto toe : { -22.0f, 22.0f })
            g.drawLine (450.0f + side * 85.0f + toe, 948.0f, 450.0f + side * 85.0f + toe, 975.0f, 6.0f);
    }

    // Collar with its tag.
    juce::Path collar;
    collar.startNewSubPath (285.0f, 540.0f);
    collar.quadraticTo (450.0f, 640.0f, 615.0f, 540.0f);
    juce::Path collarShape;
    // Butt caps cut the collar ends square at x 285 and 615 instead of rounding them past the
    // neck.
    juce::PathStrokeType (46.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt).createStrokedPath (collarShape, collar);
    fillAndOutline (g, collarShape, vertical (collarLight, 520.0f, collarBlue, 620.0f), 8.0f);
    // The collar curve's lowest point is at y 590, halfway between 540 and the 640 control. Its 46
    // px band therefore ends near y 613, so the tag at y 609 to 671 hangs just under it, matching
    // the 610 to 672 gradient.
    fillAndOutline (g, ellipse (450.0f, 640.0f, 62.0f, 62.0f), vertical (juce::Colour (0xfffff1b0u), 610.0f, tag, 672.0f), 8.0f);

    // Ears hang behind the head.
    for (const auto side : { -1.0f, 1.0f })
    {
        juce::Path ear;
        ear.startNewSubPath (450.0f + side * 120.0f, 190.0f);
        ear.cubicTo (450.0f + side * 250.0f, 170.0f, 450.0f + side * 330.0f, 330.0f, 450.0f + side * 300.0f, 500.0f);
        ear.cubicTo (450.0f + side * 280.0f, 560.0f, 450.0f + side * 200.0f, 540.0f, 450.0f + side * 190.0f, 440.0f);
        ear.cubicTo (450.0f + side * 180.0f, 340.0f, 450.0f + side * 140.0f, 260.0f, 450.0f + side * 120.0f, 190.0f);
        ear.closeSubPath();
        // The ears come before the head, so the head covers their upper ends.
        fillAndOutline (g, ear, vertical (darkFur.brighter (0.2f), 180.0f, darkFur, 560.0f));
    }

    // Head.
    juce::Path head;
    head.startNewSubPath (450.0f, 150.0f);
    head.cubicTo (610.0f, 150.0f, 670.0f, 270.0f, 660.0f, 370.0f);
    head.cubicTo (650.0f, 480.0f, 560.0f, 560.0f, 450.0f, 560.0f);
    head.cubicTo (340.0f, 560.0f, 250.0f, 480.0f, 240.0f, 370.0f);
    head.cubicTo (230.0f, 270.0f, 290.0f, 150.0f, 450.0f, 150.0f);
    head.closeSubPath();
    fillAndOutline (g, head, vertical (fur.brighter (0.15f), 150.0f, furShade, 560.0f));

    // Patch over one eye and a blaze down the middle.
    g.setColour (darkFur.withAlpha (0.85f));
    // The patch has no outline and is centred on x 370, which is the left eye's centre (450 − 80),
    // so that eye sits inside it.
    g.fillPath (ellipse (370.0f, 330.0f, 120.0f, 110.0f));
    juce::Path blaze;
    blaze.startNewSubPath (450.0f, 190.0f);
    blaze.cubicTo (480.0f, 260.0f, 490.0f, 330.0f, 480.0f, 400.0f);
    blaze.lineTo (420.0f, 400.0f);
    blaze.cubicTo (410.0f, 330.0f, 420.0f, 260.0f, 450.0f, 190.0f);
    blaze.closeSubPath();
    g.setColour (cream);
    g.fillPath (blaze);

    // Muzzle, nose, mouth and tongue.
    fillAndOutline (g, ellipse (450.0f, 450.0f, 230.0f, 170.0f), vertical (juce::Colours::white, 370.0f, cream, 540.0f), 8.0f);

    juce::Path tongue;
    tongue.addRoundedRectangle (425.0f, 470.0f, 50.0f, 70.0f, 24.0f);
    // The tongue is painted after the muzzle and before the mouth lines, so the mouth stroke
    // crosses its top edge.
    fillAndOutline (g, tongue, vertical (juce::Colour (0xfff08a9au), 470.0f, juce::Colour (0xffd45b72u), 540.0f), 6.0f);

    juce::Path mouth;
    mouth.startNewSubPath (450.0f, 430.0f);
    mouth.lineTo (450.0f, 465.0f);
    mouth.startNewSubPath (390.0f, 455.0f);
    mouth.quadraticTo (420.0f, 490.0f, 450.0f, 465.0f);
    mouth.quadraticTo (480.0f, 490.0f, 510.0f, 455.0f);
    g.setColour (outline);
    g.strokePath (mouth, juce::PathStrokeType (8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path nose;
    nose.startNewSubPath (400.0f, 395.0f);
    nose.cubicTo (400.0f, 375.0f, 500.0f, 375.0f, 500.0f, 395.0f);
    nose.cubicTo (500.0f, 420.0f, 470.0f, 440.0f, 450.0f, 440.0f);
    nose.cubicTo (430.0f, 440.0f, 400.0f, 420.0f, 400.0f, 395.0f);
    nose.closeSubPath();
    g.setColour (outline);
    // The nose comes after the mouth, so it covers the top of the vertical mouth line, which
    // starts at y 430 while the nose reaches 440.
    g.fillPath (nose);
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.fillPath (ellipse (432.0f, 392.0f, 26.0f, 12.0f));

    // Eyes with a glint, and brows.
    for (const auto side : { -1.0f, 1.0f })
    {
        const auto ex = 450.0f + side * 80.0f;
        g.setColour (outline);
        g.fillPath (ellipse (ex, 330.0f, 52.0f, 60.0f));
        g.setColour (juce::Colours::white);
        g.fillPath (ellipse (ex - 9.0f, 318.0f, 18.0f, 20.0f));
        g.fillPath (ellipse (ex + 11.0f, 344.0f, 7.0f, 7.0f));

        juce::Path brow;
        // The brow starts on the eye's inner side (ex − side × 30), so each brow's inner end sits
        // lower (y 278) than its outer end (y 270).
        brow.startNewSubPath (ex - side * 30.0f, 278.0f);
        brow.quadraticTo (ex, 258.0f, ex + side * 30.0f, 270.0f);
        g.setColour (outline);
        g.strokePath (brow, juce::PathStrokeType (8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // Deleting first matters because a juce::FileOutputStream opened on an existing file writes
    // from its end, which would add the new PNG after the old bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // The write is only tried when the stream opened, and the result reports either failure.
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: orvan_make_artwork <folder>\n";
        return 2;
    }

    // The initialiser keeps JUCE's GUI side set up for the rest of main, while images, fonts and
    // the PNG encoder are used.
    const juce::ScopedJuceInitialiser_GUI framework;
    // A relative argument is resolved against the working directory; an absolute one is used as
    // given.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (argv[1])));

    // Because of short-circuiting, a failed folder stops all drawing, and a failed wordmark stops
    // the dog from being written.
    const auto ok = folder.createDirectory().wasOk()
                 && writePng (drawWordmark(), folder.getChildFile ("wordmark.png"))
                 && writePng (drawDog(), folder.getChildFile ("dog.png"));

    // The exit code is 2 for wrong usage, 1 for a failed write and 0 when both files were written.
    if (! ok)
    {
        std::cerr << "could not write the images into " << folder.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
