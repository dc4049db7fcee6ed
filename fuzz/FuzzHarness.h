#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/** Runs one input through a reader as a host, the editor or the installer would, then checks
    what must hold afterwards. Returns what went wrong, or an empty text; crashes, hangs and
    sanitizer reports speak for themselves. Each fuzz target and its replay test link one. */
std::string runFuzzInput (const std::uint8_t* data, std::size_t size);
