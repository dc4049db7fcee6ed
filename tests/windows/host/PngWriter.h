#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** Writes 8-bit RGB pixels (rows top to bottom) as a PNG file. */
bool writePng (const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height);
