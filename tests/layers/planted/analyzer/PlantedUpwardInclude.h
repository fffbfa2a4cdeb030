#pragma once

// Never built: the layer check's own test plants this file into the analyzer floor to
// prove that an include of a higher floor is caught.
#include "processor/TonvoAudioProcessor.h"
