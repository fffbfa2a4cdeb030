/*
 * Runs a step-by-step tour as a translucent layer that leaves a hole around one target and puts a
 * card near it. The button handlers move currentStep and call goToStep, which notifies the owner,
 * starts or stops the timer, places the buttons and repaints. No geometry is stored: resized,
 * paint and the timer ask getCardBounds, which asks currentTarget, so they follow the owner's
 * latest answer. On illustrated steps each tick advances animationPhase, and the drawings take
 * their motion from that phase alone.
 */
#include "editor/WalkthroughOverlay.h"

#include "editor/EditorTexts.h"
#include "ui/ThemeColours.h"

#include <cmath>

using namespace tonvo::ui;

namespace texts = tonvo::editor::texts;

namespace tonvo::editor
{

namespace
{
    // ARGB with an alpha of 0xda, about 85 percent opaque, so the window stays faintly visible
    // under the tour.
    constexpr juce::uint32 backdropColour = 0xda05070c;
    // About 30 ticks a second. timerCallback adds 1/30 per tick, so the phase counts roughly in
    // seconds; change the two together or the animations change speed.
    constexpr int animationIntervalMs = 33;
    // Resting bar heights as shares of the drawing area. paintBandBarsIllustration loops over 7
    // bars and indexes this array with the bar number, so the sizes must match.
    constexpr std::array<float, 7> bandBarBaseHeights { 0.72f, 0.80f, 0.55f, 0.46f, 0.40f, 0.33f, 0.24f };

    // Step numbers count from 0, so these are the cards whose counter starts with 8, 9 and 10. The
    // timer, the card height and the drawing all depend on this range, and paint picks the drawing
    // by the same numbers.
    bool isIllustrated (int step) noexcept
    {
        return step >= 7 && step <= 9;
    }
}

//==============================================================================
WalkthroughOverlay::WalkthroughOverlay()
{
    for (const auto& step : texts::tourSteps)
        steps.push_back ({ step.title, step.body });

    skipButton.setButtonText (texts::tourSkip);
    backButton.setButtonText (texts::tourBack);
    nextButton.setButtonText (texts::tourNext);

    for (auto* quiet : { &skipButton, &backButton })
    {
        quiet->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
        quiet->setColour (juce::TextButton::textColourOffId, ThemeColours::textDim);
    }

    nextButton.setColour (juce::TextButton::buttonColourId, ThemeColours::accent);
    nextButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));

    skipButton.onClick = [this] { finish(); };
    backButton.onClick = [this]
    {
        // Back is hidden on step 0, and this test also keeps the index from going negative if the
        // handler runs there anyway.
        if (currentStep > 0)
        {
            --currentStep;
            goToStep();
        }
    };
    // One button serves both purposes: with 12 steps, a click on indices 0 to 10 advances and a
    // click on 11 ends the tour.
    nextButton.onClick = [this]
    {
        if (currentStep < (int) steps.size() - 1)
        {
            ++currentStep;
            goToStep();
        }
        else
        {
            finish();
        }
    };

    addAndMakeVisible (skipButton);
    addAndMakeVisible (backButton);
    addAndMakeVisible (nextButton);

    // The whole area, so that nothing beneath the tour takes a click, not even the
    // control in the spotlight.
    setInterceptsMouseClicks (true, true);
}

WalkthroughOverlay::~WalkthroughOverlay()
{
    stopTimer();
}

//==============================================================================
void WalkthroughOverlay::goToStep()
{
    const int lastStep = (int) steps.size() - 1;
    // currentStep is public and may be set to anything, so it is brought into range before the
    // callback and the layout use it.
    currentStep = juce::jlimit (0, lastStep, currentStep);

    // Comes before the layout below, because the owner may rearrange its controls here and
    // getTargetBounds must then report their new places.
    if (onStepChanged)
        onStepChanged (currentStep);

    if (isIllustrated (currentStep))
        startTimer (animationIntervalMs);
    else
        stopTimer();

    backButton.setVisible (currentStep > 0);
    nextButton.setButtonText (currentStep < lastStep ? texts::tourNext : texts::tourDone);

    // Called directly because the overlay's own size has not changed, yet the card and its buttons
    // move with the step.
    resized();
    repaint();
}

