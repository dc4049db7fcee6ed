/*
 * Checks each product's generated artwork folder against the ExpectedArtwork tables, running every
 * test once per product through a string parameter. The fixture maps the parameter to a product,
 * its folder and the bytes of SpriteInfo.bin. blockOffset turns a sprite's table position into the
 * byte offset of its block by summing the block sizes before it. The tests check PNG sizes and
 * formats, the exact set of files, the size and contents of the sprite data blocks against the
 * decoded base images, and the font files, which must be byte-identical in both products.
 */
#include "ArtworkFiles.h"
#include "ExpectedArtwork.h"

#include <gtest/gtest.h>

#include <set>

using namespace ArtworkFiles;

namespace
{
class ArtworkFilesTest : public testing::TestWithParam<std::string>
{
protected:
    const ExpectedArtwork::Product& product() const
    {
        // Any parameter other than "tone" selects rider.
        return GetParam() == "tone" ? ExpectedArtwork::tone() : ExpectedArtwork::rider();
    }
    juce::File dir() const { return folder (product().name); }

    std::vector<uint8_t> spriteInfo() const
    {
        juce::MemoryBlock data;
        // The load result is not checked: a missing file leaves the block empty, the vector comes
        // back empty and the size assertions in the tests fail instead.
        dir().getChildFile ("SpriteInfo.bin").loadFileAsData (data);
        auto* p = static_cast<const uint8_t*> (data.getData());
        return { p, p + data.getSize() };
    }

    // Offsets are recomputed from the start on each call. For tone, index 6 gives 24 + 24 + 24 +
    // 24 + 384 + 192 = 672, and index sprites.size() gives the whole file's expected size.
    size_t blockOffset (size_t index) const
    {
        size_t offset = 0;
        for (size_t i = 0; i < index; ++i)
            offset += ExpectedArtwork::blockSize (product().sprites[i]);
        return offset;
    }
};

// Sprite sheets and whole images are reduced to a name and a base size so the file checks can
// treat them alike.
struct Named
{
    juce::String name;
    int width, height;
};

// Sprites come first, in table order, then the whole images.
std::vector<Named> allImages (const ExpectedArtwork::Product& p)
{
    std::vector<Named> images;
    for (auto& s : p.sprites)
        images.push_back ({ s.name, s.width, s.height });
    for (auto& i : p.images)
        images.push_back ({ i.name, i.width, i.height });
    return images;
}
} // namespace

TEST_P (ArtworkFilesTest, EveryImageHasItsBaseSizeAndATwiceAsLargeTwin)
{
    for (auto& image : allImages (product()))
    {
        SCOPED_TRACE (image.name.toStdString());

        for (int scale : { 1, 2 })
        {
            // The @2x twin must be exactly twice the base size in both dimensions.
            auto file = dir().getChildFile (image.name + (scale == 2 ? "@2x.png" : ".png"));
            auto header = readPngHeader (file);
            ASSERT_TRUE (header.has_value()) << file.getFullPathName();
            EXPECT_EQ (header->width, scale * image.width);
            EXPECT_EQ (header->height, scale * image.height);
            EXPECT_EQ (header->bitDepth, 8);
            // Colour type 6 in a PNG header is truecolour with alpha.
            EXPECT_EQ (header->colourType, 6) << "8-bit RGBA expected";

            // Decoding catches files whose header is valid but whose data is not.
            auto pixels = decodePng (file);
            ASSERT_TRUE (pixels.has_value()) << "does not decode";
            EXPECT_EQ (pixels->width, scale * image.width);
        }
    }
}

TEST_P (ArtworkFilesTest, FolderHoldsExactlyTheImagesFontsAndFrameData)
{
    std::set<juce::String> expected { "SpriteInfo.bin" };
    for (auto* face : ExpectedArtwork::fontFaces())
        expected.insert (juce::String ("Inter-") + face + ".otf");
    for (auto& image : allImages (product()))
    {
        expected.insert (image.name + ".png");
        expected.insert (image.name + "@2x.png");
    }

    std::set<juce::String> found;
    for (auto& file : dir().findChildFiles (juce::File::findFiles, false))
        found.insert (file.getFileName());

    // Set equality fails on a missing file and on a stray one alike.
    EXPECT_EQ (found, expected);
    // with the background preset documents these make 151 (tone) and 103 (rider) resources
    EXPECT_EQ (expected.size(), std::string (product().name) == "tone" ? 144u : 102u);
}

TEST_P (ArtworkFilesTest, SpriteInfoHoldsOneBlockPerSpriteInTableOrder)
{
    const auto bytes = spriteInfo();
    // The size must equal blockOffset one past the last sprite, which is the sum of every block.
    EXPECT_EQ (bytes.size(), blockOffset (product().sprites.size()));

    if (std::string (product().name) == "rider")
    {
        EXPECT_EQ (bytes.size(), 405944u);
    }
}

