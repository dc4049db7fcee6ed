/*
 * Lists, for each product, the sprite sheets in sprite-table order with their grid and base size,
 * the whole images, and the font faces. These lists are the reference every artwork test checks
 * against. blockSize gives the bytes a sprite's frame data takes, and the tests sum these in table
 * order to find each block's offset. The order of the sprites vector is therefore part of the data
 * and must follow the generated table. Each product is a function-local static, built on first
 * call and returned by reference.
 */
#pragma once

#include <cstddef>
#include <vector>

// The images each editor needs, as its resource tables list them.
namespace ExpectedArtwork
{
// A sheet of columns × rows equal frames. width and height are the whole base sheet's pixels, so
// one frame is width / columns by height / rows; trim, at 4 × 128 over 100 × 3200, has 25 × 25
// frames.
struct Sprite
{
    const char* name;
    int columns, rows, width, height;
};

// A single picture with its base size; its @2x file is twice as large.
struct Image
{
    const char* name;
    int width, height;
};

struct Product
{
    // Names the product's artwork folder and matches the test parameter.
    const char* name;
    std::vector<Sprite> sprites; // in sprite-table order
    std::vector<Image> images;   // whole images outside the sprite table
};

// A 1 × 1 sprite takes 8 × 1 × 3 = 24 bytes; plugin-logo at 1 × 6 takes 8 × 6 × 8 = 384.
inline size_t blockSize (const Sprite& s)
{
    // The product is formed in int before the conversion; the largest grid here has 4 × 128 = 512
    // frames.
    const auto n = (size_t) (s.columns * s.rows);
    return 8 * n * (size_t) (1 + s.columns + s.rows);
}

inline const Product& tone()
{
    // Built once on first call. The reference stays valid for the rest of the program, which the
    // table tests rely on when they keep a pointer to it.
    static const Product product {
        "tone",
        {
            { "background", 1, 1, 420, 625 },
            { "credit-screen", 1, 1, 420, 625 },
            { "tone-glow", 1, 1, 113, 113 },
            { "air-glow", 1, 1, 221, 125 },
            { "plugin-logo", 1, 6, 107, 264 },
            { "undo-button", 1, 4, 24, 136 },
            { "redo-button", 1, 4, 24, 136 },
            { "save-button", 1, 4, 34, 136 },
            { "tooltip-button", 1, 6, 34, 204 },
            { "bypass-button", 1, 6, 34, 204 },
            { "trim", 4, 128, 100, 3200 },
            { "trim-meter", 1, 128, 13, 3584 },
            { "prev-mode", 1, 3, 10, 51 },
            { "next-mode", 1, 3, 10, 51 },
            { "mode-selector", 1, 6, 4, 24 },
            { "in-label", 1, 2, 8, 18 },
            { "out-label", 1, 2, 18, 18 },
            { "tone-icon-1", 1, 2, 174, 297 },
            { "tone-icon-2", 1, 2, 174, 297 },
            { "tone-icon-3", 1, 2, 174, 297 },
            { "tone-icon-4", 1, 2, 174, 297 },
            { "tone-icon-5", 1, 2, 174, 297 },
            { "tone-label-1", 1, 2, 57, 31 },
            { "tone-label-2", 1, 2, 57, 31 },
            { "tone-label-3", 1, 2, 57, 31 },
            { "tone-label-4", 1, 2, 57, 32 },
            { "tone-label-5", 1, 2, 57, 31 },
            { "analyzer-button", 1, 6, 72, 210 },
            { "eq-slider", 2, 128, 80, 18304 },
            { "air-slider", 2, 128, 80, 18304 },
            { "hpf-slider", 2, 128, 654, 5760 },
            { "lpf-slider", 2, 128, 654, 5760 },
            { "pdf-button", 1, 3, 80, 135 },
            { "update-button", 1, 3, 79, 183 },
            { "support-button", 1, 3, 60, 138 },
            { "gui-size-xs", 1, 3, 13, 48 },
            { "gui-size-s", 1, 3, 7, 48 },
            { "gui-size-default", 1, 3, 44, 48 },
            { "gui-size-l", 1, 3, 6, 48 },
            { "gui-size-xl", 1, 3, 12, 48 },
            { "close-button", 1, 3, 17, 51 },
            { "delete-button", 1, 3, 118, 126 },
            { "cancel-button", 1, 3, 123, 126 },
            { "trash-button", 1, 3, 25, 84 },
            { "tone-screen-mod-off", 1, 1, 332, 129 },
            { "glare", 1, 1, 415, 238 },
            { "value-editor", 1, 1, 51, 32 },
            { "value-editor-large", 1, 1, 63, 32 },
            { "illegal-character-error", 1, 1, 264, 15 },
            { "save-new-button", 1, 4, 118, 168 },
            { "overwrite-button", 1, 4, 118, 168 },
            { "overwrite-tooltip", 1, 1, 275, 83 },
            { "tooltip-save-new-inactive", 1, 1, 275, 102 },
        },
        {
            { "tooltip-air", 275, 81 },
            { "tooltip-bypass", 222, 81 },
            { "tooltip-filters", 337, 103 },
            { "tooltip-high", 169, 81 },
            { "tooltip-history", 224, 81 },
            { "tooltip-input", 357, 82 },
            { "tooltip-low", 165, 81 },
            { "tooltip-mid", 169, 81 },
            { "tooltip-mode-select", 275, 116 },
            { "tooltip-output", 269, 83 },
            { "tooltip-overwrite", 275, 83 },
            { "tooltip-preset", 284, 106 },
            { "tooltip-save-new", 257, 81 },
            { "tooltip-toggle", 169, 81 },
            { "tooltip-tone-display", 275, 122 },
            { "value-editor-flip", 51, 32 },
        }
    };
    return product;
}

inline const Product& rider()
{
    // Same layout as tone, with 39 sprites and 9 whole images. ombrel-meter is the one sheet laid
    // out as a single row of 128 frames, each 20 × 285.
    static const Product product {
        "rider",
        {
            { "background", 1, 1, 791, 434 },
            { "credit-screen", 1, 1, 858, 502 },
            { "plugin-logo", 1, 6, 86, 204 },
            { "undo-button", 1, 4, 33, 128 },
            { "redo-button", 1, 4, 33, 128 },
            { "prev-preset-button", 1, 3, 33, 96 },
            { "next-preset-button", 1, 3, 34, 96 },
            { "save-button", 1, 4, 32, 128 },
            { "tooltip-button", 1, 6, 32, 192 },
            { "bypass-button", 1, 6, 66, 192 },
            { "knob", 2, 128, 220, 14080 },
            { "pdf-button", 1, 3, 141, 105 },
            { "update-button", 1, 3, 198, 105 },
            { "support-button", 1, 3, 158, 105 },
            { "gui-size-xs", 1, 3, 13, 48 },
            { "gui-size-s", 1, 3, 7, 48 },
            { "gui-size-default", 1, 3, 44, 48 },
            { "gui-size-l", 1, 3, 6, 48 },
            { "gui-size-xl", 1, 3, 12, 48 },
            { "close-button", 1, 3, 17, 51 },
            { "delete-button", 1, 3, 118, 126 },
            { "cancel-button", 1, 3, 123, 126 },
            { "trash-button", 1, 3, 25, 84 },
            { "value-editor", 1, 1, 51, 32 },
            { "value-editor-wide", 1, 1, 62, 32 },
            { "ombrel-meter", 128, 1, 2560, 285 },
            { "sensitivity-label", 1, 3, 77, 57 },
            { "bypass-overlay", 1, 1, 632, 307 },
            { "glare", 1, 1, 631, 146 },
            { "max-handle", 1, 3, 67, 96 },
            { "min-handle", 1, 3, 67, 96 },
            { "target-handle", 1, 3, 81, 90 },
            { "target-line", 1, 1, 628, 2 },
            { "min-max-line", 1, 1, 629, 2 },
            { "illegal-character-error", 1, 1, 264, 15 },
            { "save-new-button", 1, 4, 118, 168 },
            { "overwrite-button", 1, 4, 118, 168 },
            { "overwrite-tooltip", 1, 1, 275, 83 },
            { "tooltip-save-new-inactive", 1, 1, 275, 102 },
        },
        {
            { "tooltip-bypass", 222, 81 },
            { "tooltip-history", 224, 81 },
            { "tooltip-output", 268, 81 },
            { "tooltip-preset", 284, 117 },
            { "tooltip-save-new", 257, 81 },
            { "tooltip-sensitivity", 299, 81 },
            { "tooltip-speed-knob", 311, 81 },
            { "tooltip-target", 299, 127 },
            { "tooltip-toggle", 280, 100 },
        }
    };
    return product;
}

// The five faces in the order the graphics registry turns them into typefaces 0 to 4.
inline const std::vector<const char*>& fontFaces()
{
    // The tests form each file name from a prefix, the face and ".otf", so the five entries mean
    // five font files in every product folder.
    static const std::vector<const char*> faces { "Bold", "SemiBold", "Medium", "MediumItalic", "Regular" };
    return faces;
}
} // namespace ExpectedArtwork
