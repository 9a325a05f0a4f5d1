#pragma once

#include "framework/sound/SoundSource.h"

// A source that would apply each operation to a list of member sources:
// scripts know the class, nothing makes one yet.
class CombinedSoundSource : public SoundSource
{
public:
    CombinedSoundSource() : SoundSource(CombinedKind) {}
};