TEST_P (ArtworkFilesTest, SpriteInfoBlocksAreBoundedAndSymmetric)
{
    const auto bytes = spriteInfo();
    ASSERT_EQ (bytes.size(), blockOffset (product().sprites.size()));

    for (size_t i = 0; i < product().sprites.size(); ++i)
    {
        auto& s = product().sprites[i];
        SCOPED_TRACE (s.name);
        // n frames of fw × fh pixels each; for trim that is 512 frames of 25 × 25.
        const int n = s.columns * s.rows, fw = s.width / s.columns, fh = s.height / s.rows;
        const auto base = blockOffset (i);
        auto rect = [&] (size_t index)
        { return readRect (bytes, base + 8 * index); };

        // Every rectangle of the block, n × (1 + columns + rows) in all, must be all-zero or have
        // positive width and height inside one frame.
        for (size_t k = 0; k < (size_t) (n * (1 + s.columns + s.rows)); ++k)
        {
            auto r = rect (k);
            const bool empty = r == Rect {};
            ASSERT_TRUE (empty || (0 <= r.left && r.left < r.right && r.right <= fw && 0 <= r.top && r.top < r.bottom && r.bottom <= fh))
                << "rectangle " << k << " out of the frame";
        }

        // columns of a row, then rows of a column: symmetric with empty diagonals
        for (int row = 0; row < s.rows; ++row)
            for (int c = 0; c < s.columns; ++c)
                for (int c2 = 0; c2 < s.columns; ++c2)
                {
                    // After the n frame rectangles comes one rectangle for each ordered pair (a,
                    // b) of frames in the same row, at n + (row × columns + a) × columns + b.
                    auto at = [&] (int a, int b)
                    { return rect ((size_t) (n + (row * s.columns + a) * s.columns + b)); };
                    EXPECT_EQ (at (c, c2), at (c2, c));
                    if (c == c2)
                    {
                        EXPECT_EQ (at (c, c), Rect {});
                    }
                }

        for (int col = 0; col < s.columns; ++col)
            for (int r = 0; r < s.rows; r += 7)
                for (int r2 = 0; r2 < s.rows; ++r2)
                {
                    // The last section starts after n + n × columns and pairs frames within a
                    // column; the outer row index steps by seven, so rows 0, 7, 14 and so on are
                    // checked against every row.
                    auto at = [&] (int a, int b)
                    { return rect ((size_t) (n + n * s.columns + (col * s.rows + a) * s.rows + b)); };
                    ASSERT_EQ (at (r, r2), at (r2, r));
                    if (r == r2)
                    {
                        ASSERT_EQ (at (r, r), Rect {});
                    }
                }
    }
}

TEST_P (ArtworkFilesTest, SpriteInfoDescribesThePixelsOfTheBaseImages)
{
    const auto bytes = spriteInfo();
    ASSERT_EQ (bytes.size(), blockOffset (product().sprites.size()));

    for (size_t i = 0; i < product().sprites.size(); ++i)
    {
        auto& s = product().sprites[i];
        SCOPED_TRACE (s.name);
        auto pixels = decodePng (dir().getChildFile (juce::String (s.name) + ".png"));
        ASSERT_TRUE (pixels.has_value());

        // every section for the small sheets and one sheet with four state columns; the
        // visible bounds of every frame for all
        const bool all = s.columns * s.rows <= 8 || std::string (s.name) == "trim";
        const auto expected = referenceBlock (*pixels, s.columns, s.rows, all);
        const auto base = blockOffset (i);

        for (size_t k = 0; k < expected.size(); ++k)
            ASSERT_EQ (readRect (bytes, base + 8 * k), expected[k]) << "rectangle " << k;
    }

    // a single frame whose pixels are all visible spans the whole frame
    auto& background = product().sprites.front();
    // The first sprite of each product is a single frame, so the file's first rectangle must cover
    // its whole base size.
    EXPECT_EQ (readRect (bytes, 0), (Rect { 0, 0, background.width, background.height }));
}

TEST_P (ArtworkFilesTest, FontsAreTheFiveInterFacesWithTheCharactersTheEditorsShow)
{
    // value texts (dB with the infinity sign, percentages, kHz), preset names, dialogs
    const juce::String needed = juce::CharPointer_UTF8 ("0123456789+-.,%*:;\"#@<>^|?\\/ ()'&!_"
                                                        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                        "\xe2\x88\x9e\xe2\x80\xa6\xc3\xa9\xc3\xbc\xc3\x9f");

    for (auto* face : ExpectedArtwork::fontFaces())
    {
        SCOPED_TRACE (face);
        auto file = dir().getChildFile (juce::String ("Inter-") + face + ".otf");
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));

        ArtworkFiles::Font font { { static_cast<const uint8_t*> (data.getData()), static_cast<const uint8_t*> (data.getData()) + data.getSize() } };
        EXPECT_TRUE (font.hasCffSignature()) << "OpenType with CFF outlines begins with OTTO";
        // Name record 6 must equal the file name without its extension.
        EXPECT_EQ (font.name (6), juce::String ("Inter-") + face);

        // Each character of needed is checked as a code point, and a failure reports it in hex.
        for (auto c : needed)
            EXPECT_TRUE (font.mapsCharacter (c)) << "no glyph for U+" << juce::String::toHexString ((int) c).toStdString();

        // the same file in both products
        juce::MemoryBlock other;
        // A missing counterpart leaves other empty, so the comparison fails.
        folder (std::string (product().name) == "tone" ? "rider" : "tone").getChildFile (file.getFileName()).loadFileAsData (other);
        EXPECT_TRUE (other == data);
    }
}

// The product names also name the test instances, e.g.
// Products/ArtworkFilesTest.FolderHoldsExactlyTheImagesFontsAndFrameData/tone.
INSTANTIATE_TEST_SUITE_P (Products, ArtworkFilesTest,
                          testing::Values ("tone", "rider"),
                          [] (const auto& info)
                          { return info.param; });
