/*
 * Stores a ReferenceFile as one flat binary stream: the magic bytes, the parameters with their
 * texts, each output's rate, block size, frame count and samples, then the editor size and pixels.
 * Numbers are written as their raw in-memory bytes, so a file reads back only on a machine with
 * the same layout. load reads the fields in the same order and gives up at the first short read or
 * out-of-range count.
 */
#include "ReferenceFile.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace
{
const char magic[8] = { 'Q', 'E', 'L', 'O', 'R', 'E', 'F', '2' };

struct Writer
{
    std::ofstream out;
    template <typename T>
    void value (T v)
    {
        out.write (reinterpret_cast<const char*> (&v), sizeof v);
    }
    // Strings are a 32-bit length followed by that many bytes, with no terminator.
    void text (const std::string& s)
    {
        value ((std::uint32_t) s.size());
        out.write (s.data(), (std::streamsize) s.size());
    }
};

struct Reader
{
    std::ifstream in;
    template <typename T>
    bool value (T& v)
    {
        return (bool) in.read (reinterpret_cast<char*> (&v), sizeof v);
    }
    bool text (std::string& s)
    {
        std::uint32_t n = 0;
        // Lengths over 1 << 20, that is 1,048,576 bytes, are rejected before any memory is
        // reserved.
        if (! value (n) || n > (1u << 20))
            return false;
        s.resize (n);
        return (bool) in.read (s.data(), n);
    }
};
} // namespace

bool ReferenceFile::save (const std::string& path) const
{
    Writer w { std::ofstream (path, std::ios::binary | std::ios::trunc) };
    w.out.write (magic, sizeof magic);
    w.value ((std::uint32_t) parameters.size());
    for (const auto& p : parameters)
    {
        w.text (p.title);
        w.text (p.units);
        w.value ((std::uint32_t) p.texts.size());
        for (const auto& t : p.texts)
            w.text (t);
    }
    w.value ((std::uint32_t) outputs.size());
    for (const auto& o : outputs)
    {
        w.value (o.sampleRate);
        w.value ((std::int32_t) o.blockSize);
        w.value ((std::int32_t) o.frames);
        // Writes samples.size() floats with no count of its own; load reads frames * 2, so samples
        // must hold exactly two channels of frames.
        w.out.write (reinterpret_cast<const char*> (o.samples.data()), (std::streamsize) (o.samples.size() * sizeof (float)));
    }
    w.value ((std::int32_t) editorWidth);
    w.value ((std::int32_t) editorHeight);
    // Likewise editorRgb must hold width * height * 3 bytes for the file to read back.
    w.out.write (reinterpret_cast<const char*> (editorRgb.data()), (std::streamsize) editorRgb.size());
    return (bool) w.out;
}

// A false return can leave members partly filled from the file.
bool ReferenceFile::load (const std::string& path)
{
    Reader r { std::ifstream (path, std::ios::binary) };
    char head[sizeof magic] = {};
    if (! r.in.read (head, sizeof head) || std::memcmp (head, magic, sizeof magic) != 0)
        return false;

    std::uint32_t count = 0;
    if (! r.value (count) || count > 10000)
        return false;
    parameters.assign (count, {});
    for (auto& p : parameters)
    {
        std::uint32_t texts = 0;
        if (! r.text (p.title) || ! r.text (p.units) || ! r.value (texts) || texts > 100)
            return false;
        p.texts.resize (texts);
        for (auto& t : p.texts)
            if (! r.text (t))
                return false;
    }

    if (! r.value (count) || count > 1000)
        return false;
    outputs.assign (count, {});
    for (auto& o : outputs)
    {
        std::int32_t block = 0, frames = 0;
        // Frame counts are checked before resizing: up to 1 << 24 frames per channel.
        if (! r.value (o.sampleRate) || ! r.value (block) || ! r.value (frames) || frames < 0 || frames > (1 << 24))
            return false;
        o.blockSize = block;
        o.frames = frames;
        o.samples.resize ((size_t) frames * 2);
        if (! r.in.read (reinterpret_cast<char*> (o.samples.data()), (std::streamsize) (o.samples.size() * sizeof (float))))
            return false;
    }

    std::int32_t width = 0, height = 0;
    if (! r.value (width) || ! r.value (height) || width < 0 || height < 0 || width > 8192 || height > 8192)
        return false;
    editorWidth = width;
    editorHeight = height;
    editorRgb.resize ((size_t) width * (size_t) height * 3);
    return (bool) r.in.read (reinterpret_cast<char*> (editorRgb.data()), (std::streamsize) editorRgb.size());
}

// Matches rate and block size exactly and returns the first hit, or null when none matches.
const ReferenceFile::Output* ReferenceFile::find (double sampleRate, int blockSize) const
{
    for (const auto& o : outputs)
        if (o.sampleRate == sampleRate && o.blockSize == blockSize)
            return &o;
    return nullptr;
}
