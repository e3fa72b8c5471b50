// 8-bit RGBA PNG files through libpng, for pictures that come as straight
// (not premultiplied) alpha, as the editor's picture does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

// Writes width × height pixels, rows of width × 4 bytes. Throws Failure when
// the file cannot be written or rgba is shorter than the picture.
void writeRgbaPng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height);

// Reads any PNG as 8-bit RGBA; throws Failure when it does not read.
std::vector<std::uint8_t> readRgbaPng(const std::string& path, int& width, int& height);

} // namespace tool
