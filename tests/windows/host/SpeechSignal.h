#pragma once

#include <vector>

/** Speech-like stereo test input: voiced phrases with a moving pitch and syllable envelopes at
    different levels, pauses, and a low noise bed. Built from additions and multiplications only,
    so every platform and compiler produces the same samples bit for bit. */
class SpeechSignal
{
public:
    /** frames of two channels, channel-major (left then right). */
    static std::vector<float> generate (double sampleRate, int frames);
};