// Shared end of Skip and Done. The timer is stopped and the overlay hidden before onFinished runs,
// so the owner is told when the tour is already off the screen. currentStep is left where it was.
void WalkthroughOverlay::finish()
{
    stopTimer();
    setVisible (false);

    if (onFinished)
        onFinished();
}

void WalkthroughOverlay::timerCallback()
{
    animationPhase += 1.0f / 30.0f;
    // Only the card is marked dirty, since the backdrop and the hole do not move between ticks.
    repaint (getCardBounds());
}

// Asks the owner afresh on each call instead of caching. One paint asks twice, once for the hole
// and once through getCardBounds. An empty rectangle means a step without a target.
juce::Rectangle<int> WalkthroughOverlay::currentTarget() const
{
    return getTargetBounds ? getTargetBounds (currentStep) : juce::Rectangle<int>();
}

// A target at 100, 50 of size 80 x 20 gives a hole at 94, 44 of size 92 x 32. An empty target
// would still give a 12 x 12 hole, so paint checks for emptiness first.
juce::Rectangle<int> WalkthroughOverlay::holeAround (juce::Rectangle<int> target)
{
    return { target.getX() - 6, target.getY() - 6, juce::jmax (0, target.getWidth() + 12),
             juce::jmax (0, target.getHeight() + 12) };
}

juce::Rectangle<int> WalkthroughOverlay::getCardBounds() const
{
    const int W = getWidth(), H = getHeight();
    const int cardW = juce::jmin (430, W - 40);
    // Illustrated cards grow with the window between 212 and 356: a window 300 high gives 276.
    // Other cards stay at 212.
    const int cardH = isIllustrated (currentStep) ? juce::jlimit (212, 356, H - 24) : 212;
    const auto t = currentTarget();

    if (t.getWidth() <= 0 || t.getHeight() <= 0)
        return { W / 2 - cardW / 2, H / 2 - cardH / 2, cardW, cardH };

    int x, y;

    // More than half the window's height counts as tall, as too little room would be left above or
    // below. In a 1000 x 600 window, a target at 0, 40 of size 200 x 500 puts the 430 wide card at
    // x = 212.
    if (t.getHeight() > H / 2)
    {
        // A tall target: beside it, right if there is room, else left.
        x = t.getRight() + 12;

        // If the left side is too narrow as well, the card stops at 12 and may cover part of the
        // target.
        if (x + cardW > W - 12)
            x = juce::jmax (12, t.getX() - cardW - 12);

        y = t.getY() + t.getHeight() / 2 - cardH / 2;
        // The inner jmax keeps the upper limit at 12 or more when the card is taller than the
        // window, so the top edge of the card stays visible.
        y = y < 12 ? 12 : juce::jmin (y, juce::jmax (12, H - cardH - 12));
    }
    else
    {
        // Below it, or above when the window ends first.
        x = t.getX() + t.getWidth() / 2 - cardW / 2;
        // Centred on the target, then kept 16 from the sides. In a window 1000 wide, a target
        // centred at 930 asks for x = 715 and gets 554.
        x = x < 16 ? 16 : juce::jmin (x, juce::jmax (16, W - cardW - 16));

        y = t.getBottom() + 12;

        // With H = 600 and a card 212 high, a target from 500 to 530 would put the card's bottom
        // at 754, so it moves above, to y = 276.
        if (y + cardH > H - 12)
            y = juce::jmax (12, t.getY() - cardH - 12);
    }

    return { x, y, cardW, cardH };
}

//==============================================================================
void WalkthroughOverlay::resized()
{
    const auto card = getCardBounds();
    const int by = card.getBottom() - 40;

    // Measured from the card's right edge: Next ends 14 inside it and Back ends 6 before Next. The
    // counter in paint is fitted between Skip and Back with these same numbers.
    nextButton.setBounds (card.getRight() - 98, by, 84, 28);
    backButton.setBounds (card.getRight() - 188, by, 84, 28);
    skipButton.setBounds (card.getX() + 12, by, 88, 28);
}

