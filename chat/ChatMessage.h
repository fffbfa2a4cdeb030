#pragma once

// The transcript's message type is the prompt library's, which reads conversations too.
#include "prompts/ChatMessage.h"
