#pragma once

// Never built: the layer check's own test plants this file into the chat's floor to
// prove that an include of the window, which owns the chat, is caught.
#include "editor/TonvoPluginEditor.h"
