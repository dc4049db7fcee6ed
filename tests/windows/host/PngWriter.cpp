/*
 * Builds a PNG with a single IDAT chunk: each row gets a leading filter byte of 0, all rows are
 * deflated by zlib at level 6, and the chunks follow the signature in the order IHDR, IDAT, IEND.
 */
#include "PngWriter.h"

#include <zlib.h>

#include <fstream>

namespace
{
void putBigEndian (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back ((std::uint8_t) (v >> shift));
}

// A chunk is its data length, four type bytes, the data and a CRC; the CRC skips the first four
// bytes, so it covers type and data only.
void chunk (std::ofstream& file, const char* type, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> bytes;
    putBigEndian (bytes, (std::uint32_t) data.size());
    bytes.insert (bytes.end(), type, type + 4);
    bytes.insert (bytes.end(), data.begin(), data.end());
    putBigEndian (bytes, (std::uint32_t) crc32 (0, bytes.data() + 4, (uInt) (bytes.size() - 4)));
    file.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
}
} // namespace

bool writePng (const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height)
{
    // The buffer must hold exactly three bytes per pixel: 2 by 3 pixels need 18 bytes.
    if (width <= 0 || height <= 0 || rgb.size() != (size_t) width * (size_t) height * 3)
        return false;

    std::vector<std::uint8_t> raw;
    raw.reserve ((size_t) height * ((size_t) width * 3 + 1));
    for (int y = 0; y < height; ++y)
    {
        raw.push_back (0); // no filter
        raw.insert (raw.end(), rgb.begin() + (ptrdiff_t) y * width * 3, rgb.begin() + (ptrdiff_t) (y + 1) * width * 3);
    }

    // compressBound gives the worst-case size; the buffer is then cut to what compress2 actually
    // wrote.
    uLongf packedSize = compressBound ((uLong) raw.size());
    std::vector<std::uint8_t> packed (packedSize);
    if (compress2 (packed.data(), &packedSize, raw.data(), (uLong) raw.size(), 6) != Z_OK)
        return false;
    packed.resize (packedSize);

    std::vector<std::uint8_t> header;
    putBigEndian (header, (std::uint32_t) width);
    putBigEndian (header, (std::uint32_t) height);
    header.insert (header.end(), { 8, 2, 0, 0, 0 }); // 8-bit RGB

    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write ("\x89PNG\r\n\x1a\n", 8);
    chunk (file, "IHDR", header);
    chunk (file, "IDAT", packed);
    chunk (file, "IEND", {});
    // A failed open or any failed write leaves the stream false, which is what is returned.
    return (bool) file;
}
