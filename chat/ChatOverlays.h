#pragma once

#include "chat/BugReportOverlay.h"
#include "chat/ConsentOverlay.h"
#include "chat/OverlayCardLook.h"
#include "chat/UpdateOverlay.h"
#include "chat/WelcomeOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

//==============================================================================
// The chat's full-window cards besides the system notice: welcome, training consent,
// update offer and bug report. The chat's cards part owns one of each and puts a card
// over the whole plug-in window. Each starts hidden and takes every click itself
// while it shows, so nothing beneath it can be clicked. Message thread only.
