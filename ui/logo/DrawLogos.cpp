// Draws the product's two logo images, 3412 x 1637 RGBA PNGs on a transparent ground:
// a round mark of level bars and the wordmark TONVO built from plain shapes (no font,
// so the artwork is the same wherever it is drawn). The standard image is light
// artwork for the dark schemes; the light-scheme image is dark artwork.
//
//     tonvo_draw_logos <standard.png> <light.png>

#include <juce_graphics/juce_graphics.h>

#include <cstdio>

namespace
{
    constexpr int width = 3412;
    constexpr int height = 1637;

    struct Inks
    {
        juce::Colour word;     // the wordmark and the bars
        juce::Colour accent;   // the ring and the underline
    };

    // The wordmark's letters stand on one line; strokes are `stroke` wide.
    constexpr float capTop = 520.0f;
    constexpr float capBottom = 1117.0f;
    constexpr float stroke = 92.0f;

    void fillQuad (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c, juce::Point<float> d)
    {
        juce::Path quad;
        quad.startNewSubPath (a);
        quad.lineTo (b);
        quad.lineTo (c);
        quad.lineTo (d);
        quad.closeSubPath();
        g.fillPath (quad);
    }

    void letterT (juce::Graphics& g, float x, float w)
    {
        g.fillRect (x, capTop, w, stroke);
        g.fillRect (x + (w - stroke) / 2.0f, capTop, stroke, capBottom - capTop);
    }

    void letterO (juce::Graphics& g, float x, float w)
    {
        juce::Path ring;
        ring.addEllipse (x, capTop, w, capBottom - capTop);
        ring.addEllipse (x + stroke, capTop + stroke, w - 2.0f * stroke, capBottom - capTop - 2.0f * stroke);
        ring.setUsingNonZeroWinding (false);
        g.fillPath (ring);
    }

    void letterN (juce::Graphics& g, float x, float w)
    {
        g.fillRect (x, capTop, stroke, capBottom - capTop);
        g.fillRect (x + w - stroke, capTop, stroke, capBottom - capTop);
        fillQuad (g, { x, capTop }, { x + stroke * 1.25f, capTop }, { x + w, capBottom }, { x + w - stroke * 1.25f, capBottom });
    }

    void letterV (juce::Graphics& g, float x, float w)
    {
        const float middle = x + w / 2.0f;
        const float half = stroke * 0.65f;
        fillQuad (g, { x, capTop }, { x + stroke * 1.3f, capTop }, { middle + half, capBottom }, { middle - half, capBottom });
        fillQuad (g, { x + w - stroke * 1.3f, capTop }, { x + w, capTop }, { middle + half, capBottom }, { middle - half, capBottom });
    }

    juce::Image draw (const Inks& inks)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);

        // The mark: an accent ring holding five level bars, as a meter shows a mix.
        const juce::Point<float> centre (570.0f, 818.5f);
        const float outer = 450.0f;
        juce::Path ring;
        ring.addEllipse (centre.x - outer, centre.y - outer, outer * 2.0f, outer * 2.0f);
        ring.addEllipse (centre.x - outer + 80.0f, centre.y - outer + 80.0f, (outer - 80.0f) * 2.0f, (outer - 80.0f) * 2.0f);
        ring.setUsingNonZeroWinding (false);
        g.setColour (inks.accent);
        g.fillPath (ring);

        g.setColour (inks.word);
        const float barWidth = 66.0f;
        const float gap = 40.0f;
        const float levels[] = { 0.34f, 0.62f, 0.92f, 0.70f, 0.42f };
        const float span = 5.0f * barWidth + 4.0f * gap;

        for (int i = 0; i < 5; ++i)
        {
            const float barHeight = 480.0f * levels[i];
            const float left = centre.x - span / 2.0f + (float) i * (barWidth + gap);
            g.fillRoundedRectangle (left, centre.y + 240.0f - barHeight, barWidth, barHeight, barWidth / 2.0f);
        }

        // The wordmark, then an accent underline beneath it.
        const float start = 1150.0f;
        const float spacing = 52.0f;
        float x = start;
        letterT (g, x, 350.0f);  x += 350.0f + spacing;
        letterO (g, x, 390.0f);  x += 390.0f + spacing;
        letterN (g, x, 400.0f);  x += 400.0f + spacing;
        letterV (g, x, 430.0f);  x += 430.0f + spacing;
        letterO (g, x, 390.0f);  x += 390.0f;

        g.setColour (inks.accent);
        g.fillRoundedRectangle (start, capBottom + 90.0f, x - start, 36.0f, 18.0f);
        return image;
    }

    bool save (const juce::Image& image, const char* path)
    {
        const juce::File file (juce::String::fromUTF8 (path));
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out) && (out.flush(), out.getStatus().wasOk());
    }
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <standard.png> <light.png>\n", argv[0]);
        return 2;
    }

    const Inks standard { juce::Colour (0xffdde0ec), juce::Colour (0xffc01e36) };
    const Inks light { juce::Colour (0xff15171f), juce::Colour (0xffbb0020) };

    if (! save (draw (standard), argv[1]) || ! save (draw (light), argv[2]))
    {
        std::fprintf (stderr, "cannot write the logo images\n");
        return 1;
    }

    return 0;
}
