/*
 * Screens XML bytes before JUCE's parser sees them, returning the reason for a refusal or
 * accepting the document. The scanner first checks the whole buffer as valid UTF-8 made of XML
 * characters, then makes one pass over the optional byte-order mark and declaration, the comments
 * around the root, and the root element with its attributes, references, comments and CDATA. It
 * tracks open elements in a vector, not by recursion, bounded by maxDepth and maxAttributes. parse
 * runs that check, drops the byte-order mark and hands the text to juce::XmlDocument. isValidUtf8
 * uses only the UTF-8 decoder.
 */
#include "XmlGate.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace
{
using Byte = unsigned char;

/** Length (1 to 4) of the UTF-8 sequence at p and its code point; 0 when the sequence is cut,
    overlong, a surrogate or past U+10FFFF. */
int decodeUtf8 (const Byte* p, const Byte* end, juce::uint32& codePoint)
{
    const Byte lead = *p;

    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }

    int length = 0;
    juce::uint32 smallest = 0;

    // Lead bytes 0xc0 and 0xc1 could only start overlong two-byte forms, and 0xf5 and above only
    // code points past U+10FFFF, so both fall to the refusal below.
    if (lead >= 0xc2 && lead <= 0xdf)
    {
        length = 2;
        codePoint = lead & 0x1fu;
        smallest = 0x80;
    }
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        codePoint = lead & 0x0fu;
        smallest = 0x800;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        codePoint = lead & 0x07u;
        smallest = 0x10000;
    }
    else
    {
        return 0;
    }

    // A sequence cut off by the end of the buffer is refused before any continuation byte is read.
    if (end - p < length)
        return 0;

    for (int i = 1; i < length; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;

        // For e2 82 ac: the lead gives 0x2, then (0x2 << 6) | 0x02 is 0x82, then (0x82 << 6) |
        // 0x2c is 0x20ac, with length 3.
        codePoint = (codePoint << 6) | (p[i] & 0x3fu);
    }

    // The smallest value refuses overlong forms: e0 80 80 decodes to 0, which is below 0x800.
    if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return 0;

    return length;
}

bool isXmlChar (juce::uint32 c)
{
    // Leaves out the other control characters, the surrogates, and U+FFFE and U+FFFF.
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
}

