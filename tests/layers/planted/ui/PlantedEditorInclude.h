#pragma once

// Never built: the layer check's own test plants this file into the shared look's floor
// to prove that an include of the window above the chat is caught.
#include "editor/TonvoPluginEditor.h"
