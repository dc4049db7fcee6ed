#pragma once

#include <juce_core/juce_core.h>

#include <exception>

/** A preset operation that failed; the message is shown to the user as it stands. */
class PresetException : public std::exception
{
public:
    explicit PresetException (const juce::String& text)
        : message (text)
    {
    }

    const char* what() const noexcept override { return message.toRawUTF8(); }

    juce::String message;
};
