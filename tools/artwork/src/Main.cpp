// Draws every image of one product's editor at 1x and "@2x", writes its PNG files, its
// SpriteInfo.bin, its compiled-in sprite table and a preview of the composed editor.
//
// qelo_artwork_generator --product tone|rider --manifest <file> --fonts <folder>
//                        --out <folder> --sources <folder> --previews <folder>

#include "Art.h"
#include "Manifest.h"
#include "Preview.h"
#include "SpriteInfo.h"
#include "TableWriter.h"

#include <juce_events/juce_events.h>

#include <future>
#include <iostream>
#include <stdexcept>

namespace
{
// The value is the argument after the flag; a missing flag, or a flag that comes last, throws
// "missing <flag>".
juce::String argument (const juce::StringArray& args, const juce::String& name)
{
    auto index = args.indexOf (name);

    if (index < 0 || index + 1 >= args.size())
        throw std::runtime_error ("missing " + name.toStdString());

    return args[index + 1];
}

// The check runs both ways: every manifest image needs a painter and every painter needs a
// manifest entry, so a renamed image fails before anything is drawn.
void checkPainters (const Manifest& manifest, const ArtSet& art)
{
    for (auto& spec : manifest.getImages())
        if (art.find (spec.name) == art.end())
            throw std::runtime_error ("no drawing for " + spec.name.toStdString());

    for (auto& [name, painter] : art)
        if (manifest.find (name) == nullptr)
            throw std::runtime_error ("drawing for an image the manifest does not list: " + name.toStdString());
}

// The parent folder is created first; a failed write throws and becomes exit code 1.
void writeBinary (const juce::File& file, const std::vector<uint8_t>& bytes)
{
    file.getParentDirectory().createDirectory();

    if (! file.replaceWithData (bytes.data(), bytes.size()))
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
}

int run (const juce::StringArray& args)
{
    const auto product = argument (args, "--product");
    // The product is checked before any file is read.
    if (product != "tone" && product != "rider")
        throw std::runtime_error ("unknown product " + product.toStdString());

    const auto manifest = Manifest::load (juce::File (argument (args, "--manifest")));
    const Typography type (juce::File (argument (args, "--fonts")));
    const juce::File out (argument (args, "--out"));
    const juce::File sources (argument (args, "--sources"));
    const juce::File previews (argument (args, "--previews"));

    // The painters hold type by reference, which stays alive until run returns.
    const auto art = product == "tone" ? makeToneArt (type) : makeRiderArt (type);
    checkPainters (manifest, art);

    // Drawing stays on this thread (the typefaces load glyphs lazily); converting,
    // encoding and measuring the frames run beside it.
    Preview::Sheets sheets;
    std::vector<std::future<std::vector<uint8_t>>> blocks;
    std::vector<std::future<void>> writes;
    std::vector<TableWriter::Entry> table;

    for (auto& spec : manifest.getImages())
    {
        auto& painter = art.at (spec.name);

        for (int scale : { 1, 2 })
        {
            // Rendering stays on this thread; both scales are kept in sheets at index scale - 1
            // for the preview.
            auto image = Sheet::render (spec, painter, scale);
            sheets[spec.name][scale - 1] = image;
            auto file = out.getChildFile (spec.name + (scale == 2 ? "@2x.png" : ".png"));

            if (scale == 1 && spec.inSpriteTable)
            {
                // One RGBA conversion is shared through the pointer by the PNG write and the block
                // computation.
                auto rgba = std::make_shared<RgbaImage> (Sheet::toRgba (image));
                writes.push_back (std::async (std::launch::async, [rgba, file]
                                              { Sheet::writePng (*rgba, file); }));
                blocks.push_back (std::async (std::launch::async, [rgba, spec]
                                              { return SpriteInfo::computeBlock (*rgba, spec.columns, spec.rows); }));
            }
            else
            {
                writes.push_back (std::async (std::launch::async, [image, file]
                                              { Sheet::writePng (Sheet::toRgba (image), file); }));
            }
        }
    }

    std::vector<uint8_t> spriteInfo;
    size_t blockIndex = 0;

    // This pass walks the manifest in the same order and skips the same images as the first, so
    // blockIndex follows the order the blocks were queued in; get() waits for each block and
    // rethrows any error from its task.
    for (auto& spec : manifest.getImages())
    {
        if (! spec.inSpriteTable)
            continue;

        auto block = blocks[blockIndex++].get();
        if (block.size() != SpriteInfo::blockSize (spec.columns, spec.rows))
            throw std::runtime_error ("bad frame-information block for " + spec.name.toStdString());

        // The offset is the size before this block is appended, so offsets accumulate: blocks of
        // 40 and 24 bytes give offsets 0 and 40.
        table.push_back ({ spec.name, spec.columns, spec.rows, (int) spriteInfo.size() });
        spriteInfo.insert (spriteInfo.end(), block.begin(), block.end());
    }

    writeBinary (out.getChildFile ("SpriteInfo.bin"), spriteInfo);
    TableWriter::write (sources, product == "tone" ? "Tone" : "Rider", table, spriteInfo.size());

    for (int scale : { 1, 2 })
    {
        auto preview = Preview::compose (product, sheets, manifest, type, scale);
        auto file = previews.getChildFile (product + "-preview" + (scale == 2 ? "@2x.png" : ".png"));
        writes.push_back (std::async (std::launch::async, [preview, file]
                                      { Sheet::writePng (Sheet::toRgba (preview), file); }));
    }

    // Every write is awaited and any failure is rethrown. If something throws earlier, the
    // std::async futures still wait for their tasks as they are destroyed.
    for (auto& w : writes)
        w.get();

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // JUCE's GUI side is initialised for the whole run, before any drawing or font loading.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        // Any std::exception is printed with an "artwork:" prefix and gives exit code 1.
        return run (args);
    }
    catch (const std::exception& e)
    {
        std::cerr << "artwork: " << e.what() << std::endl;
        return 1;
    }
}