void WalkthroughOverlay::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const auto t = currentTarget();

    g.setColour (juce::Colour (backdropColour));

    if (t.getWidth() <= 0 || t.getHeight() <= 0)
    {
        g.fillAll();
    }
    else
    {
        // Four strips surround the hole: full width above and below, and only the hole's height at
        // the sides. They must not overlap, because the translucent colour would show darker where
        // it was painted twice. The jmax calls drop a strip when the hole reaches past the
        // window's edge.
        const auto hole = holeAround (t);
        const int hx = hole.getX(), hy = hole.getY(), hw = hole.getWidth(), hh = hole.getHeight();

        if (hy > 0)
            g.fillRect (0, 0, W, hy);

        g.fillRect (0, hy + hh, W, juce::jmax (0, H - hy - hh));
        g.fillRect (0, hy, juce::jmax (0, hx), hh);
        g.fillRect (hx + hw, hy, juce::jmax (0, W - hx - hw), hh);

        g.setColour (ThemeColours::accent);
        g.drawRoundedRectangle (hole.toFloat(), 6.0f, 2.0f);
    }

    const auto c = getCardBounds();
    const auto card = c.toFloat();

    g.setColour (ThemeColours::panel);
    g.fillRoundedRectangle (card, 10.0f);
    g.setColour (ThemeColours::accent);
    g.fillRoundedRectangle (card.withHeight (3.0f), 2.0f);
    g.setColour (ThemeColours::divider.withAlpha ((juce::uint8) 153));
    g.drawRoundedRectangle (card, 10.0f, 0.75f);

    // Painting may happen before goToStep has clamped currentStep, so an index out of range draws
    // the empty card and stops here.
    if (! juce::isPositiveAndBelow (currentStep, (int) steps.size()))
        return;

    const auto& step = steps[(std::size_t) currentStep];
    const bool illustrated = isIllustrated (currentStep);

    g.setColour (ThemeColours::text);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText (step.title, c.getX() + 16, c.getY() + 26, c.getWidth() - 32, 24, juce::Justification::topLeft, false);

    g.setColour (ThemeColours::textDim);
    g.setFont (juce::Font (14.5f, juce::Font::plain));
    // With an illustration the body ends at 152, 6 above the inset panel that starts at 158.
    // Without one it runs down to 46 above the card's bottom, clear of the buttons.
    g.drawFittedText (step.body, c.getX() + 16, c.getY() + 56, c.getWidth() - 32, illustrated ? 96 : c.getHeight() - 102,
                      juce::Justification::topLeft, 6, 0.95f);

    if (illustrated)
    {
        // The height leaves 8 between this panel and the button row. A card 356 high gives a panel
        // of 150, while the minimum of 212 leaves 6, and the drawing area inside it then shrinks
        // to 0.
        const juce::Rectangle<int> b (c.getX() + 16, c.getY() + 158, c.getWidth() - 32, c.getHeight() - 206);
        g.setColour (ThemeColours::inset);
        g.fillRoundedRectangle (b.toFloat(), 6.0f);
        g.setColour (ThemeColours::divider.withAlpha ((juce::uint8) 204));
        g.drawRoundedRectangle (b.toFloat(), 6.0f, 0.75f);

        const juce::Rectangle<int> area (b.getX() + 10, b.getY() + 8, juce::jmax (0, b.getWidth() - 20),
                                         juce::jmax (0, b.getHeight() - 16));

        if (currentStep == 7)
            paintSpectrumIllustration (g, area);
        else if (currentStep == 8)
            paintMaskingIllustration (g, area);
        else
            paintPhaseIllustration (g, area);
    }

    g.setColour (ThemeColours::textDim);
    g.setFont (juce::Font (12.0f, juce::Font::plain));
    // Counts from 1 for the reader. It starts 8 after Skip and ends 8 before Back, which is 126
    // wide on a 430 card.
    g.drawText (juce::String (currentStep + 1) + texts::tourCounterSeparator + juce::String ((int) steps.size()),
                c.getX() + 108, c.getBottom() - 35, juce::jmax (40, c.getWidth() - 304), 18,
                juce::Justification::centred, false);
}

