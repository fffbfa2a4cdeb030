#pragma once

#include "chat/BugReportOverlay.h"
#include "chat/ConsentOverlay.h"
#include "chat/OverlayCardLook.h"
#include "chat/WelcomeOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

//==============================================================================
// The chat's full-window cards besides the system notice: welcome, training consent,
// update offer and bug report. The chat owns one of each; its showOverlay puts a card
// over the whole plug-in window. Each starts hidden and takes every click itself
// while it shows, so nothing beneath it can be clicked. Message thread only.

/** The update offer card. */
class ChatUpdateOverlay : public ChatOverlayCard
{
public:
    std::function<void()> onDownload;
    std::function<void()> onFileOrPage;
    juce::String title, notes, savedTo;
    bool hasDirectInstaller = false;
    std::int32_t state = 0;
    float progress = -1.0f;                 ///< 0..1 of a download, -1 while its length is unknown
    juce::TextButton downloadButton { "DOWNLOAD NOW" };
    juce::TextButton laterButton { "LATER" };
    juce::TextButton fileButton { "SHOW FILE" };
};
