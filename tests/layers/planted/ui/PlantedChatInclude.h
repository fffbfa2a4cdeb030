#pragma once

// Never built: the layer check's own test plants this file into the shared look's floor
// to prove that an include of the chat, which paints with it, is caught.
#include "chat/ChatComponent.h"
