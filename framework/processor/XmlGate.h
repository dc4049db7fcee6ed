#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The only way outside XML (session chunks, preset files, settings files) reaches JUCE's
    parser: the raw bytes must first pass a strict well-formedness check.

    Refused: invalid or overlong UTF-8 and characters XML does not allow; a document type
    definition; any processing instruction other than the declaration at the very start;
    entities other than the five predefined ones; numeric references to anything but a code
    point from U+0001 to U+10FFFF outside the surrogates; non-ASCII names; duplicate
    attributes; mismatched or unclosed tags; anything but comments and white space around the
    root element; nesting deeper than maxDepth or more than maxAttributes on one element. A declaration may only name UTF-8. */
class XmlGate
{
public:
    /** Why the document is refused, or empty when it passes. */
    static juce::String check (const void* data, size_t numBytes);

    /** Checks the bytes and only then hands them to JUCE's parser. Null when refused, with the
        reason in error when it is given. */
    static std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes, juce::String* error = nullptr);

    /** True when the bytes are UTF-8 without overlong forms, surrogates, code points past
        U+10FFFF or cut sequences. */
    static bool isValidUtf8 (const void* data, size_t numBytes);

    /** Elements inside elements: our documents use two or three levels. */
    static constexpr int maxDepth = 32;

    /** Attributes of one element: ours have at most three. */
    static constexpr int maxAttributes = 64;

    XmlGate() = delete;
};
