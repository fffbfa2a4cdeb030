/*
 * Lays the chat's cards over the top-level window through showOverlay, which sizes a card, makes
 * it visible and raises it. The openers store their callbacks, call showOverlay and then force a
 * layout; later update and report calls change the open card's state. Notices take the same path
 * but also keep a queue: showSystemNotice shows or appends, withdrawNotice removes, and opening
 * another card empties it. A card takes the window's size at the moment it is shown, so layOut has
 * to run when the panel's size changes.
 */
#include "chat/ChatCards.h"

#include "chat/ChatTexts.h"
#include "ui/ThemeColours.h"

#include <algorithm>

using namespace tonvo::ui;

namespace texts = tonvo::chat::texts;

namespace tonvo::chat
{

void ChatCards::addToPanel()
{
    panel.addChildComponent (welcomeOverlay);
    panel.addChildComponent (systemNotice);
}

//==============================================================================
void ChatCards::showSystemNotice (const juce::String& key, const juce::String& title, const juce::String& body)
{
    // Suppression is tested before the queue, so a suppressed key neither shows nor waits.
    if (SystemNoticeOverlay::isNoticeSuppressed (key))
        return;

    if (! systemNotice.isVisible())
    {
        systemNotice.setNotice (key, title, body);
        showOverlay (systemNotice);
        return;
    }

    // Only the notice on screen is compared: a key already waiting may wait twice.
    if (key != systemNotice.key)
        systemNotice.queue.push_back ({ key, title, body });
}

void ChatCards::showOverlay (juce::Component& overlay)
{
    // With notice A on screen and B waiting, opening the consent card drops both. The notice
    // itself must skip this, or it would lose its own key and queue.
    if (&overlay != &systemNotice)
    {
        systemNotice.queue.clear();
        systemNotice.key.clear();
        systemNotice.setVisible (false);
    }

    juce::Component* top = &panel;

    // Ends at the panel itself while it has no parent.
    while (top->getParentComponent() != nullptr)
        top = top->getParentComponent();

    overlay.setVisible (true);
    // JUCE does nothing here if the card is already a child of this window, so toFront below is
    // what raises a card shown a second time.
    top->addChildComponent (overlay);
    overlay.setBounds (0, 0, top->getWidth(), top->getHeight());
    overlay.toFront (false);
}

bool ChatCards::isNoticeUp (const juce::String& key) const
{
    // Visibility is tested too, so a key left in a hidden notice does not count.
    if (systemNotice.isVisible() && systemNotice.key == key)
        return true;

    return std::any_of (systemNotice.queue.begin(), systemNotice.queue.end(),
                        [&key] (const QueuedNotice& waiting)
                        { return waiting.key == key; });
}

void ChatCards::withdrawNotice (const juce::String& key)
{
    auto& queue = systemNotice.queue;
    // The queue is purged before the dismissal, which brings up the next waiting notice: with A on
    // screen and A, B waiting, the other order would show A again.
    queue.erase (std::remove_if (queue.begin(), queue.end(), [&key] (const QueuedNotice& waiting)
                                 { return waiting.key == key; }),
                 queue.end());

    if (systemNotice.isVisible() && systemNotice.key == key)
        systemNotice.dismiss();
}

void ChatCards::layOut()
{
    if (systemNotice.isVisible())
    {
        const auto* top = panel.getTopLevelComponent();
        systemNotice.setBounds (0, 0, top->getWidth(), top->getHeight());
    }

    // A card that has no parent yet is skipped; showOverlay sizes it when it opens.
    for (juce::Component* overlay : { static_cast<juce::Component*> (&welcomeOverlay),
                                      static_cast<juce::Component*> (&consentOverlay),
                                      static_cast<juce::Component*> (&updateOverlay),
                                      static_cast<juce::Component*> (&bugReportOverlay) })
        if (auto* parent = overlay->getParentComponent())
            overlay->setBounds (parent->getLocalBounds());
}

void ChatCards::lookAndFeelChanged()
{
    auto& report = bugReportOverlay.reportEditor;
    report.setColour (juce::TextEditor::backgroundColourId, ThemeColours::surface);
    report.setColour (juce::TextEditor::textColourId, ThemeColours::text);
    report.setColour (juce::TextEditor::outlineColourId, ThemeColours::divider);
}

//==============================================================================
void ChatCards::openBugReport (std::function<void (const juce::String&)> onSend)
{
    bugReportOverlay.onSend = std::move (onSend);
    showOverlay (bugReportOverlay);

    bugReportOverlay.reportEditor.clear();
    bugReportOverlay.setState (BugReportOverlay::BugReportState::idle);
    bugReportOverlay.repaint();
    bugReportOverlay.setVisible (true);
    bugReportOverlay.toFront (false);
    // Focus comes after showOverlay, because JUCE gives it to a component that is showing and
    // toFront (false) does not take it.
    bugReportOverlay.reportEditor.grabKeyboardFocus();
    bugReportOverlay.resized();
}

void ChatCards::setBugReportState (BugReportOverlay::BugReportState state)
{
    bugReportOverlay.setState (state);
}

void ChatCards::showConsent (std::function<void()> onAccepted)
{
    consentOverlay.onAccepted = std::move (onAccepted);
    showOverlay (consentOverlay);
    // setBounds calls resized just when the size changes, so a card reopened in a window of the
    // same size is laid out by this call.
    consentOverlay.resized();
}

void ChatCards::showWelcome (std::function<void (bool dontShowAgain)> onDismiss)
{
    welcomeOverlay.onDismiss = std::move (onDismiss);
    showOverlay (welcomeOverlay);
    welcomeOverlay.resized();
}

//==============================================================================
void ChatCards::offerUpdate (const juce::String& title, const juce::String& notes, bool hasDirectInstaller,
                             std::function<void()> onDownload, std::function<void()> onFileOrPage)
{
    auto& card = updateOverlay;
    card.title = title;
    card.notes = notes;
    card.hasDirectInstaller = hasDirectInstaller;
    card.downloadButton.setButtonText (hasDirectInstaller ? texts::updateDownloadNow : texts::updateOpenDownloadPage);
    card.onDownload = std::move (onDownload);
    card.onFileOrPage = std::move (onFileOrPage);
    card.setState (UpdateOverlay::UpdateOverlayState::offer);
    // Texts, callbacks and state are in place before the card becomes visible, so a reused card
    // does not open on an earlier offer.
    showOverlay (card);
    card.resized();
}

void ChatCards::showUpdateDownloading (float progress)
{
    updateOverlay.progress = progress;
    updateOverlay.setState (UpdateOverlay::UpdateOverlayState::downloading);
}

void ChatCards::showUpdateProgress (float progress)
{
    updateOverlay.progress = progress;
    updateOverlay.repaint();
}

void ChatCards::showUpdateDownloaded (const juce::String& savedTo)
{
    updateOverlay.savedTo = savedTo;
    updateOverlay.setState (UpdateOverlay::UpdateOverlayState::downloaded);
}

void ChatCards::showUpdateFailed()
{
    updateOverlay.setState (UpdateOverlay::UpdateOverlayState::failed);
}

void ChatCards::hideUpdate()
{
    // The card keeps its state, callbacks and parent; the next offer overwrites the first two.
    updateOverlay.setVisible (false);
}

} // namespace tonvo::chat