//==============================================================================
void WalkthroughOverlay::paintBandBarsIllustration (juce::Graphics& g, juce::Rectangle<int> area, int highlightA,
                                                    int highlightB) const
{
    const auto x = (float) area.getX(), y = (float) area.getY(), h = (float) area.getHeight();
    const float slot = (float) area.getWidth() / 7.0f;
    // Maps the sine from -1..1 to 0..1, so the highlighted bars fade between the two warning
    // colours.
    const float pulse = std::sin (4.0f * animationPhase) * 0.5f + 0.5f;

    for (int i = 0; i < 7; ++i)
    {
        // Each bar has its own speed and starting offset, so the bars do not rise and fall
        // together. The swing is 0.08 either way: bar 0 moves between 0.64 and 0.80.
        const float wave = 0.08f * std::sin ((0.43f * (float) i + 1.7f) * animationPhase + 1.3f * (float) i);
        const float level = juce::jlimit (0.06f, 1.0f, bandBarBaseHeights[(std::size_t) i] + wave);
        const float bh = h * level;

        g.setColour (i == highlightA || i == highlightB ? ThemeColours::bad.interpolatedWith (ThemeColours::warn, pulse)
                                                        : ThemeColours::signal.withAlpha ((juce::uint8) 191));
        g.fillRoundedRectangle (x + (float) i * slot + 2.0f, y + h - bh, slot - 4.0f, bh, 2.0f);
    }
}