bool isSpace (Byte c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Names are ASCII only, so a tag or attribute name starting with any other letter is refused as
// malformed.
bool isNameStart (Byte c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
bool isNameChar (Byte c) { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

int hexDigit (Byte c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/** A single pass over bytes already known to be valid UTF-8 made of XML characters: every
    delimiter is ASCII, and the bytes of longer sequences never look like one. */
class Scanner
{
public:
    Scanner (const Byte* data, size_t numBytes)
        : start (data)
        , p (data)
        , end (data + numBytes)
    {
    }

    juce::String run()
    {
        // Every later step walks the buffer byte by byte: this check ensures any byte it finds is
        // part of a valid XML character.
        if (! characters())
            return error;

        if (at ("\xef\xbb\xbf"))
            p += 3;

        // The test on the sixth byte keeps "<?xml-stylesheet" from counting as the declaration;
        // such a name then fails as a processing instruction.
        if (at ("<?xml") && p + 5 < end && (isSpace (p[5]) || p[5] == '?'))
            if (! declaration())
                return error;

        // An accepted document leaves the error empty, so an empty return means success.
        if (miscellany() && root() && miscellany())
        {
            if (p != end)
                fail ("content after the root element");
        }

        return error;
    }

private:
    bool fail (const char* what)
    {
        // Only the first failure is recorded, with the byte offset where p stood.
        if (error.isEmpty())
            error = juce::String (what) + " (byte " + juce::String ((juce::int64) (p - start)) + ")";
        return false;
    }

    bool at (const char* text) const
    {
        const auto length = std::char_traits<char>::length (text);
        return (size_t) (end - p) >= length && std::memcmp (p, text, length) == 0;
    }

    bool skipSpace()
    {
        const auto* before = p;
        while (p < end && isSpace (*p))
            ++p;
        return p != before;
    }

    bool characters()
    {
        juce::uint32 c = 0;
        for (; p < end;)
        {
            const int length = decodeUtf8 (p, end, c);
            if (length == 0)
                return fail ("invalid UTF-8");
            if (! isXmlChar (c))
                return fail ("a character XML does not allow");
            p += length;
        }

        // Rewinds to the start, because the checking pass left p at the end.
        p = start;
        return true;
    }

    std::string_view name()
    {
        const auto* first = p;
        if (p < end && isNameStart (*p))
            while (++p < end && isNameChar (*p))
            {
            }
        return { reinterpret_cast<const char*> (first), (size_t) (p - first) };
    }

    /** The declaration: version, then optionally encoding (UTF-8 only) and standalone. */
    bool declaration()
    {
        p += 5;

        auto pseudoAttribute = [this] (const char* expected, std::string_view& value)
        {
            const auto* before = p;
            // A missing optional pseudo-attribute restores p and returns false with no error set.
            // Callers tell absence from failure by whether the error is empty.
            if (! skipSpace() || name() != expected)
            {
                p = before;
                return false;
            }

            skipSpace();
            if (p == end || *p != '=')
                return fail ("malformed declaration");
            ++p;
            skipSpace();

            if (p == end || (*p != '"' && *p != '\''))
                return fail ("malformed declaration");
            const Byte quote = *p++;
            const auto* first = p;
            // A value stops at '<' or '&', and then fails because no closing quote follows.
            while (p < end && *p != quote && *p != '<' && *p != '&')
                ++p;
            if (p == end || *p != quote)
                return fail ("malformed declaration");
            value = { reinterpret_cast<const char*> (first), (size_t) (p++ - first) };
            return true;
        };

        std::string_view value;
        if (! pseudoAttribute ("version", value))
            return fail ("declaration without a version");
        // The version must be "1." with at least one digit after it: "1.0" passes, while "1." and
        // "2.0" fail.
        if (value.size() < 3 || value.substr (0, 2) != "1." || ! std::all_of (value.begin() + 2, value.end(), [] (char c)
                                                                              { return c >= '0' && c <= '9'; }))
            return fail ("unknown XML version");

        if (pseudoAttribute ("encoding", value))
        {
            if (! juce::String (value.data(), value.size()).equalsIgnoreCase ("UTF-8"))
                return fail ("an encoding other than UTF-8");
        }
        else if (error.isNotEmpty())
        {
            return false;
        }

        if (pseudoAttribute ("standalone", value))
        {
            if (value != "yes" && value != "no")
                return fail ("malformed declaration");
        }
        else if (error.isNotEmpty())
        {
            return false;
        }

        skipSpace();
        if (! at ("?>"))
            return fail ("malformed declaration");
        p += 2;
        return true;
    }

    bool comment()
    {
        // Skips "<!--". Any "--" not directly followed by '>' then refuses the comment.
        p += 4;
        for (; p < end; ++p)
        {
            if (*p == '-' && p + 1 < end && p[1] == '-')
            {
                if (p + 2 < end && p[2] == '>')
                {
                    p += 3;
                    return true;
                }
                return fail ("'--' inside a comment");
            }
        }
        return fail ("unterminated comment");
    }

    /** Comments and white space, before or after the root element. */
    bool miscellany()
    {
        for (;;)
        {
            skipSpace();
            if (at ("<!--"))
            {
                if (! comment())
                    return false;
            }
            else if (at ("<?"))
            {
                // Processing instructions and declarations are refused outside the root as well as
                // inside it.
                return fail ("a processing instruction");
            }
            else if (at ("<!"))
            {
                return fail ("a document type definition or other declaration");
            }
            else
            {
                return true;
            }
        }
    }

    /** A reference after '&': one of the five predefined entities or a character reference. */
    bool reference()
    {
        ++p;
        for (const char* entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            if (at (entity))
            {
                p += std::char_traits<char>::length (entity);
                return true;
            }
        }

        if (p == end || *p != '#')
            return fail ("an entity other than the predefined ones");
        ++p;

        const bool hex = p < end && *p == 'x';
        if (hex)
            ++p;

        juce::uint32 codePoint = 0;
        int digits = 0;
        for (; p < end && *p != ';'; ++p)
        {
            const int d = hex ? hexDigit (*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
            // Ten or more digits are refused. Checking the limit after each digit keeps the sum in
            // 32 bits: the largest value before a multiply is 0x10ffff, and 0x10ffff * 16 + 15
            // still fits.
            if (d < 0 || ++digits > 8)
                return fail ("malformed character reference");
            codePoint = codePoint * (hex ? 16u : 10u) + (juce::uint32) d;
            if (codePoint > 0x10ffff)
                return fail ("character reference past U+10FFFF");
        }

        if (p == end || digits == 0)
            return fail ("malformed character reference");
        ++p;

        // Refuses "&#0;" and surrogate references; nothing more is checked here.
        if (codePoint == 0 || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return fail ("character reference to an invalid code point");
        return true;
    }

    /** A start tag at '<'; adds the name to the open elements unless the tag closes itself. */
    bool startTag (std::vector<std::string_view>& open)
    {
        // The depth limit is checked before a tag is read, so open never grows past maxDepth.
        if ((int) open.size() >= XmlGate::maxDepth)
            return fail ("elements nested too deep");

        ++p;
        const auto tagName = name();
        if (tagName.empty())
            return fail ("malformed tag");

        // The member is reused for every tag, so it holds only the current tag's names.
        attributeNames.clear();

        for (;;)
        {
            const bool spaced = skipSpace();
            if (p == end)
                return fail ("unterminated tag");

            if (at ("/>"))
            {
                p += 2;
                break;
            }

            if (*p == '>')
            {
                ++p;
                open.push_back (tagName);
                break;
            }

            // Each attribute must follow white space: in <a b="1"c="2"> the second attribute fails
            // here.
            if (! spaced)
                return fail ("malformed tag");

            const auto attributeName = name();
            if (attributeName.empty())
                return fail ("malformed attribute");
            if ((int) attributeNames.size() >= XmlGate::maxAttributes)
                return fail ("too many attributes");
            attributeNames.push_back (attributeName);

            skipSpace();
            if (p == end || *p != '=')
                return fail ("attribute without a value");
            ++p;
            skipSpace();

            if (p == end || (*p != '"' && *p != '\''))
                return fail ("attribute value without quotes");
            const Byte quote = *p++;

            for (;;)
            {
                if (p == end)
                    return fail ("unterminated attribute value");
                if (*p == quote)
                {
                    ++p;
                    break;
                }
                if (*p == '<')
                    return fail ("'<' inside an attribute value");
                if (*p == '&')
                {
                    if (! reference())
                        return false;
                }
                else
                {
                    ++p;
                }
            }
        }

        // Sorting the names, which are views into the buffer, puts equal ones side by side, so one
        // pass finds any duplicate.
        std::sort (attributeNames.begin(), attributeNames.end());
        if (std::adjacent_find (attributeNames.begin(), attributeNames.end()) != attributeNames.end())
            return fail ("duplicate attribute");

        return true;
    }

    bool endTag (std::vector<std::string_view>& open)
    {
        p += 2;
        // open is never empty here, because root calls this only while an element is open.
        if (name() != open.back())
            return fail ("end tag does not match its start tag");
        skipSpace();
        if (p == end || *p != '>')
            return fail ("malformed end tag");
        ++p;
        open.pop_back();
        return true;
    }

    /** The root element and everything inside it, without recursion. */
    bool root()
    {
        if (p == end || *p != '<')
            return fail ("no root element");

        std::vector<std::string_view> open;
        if (! startTag (open))
            return false;

        // The loop ends as soon as the root's end tag pops the last name. Nesting depth is
        // therefore limited by maxDepth, not by the call stack.
        while (! open.empty())
        {
            if (p == end)
                return fail ("unclosed element");

            if (*p == '&')
            {
                if (! reference())
                    return false;
            }
            else if (*p != '<')
            {
                if (at ("]]>"))
                    return fail ("']]>' in text");
                ++p;
            }
            else if (at ("</"))
            {
                if (! endTag (open))
                    return false;
            }
            else if (at ("<!--"))
            {
                if (! comment())
                    return false;
            }
            else if (at ("<![CDATA["))
            {
                p += 9;
                // CDATA content is skipped without further checks; the first pass already checked
                // its characters.
                while (p < end && ! at ("]]>"))
                    ++p;
                if (p == end)
                    return fail ("unterminated CDATA section");
                p += 3;
            }
            else if (at ("<?"))
            {
                return fail ("a processing instruction");
            }
            else if (at ("<!"))
            {
                return fail ("a declaration inside an element");
            }
            else if (! startTag (open))
            {
                return false;
            }
        }

        return true;
    }

    const Byte* const start;
    const Byte* p;
    const Byte* const end;
    std::vector<std::string_view> attributeNames;
    juce::String error;
};
} // namespace

juce::String XmlGate::check (const void* data, size_t numBytes)
{
    // A null pointer or a zero length is refused before the scanner sees it.
    if (data == nullptr || numBytes == 0)
        return "empty document";

    return Scanner (static_cast<const Byte*> (data), numBytes).run();
}

std::unique_ptr<juce::XmlElement> XmlGate::parse (const void* data, size_t numBytes, juce::String* error)
{
    auto refuse = [error] (const juce::String& why)
    {
        if (error != nullptr)
            *error = why;
        return std::unique_ptr<juce::XmlElement>();
    };

    // JUCE's strings count bytes in an int.
    if (numBytes > (size_t) std::numeric_limits<int>::max())
        return refuse ("document too large");

    if (const auto why = check (data, numBytes); why.isNotEmpty())
        return refuse (why);

    auto* text = static_cast<const char*> (data);
    auto length = (int) numBytes;
    // The scanner accepted a byte-order mark, so it is dropped before the text is handed to JUCE's
    // parser.
    if (length >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        length -= 3;
    }

    juce::XmlDocument document (juce::String::fromUTF8 (text, length));
    auto xml = document.getDocumentElement();
    // A document the scanner accepts but JUCE still rejects is refused with JUCE's own error text.
    if (xml == nullptr)
        return refuse (document.getLastParseError());

    // On success the caller's error text is cleared, so it never holds a stale reason.
    if (error != nullptr)
        error->clear();
    return xml;
}

bool XmlGate::isValidUtf8 (const void* data, size_t numBytes)
{
    const auto* p = static_cast<const Byte*> (data);
    const auto* end = p + numBytes;
    juce::uint32 c = 0;

    // Checks only the encoding, not which characters XML allows. An empty buffer is valid.
    while (p < end)
    {
        const int length = decodeUtf8 (p, end, c);
        if (length == 0)
            return false;
        p += length;
    }

    return true;
}
