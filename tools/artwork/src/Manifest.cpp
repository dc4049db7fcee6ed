/*
 * Parses a manifest text file line by line into a list of ImageSpec entries. It stops at the first
 * bad line with a runtime_error that names the file and the 1-based line number. Fields are split
 * on spaces and tabs, and blank lines, lines whose first word starts with '#', and 'order' lines
 * are skipped. find does a linear search by name, which load also uses to reject duplicates.
 */
#include "Manifest.h"

#include <stdexcept>

Manifest Manifest::load (const juce::File& file)
{
    if (! file.existsAsFile())
        throw std::runtime_error ("cannot read " + file.getFullPathName().toStdString());

    Manifest manifest;
    juce::StringArray lines;
    file.readLines (lines);

    for (int lineNumber = 0; lineNumber < lines.size(); ++lineNumber)
    {
        auto fields = juce::StringArray::fromTokens (lines[lineNumber].trim(), " \t", "");
        fields.removeEmptyStrings();

        if (fields.isEmpty() || fields[0].startsWith ("#") || fields[0] == "order")
            continue;

        auto fail = [&] (const juce::String& why)
        {
            throw std::runtime_error ((file.getFileName() + ":" + juce::String (lineNumber + 1) + ": " + why).toStdString());
        };

        ImageSpec spec;
        // StringArray's index operator returns an empty string past the end, so a one-word line
        // gets this far and then fails the format check below.
        spec.name = fields[1];

        if (fields[0] == "sprite" && fields.size() == 6)
        {
            spec.inSpriteTable = true;
            spec.columns = fields[2].getIntValue();
            spec.rows = fields[3].getIntValue();
            spec.width = fields[4].getIntValue();
            spec.height = fields[5].getIntValue();
        }
        else if (fields[0] == "image" && fields.size() == 4)
        {
            spec.width = fields[2].getIntValue();
            spec.height = fields[3].getIntValue();
        }
        else
        {
            fail ("expected 'sprite name columns rows width height' or 'image name width height'");
        }

        // An image keeps the 1 x 1 grid, so for it this only demands a positive size. 'sprite knob
        // 4 2 100 40' passes, while 4 columns over 3 pixels fails.
        if (spec.columns < 1 || spec.rows < 1 || spec.width < spec.columns || spec.height < spec.rows)
            fail ("bad grid or size for " + spec.name);

        if (manifest.find (spec.name) != nullptr)
            fail ("duplicate image " + spec.name);

        // Only a sprite that directly follows a whole image is rejected, and that is enough to
        // keep every sprite ahead of the first whole image.
        if (spec.inSpriteTable && ! manifest.images.isEmpty() && ! manifest.images.getLast().inSpriteTable)
            fail ("sprites must come before the whole images");

        manifest.images.add (spec);
    }

    return manifest;
}

const ImageSpec* Manifest::find (const juce::String& name) const
{
    for (auto& spec : images)
        if (spec.name == name)
            return &spec;

    return nullptr;
}