void WalkthroughOverlay::paintSpectrumIllustration (juce::Graphics& g, juce::Rectangle<int> area) const
{
    // The top 16 are kept for the captions, which are 12 high. The highlights of -1 match no bar,
    // so all bars get the plain colour.
    const juce::Rectangle<int> bars (area.getX(), area.getY() + 16, area.getWidth(), juce::jmax (0, area.getHeight() - 16));
    paintBandBarsIllustration (g, bars, -1, -1);

    const auto x = (float) bars.getX(), w = (float) bars.getWidth();
    const auto by = (float) bars.getY(), bh = (float) bars.getHeight();

    juce::Path curve;

    for (int k = 0; k <= 48; ++k)
    {
        const float o = (float) k / 48.0f;
        // A slope falling from 0.62 to 0.20 with two ripples, one moving at about twice the pace
        // of the other. The share is measured from the bottom, hence the subtraction from the
        // lower edge below.
        const float v = juce::jlimit (0.05f, 0.95f, 0.62f - 0.42f * o + 0.07f * std::sin (2.1f * animationPhase + 9.0f * o)
                                                        + 0.05f * std::sin (23.0f * o + animationPhase));
        const juce::Point<float> point (x + w * o, by + bh - bh * v);

        if (k == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    g.setColour (ThemeColours::info);
    g.strokePath (curve, juce::PathStrokeType (1.6f));

    const float yd = by + bh * 0.34f;
    const float dashes[] = { 5.0f, 4.0f };
    // The line shares its base colour with the right-hand caption, which serves as its legend.
    g.setColour (channelColours[2].withAlpha ((juce::uint8) 230));
    g.drawDashedLine ({ x, yd, x + w, yd }, dashes, 2, 1.2f);

    g.setFont (juce::Font (10.0f, juce::Font::plain));
    g.setColour (ThemeColours::textDim);
    g.drawText (texts::tourSpectrumCaption, area.getX(), area.getY(), 90, 12, juce::Justification::centredLeft, true);
    g.setColour (channelColours[2]);
    g.drawText (texts::tourReferenceCaption, area.getRight() - 60, area.getY(), 60, 12, juce::Justification::centredRight,
                true);
}

void WalkthroughOverlay::paintMaskingIllustration (juce::Graphics& g, juce::Rectangle<int> area) const
{
    // Highlights the two leftmost bars, which pulse while the others keep the plain colour.
    paintBandBarsIllustration (g, { area.getX(), area.getY() + 16, area.getWidth(), juce::jmax (0, area.getHeight() - 16) },
                               0, 1);

    g.setColour (ThemeColours::warn);
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.drawText (texts::tourMaskingCaption, area.getX(), area.getY(), area.getWidth() - 70, 12,
                juce::Justification::centredLeft, true);

    g.setColour (ThemeColours::textDim);
    g.setFont (juce::Font (10.0f, juce::Font::plain));
    g.drawText (texts::tourMaskingBand, area.getRight() - 70, area.getY(), 70, 12, juce::Justification::centredRight, true);
}

void WalkthroughOverlay::paintPhaseIllustration (juce::Graphics& g, juce::Rectangle<int> area) const
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The cloud gets a square of at most half the width, so the meters have room on the right. An
    // area of 378 x 134 gives a square of 134 and meters 230 wide.
    const int s = juce::jmin (w / 2, h);
    const float sf = (float) s;
    const float cx = (float) x + sf / 2.0f;
    const float cy = (float) (y + h / 2);

    g.setColour (ThemeColours::border);
    g.drawLine (cx, cy - sf / 2.0f, cx, cy + sf / 2.0f, 0.6f);
    g.drawLine ((float) x, cy, (float) (x + s), cy, 0.6f);

    // Swings between 0.20 and 0.70. It sets both the cloud's breadth and the width meter, so the
    // two move together.
    const float spread = 0.25f * std::sin (0.9f * animationPhase) + 0.45f;

    // The same seed on every paint: the cloud keeps its shape and moves only with the
    // phase, with no point list kept between frames.
    juce::Random random (42);
    g.setColour (ThemeColours::signal.withAlpha ((juce::uint8) 140));

    for (int i = 0; i < 140; ++i)
    {
        const float a = random.nextFloat();
        const float b = random.nextFloat();
        const float theta = juce::MathConstants<float>::twoPi * a;
        // The square root spreads the points evenly over the disc; using b directly would crowd
        // them at the centre.
        const float r = std::sqrt (b);
        // The sine part is spread across the diagonal with opposite signs in dx and dy, so a small
        // spread draws the cloud towards the line dx = dy. With the largest spread and the small
        // wobble an offset stays below 1.27, and 0.33 of the square's side keeps it inside the
        // square.
        const float dx = 0.04f * std::sin (3.0f * animationPhase + (float) i) + r * std::cos (theta)
                         - r * std::sin (theta) * spread;
        const float dy = r * std::sin (theta) * spread + r * std::cos (theta);
        g.fillEllipse (cx + dx * sf * 0.33f - 1.0f, cy - dy * sf * 0.33f - 1.0f, 2.0f, 2.0f);
    }

    const int mx = x + s + 14, mw = juce::jmax (0, w - s - 14);
    paintMeterBar (g, { mx, y + 6, mw, juce::jmax (0, h / 2 - 12) }, texts::tourCorrelationMeter,
                   0.78f + 0.12f * std::sin (1.3f * animationPhase), ThemeColours::good);
    // The lower meter takes h - h / 2, so an odd height loses no pixel: 135 splits into 67 and 68.
    paintMeterBar (g, { mx, y + h / 2 + 6, mw, juce::jmax (0, h - h / 2 - 12) }, texts::tourWidthMeter, spread + 0.25f,
                   ThemeColours::info);
}

void WalkthroughOverlay::paintMeterBar (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label,
                                        float value, juce::Colour colour)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const int lw = juce::jmin (w, 42);

    g.setColour (ThemeColours::textDim);
    g.setFont (juce::Font (10.0f, juce::Font::plain));
    g.drawText (label, x, y, lw, h, juce::Justification::centredLeft, true);

    const int tw = juce::jmax (0, w - lw);
    // An odd height gets a track of 7 instead of 6, which keeps it centred: for h = 55 there are
    // 24 above and 24 below.
    const juce::Rectangle<float> track ((float) (x + lw), (float) (y + h / 2 - 3), (float) tw, (float) (6 + h % 2));
    g.setColour (ThemeColours::surface);
    g.fillRoundedRectangle (track, 3.0f);

    // A sliver stays even at 0, so the meter never looks missing.
    int n = (int) std::floor ((float) tw * value);

    if (n < 5)
        n = 4;

    g.setColour (colour);
    // The cap holds the fill inside the track for values above 1, and it also wins over the 4 px
    // minimum when the track itself is narrower.
    g.fillRoundedRectangle (track.withWidth ((float) juce::jmin (tw, n)), 3.0f);
}

} // namespace tonvo::editor
