/*
 * Tests XmlGate, which screens a byte buffer before JUCE's XML parser. check returns an empty text
 * for an accepted document or a reason ending in a byte offset, and parse returns an element only
 * for accepted input, reporting the same reason through its error pointer. The cases cover
 * accepted forms up to the depth and attribute limits, each refused construct with its exact
 * reason, round trips of everything JUCE's writer produces, and the UTF-8 test on its own.
 */
#include <processor/XmlGate.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// Concatenates n copies of s; an n of zero or less gives an empty string.
std::string repeated (const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// Gives depth opening tags followed by depth closing ones; for example, nested (2) is
// <a><a></a></a>.
std::string nested (int depth)
{
    return repeated ("<a>", depth) + repeated ("</a>", depth);
}

// An empty element with count empty attributes named a0, a1 and so on; for example, count 2 gives
// <a a0="" a1=""/>.
std::string withAttributes (int count)
{
    std::string s = "<a";
    for (int i = 0; i < count; ++i)
        s += " a" + std::to_string (i) + "=\"\"";
    return s + "/>";
}

// Passes the length explicitly, so embedded zero bytes are checked rather than ending the text.
juce::String checkOf (const std::string& document)
{
    return XmlGate::check (document.data(), document.size());
}
} // namespace

TEST (XmlGate, PassesWellFormedDocumentsToJucesParser)
{
    struct Case
    {
        const char* what;
        std::string document;
    };
    // Edge forms that must pass, including the depth and attribute limits reached exactly and
    // characters given by references or multi-byte UTF-8.
    const Case cases[] = {
        { "a bare element", "<Qelo/>" },
        { "our chunk's form", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Qelo><PARAM id=\"speed\" value=\"0.5\"/><PRESET group=\"\" name=\"A\" modified=\"0\"/></Qelo>" },
        { "declaration in single quotes, standalone", "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\r\n<a/>" },
        { "byte-order mark", "\xef\xbb\xbf<?xml version=\"1.0\"?><a/>" },
        { "comments around and inside", "<!-- x --><a><!-- y -->text<!----></a>\n<!-- z -->\n" },
        { "CDATA", "<a><![CDATA[<?not a pi?> & ]]]]></a>" },
        { "predefined entities and character references", "<a b=\"&amp;&lt;&gt;&quot;&apos;&#1;&#x10FFFF;&#65534;&#x00000041;\">&#233;&#xe9;</a>" },
        { "quotes, '>' and spaces around '='", "<a b = '\"x>y\"' c\t=\n\"'\"></a >" },
        { "multi-byte UTF-8", "<a b=\"\xc3\xa9\xe2\x88\x9e\xf0\x9f\x98\x80\">\xe4\xb8\xad\xef\xbf\xbd</a>" },
        { "names with digits, dots, dashes, colons", "<a_1 x:y=\"1\" b.c-d=\"2\"><_z/></a_1>" },
        { "nested to the limit", nested (XmlGate::maxDepth) },
        { "as many attributes as allowed", withAttributes (XmlGate::maxAttributes) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // An empty reason means the document is accepted; parse must then return a tree and leave
        // error empty.
        EXPECT_EQ (checkOf (c.document), "");
        juce::String error;
        EXPECT_NE (XmlGate::parse (c.document.data(), c.document.size(), &error), nullptr);
        EXPECT_EQ (error, "");
    }
}

TEST (XmlGate, RefusesWhatJucesParserCannotBeTrustedWith)
{
    struct Case
    {
        const char* what;
        std::string document;
        const char* reason;
    };
    // Offsets count raw bytes from zero: in "<a>\0</a>" the zero byte is at byte 3. Both depth
    // cases stop at byte 96, where the 33rd "<a>" starts, since each tag takes three bytes. So
    // 30,000 levels fail at the same place as one level too many.
    const Case cases[] = {
        // The faults found: a hang, reads past the text, a stack overflow.
        { "processing instruction inside the root", "<Qelo><?a?>x</Qelo>", "a processing instruction (byte 6)" },
        { "unterminated character reference", "<Qelo>&#x", "malformed character reference (byte 9)" },
        { "UTF-8 cut at the end", "<Qelo>\xc3", "invalid UTF-8 (byte 6)" },
        { "UTF-8 cut in an attribute", "<P a=\"\xe0", "invalid UTF-8 (byte 6)" },
        { "30,000 nested elements", nested (30000), "elements nested too deep (byte 96)" },
        { "one level too deep", nested (XmlGate::maxDepth + 1), "elements nested too deep (byte 96)" },

        { "invalid lead byte", "<a>\xff</a>", "invalid UTF-8 (byte 3)" },
        { "overlong encoding", "<a>\xc0\xaf</a>", "invalid UTF-8 (byte 3)" },
        { "overlong three-byte encoding", "<a>\xe0\x80\xaf</a>", "invalid UTF-8 (byte 3)" },
        { "surrogate", "<a>\xed\xa0\x80</a>", "invalid UTF-8 (byte 3)" },
        { "past U+10FFFF", "<a>\xf4\x90\x80\x80</a>", "invalid UTF-8 (byte 3)" },
        { "zero byte", std::string ("<a>\0</a>", 8), "a character XML does not allow (byte 3)" },
        { "control character", "<a b=\"\x01\"/>", "a character XML does not allow (byte 6)" },
        { "U+FFFF", "<a>\xef\xbf\xbf</a>", "a character XML does not allow (byte 3)" },

        { "internal DTD", "<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", "a document type definition or other declaration (byte 0)" },
        { "external DTD", "<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM \"/etc/passwd\"><a/>", "a document type definition or other declaration (byte 21)" },
        { "unknown entity", "<a>&x;</a>", "an entity other than the predefined ones (byte 4)" },
        { "entity in other case", "<a>&AMP;</a>", "an entity other than the predefined ones (byte 4)" },
        { "entity without ';'", "<a b=\"&amp\"/>", "an entity other than the predefined ones (byte 7)" },
        { "reference to zero", "<a>&#0;</a>", "character reference to an invalid code point (byte 7)" },
        { "reference to a surrogate", "<a>&#xD800;</a>", "character reference to an invalid code point (byte 11)" },
        { "reference past U+10FFFF", "<a>&#x110000;</a>", "character reference past U+10FFFF (byte 11)" },
        { "reference with nine digits", "<a>&#000000065;</a>", "malformed character reference (byte 13)" },
        { "upper-case X", "<a>&#X41;</a>", "malformed character reference (byte 5)" },
        { "empty reference", "<a>&#;</a>", "malformed character reference (byte 5)" },

        { "declaration not at the start", " <?xml version=\"1.0\"?><a/>", "a processing instruction (byte 1)" },
        { "processing instruction before the root", "<?xml-stylesheet href=\"x\"?><a/>", "a processing instruction (byte 0)" },
        { "processing instruction after the root", "<a/><?a?>", "a processing instruction (byte 4)" },
        { "declaration without a version", "<?xml encoding=\"UTF-8\"?><a/>", "declaration without a version (byte 5)" },
        { "another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", "an encoding other than UTF-8 (byte 41)" },
        { "unknown version", "<?xml version=\"2.0\"?><a/>", "unknown XML version (byte 19)" },

        { "duplicate attribute", "<PARAM id=\"speed\" value=\"0.1\" value=\"0.9\"/>", "duplicate attribute (byte 43)" },
        { "too many attributes", withAttributes (XmlGate::maxAttributes + 1), "too many attributes (byte 444)" },
        { "attribute without quotes", "<a b=1/>", "attribute value without quotes (byte 5)" },
        { "attribute without a value", "<a b/>", "attribute without a value (byte 4)" },
        { "no space between attributes", "<a b=\"1\"c=\"2\"/>", "malformed tag (byte 8)" },
        { "'<' in an attribute value", "<a b=\"<\"/>", "'<' inside an attribute value (byte 6)" },
        { "comment among the attributes", "<a <!-- c --> b=\"1\"/>", "malformed attribute (byte 3)" },
        { "non-ASCII name", "<\xc3\xa9/>", "malformed tag (byte 1)" },
        { "mismatched end tag", "<a></b>", "end tag does not match its start tag (byte 6)" },
        { "unclosed element", "<a><b/>", "unclosed element (byte 7)" },
        { "unterminated tag", "<a", "unterminated tag (byte 2)" },
        { "two roots", "<a/><b/>", "content after the root element (byte 4)" },
        { "text after the root", "<a/>x", "content after the root element (byte 4)" },
        { "text before the root", "x<a/>", "no root element (byte 0)" },
        { "']]>' in text", "<a>]]></a>", "']]>' in text (byte 3)" },
        { "'--' inside a comment", "<a><!-- a -- b --></a>", "'--' inside a comment (byte 10)" },
        { "unterminated comment", "<a><!-- x", "unterminated comment (byte 9)" },
        { "unterminated CDATA", "<a><![CDATA[x", "unterminated CDATA section (byte 13)" },
        { "declaration inside an element", "<a><!ELEMENT a ANY></a>", "a declaration inside an element (byte 3)" },
        { "white space only", " \r\n", "no root element (byte 3)" },
        { "empty", "", "empty document" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // parse must return null and give the same reason as check.
        EXPECT_EQ (checkOf (c.document), c.reason);
        juce::String error;
        EXPECT_EQ (XmlGate::parse (c.document.data(), c.document.size(), &error), nullptr);
        EXPECT_EQ (error, c.reason);
    }

    // A null buffer of length zero counts as an empty document.
    EXPECT_EQ (XmlGate::check (nullptr, 0), "empty document");
}

TEST (XmlGate, EverythingJucesWriterWritesPassesAndReadsBackTheSame)
{
    // Every character JUCE's strings hold, in attribute values (where the writer escapes all
    // control characters) and as text, at two levels, written in both of the writer's forms.
    juce::String all;
    // Every code point from 1 up to 0x7FF, then chosen values near the ends of the higher ranges
    // and beyond U+FFFF.
    for (juce::juce_wchar c = 1; c < 0x800; ++c)
        all += juce::String::charToString (c);
    for (juce::juce_wchar c : { 0xd7ffu, 0xe000u, 0xfffdu, 0xfffeu, 0xffffu, 0x10000u, 0x1f600u, 0x10ffffu })
        all += juce::String::charToString (c);

    juce::XmlElement root ("Qelo");
    root.setAttribute ("all", all);
    auto* child = root.createNewChildElement ("PRESET");
    child->setAttribute ("name", all.substring (700) + all.substring (0, 40));
    child->setAttribute ("group", "");
    // Carriage returns are removed from the text before writing, so only the attribute values
    // carry them.
    root.createNewChildElement ("TEXT")->addTextElement (all.removeCharacters ("\r"));

    // Both the default indented form and the single-line form must pass the gate and parse back
    // equivalent to root.
    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine() })
    {
        const auto text = root.toString (format);
        const auto bytes = text.toStdString();
        ASSERT_EQ (checkOf (bytes), "");

        const auto parsed = XmlGate::parse (bytes.data(), bytes.size());
        ASSERT_NE (parsed, nullptr);
        // Passing false makes attribute order count in the comparison.
        EXPECT_TRUE (parsed->isEquivalentTo (&root, false));
    }
}

TEST (XmlGate, Utf8IsStrict)
{
    struct Case
    {
        std::string bytes;
        bool valid;
    };
    // A zero byte counts as valid UTF-8 here; as the zero-byte case above shows, it is the XML
    // character rule in check that refuses it.
    const Case cases[] = {
        { "", true },
        { "plain", true },
        { "\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", true }, // each length's ends
        { std::string ("a\0b", 3), true },
        { "\x80", false },
        { "\xc1\xbf", false },
        { "\xe0\x9f\xbf", false },
        { "\xf0\x8f\xbf\xbf", false },
        { "\xed\xbf\xbf", false },
        { "\xf4\x90\x80\x80", false },
        { "\xf8\x88\x80\x80\x80", false },
        { "\xe2\x88", false },
        { "\xe2\x28\xa1", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlGate::isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());
}
