#pragma once

#include <string>
#include <vector>

/** What the Linux build of a plug-in showed and produced, for the Windows build to be compared
    with: its parameters with their texts, its output for each rate and block size, and its
    editor's pixels. */
struct ReferenceFile
{
    struct Parameter
    {
        std::string title, units;
        std::vector<std::string> texts; // at the default value, then at 0, 0.25, 0.5, 0.75 and 1
    };

    struct Output
    {
        double sampleRate = 0.0;
        int blockSize = 0, frames = 0;
        std::vector<float> samples; // two channels, channel-major
    };

    std::vector<Parameter> parameters;
    std::vector<Output> outputs;
    int editorWidth = 0, editorHeight = 0;
    std::vector<unsigned char> editorRgb; // the editor's pixels at 100 percent, when captured

    bool save (const std::string& path) const;
    bool load (const std::string& path);

    const Output* find (double sampleRate, int blockSize) const;
};
