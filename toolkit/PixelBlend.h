// Pixel copies that every drawing back end shares, so that bitmaps
// composite to the same bytes whichever library draws the rest.
// Premultiplied ARGB32 words; no allocation.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pixelBlend {

// Copies width × rows pixels of src onto dst: blended (premultiplied
// "over", all four channels scaled by globalAlpha, 0 to 1) or, when opaque
// and globalAlpha is 1, copied. Strides in pixels.
inline void blendRows(const std::uint32_t* src, std::ptrdiff_t srcStride, std::uint32_t* dst, std::ptrdiff_t dstStride,
                      std::size_t width, std::ptrdiff_t rows, float globalAlpha, bool opaque)
{
    const auto scale = static_cast<std::uint32_t>(std::lround(std::min(1.0f, globalAlpha) * 256.0f));
    for (std::ptrdiff_t y = 0; y < rows; ++y) {
        const std::uint32_t* in = src + y * srcStride;
        std::uint32_t* out = dst + y * dstStride;
        if (opaque && scale == 256) {
            std::memcpy(out, in, width * 4);
            continue;
        }
        for (std::size_t x = 0; x < width; ++x) {
            std::uint32_t p = in[x];
            if (scale != 256) {
                // Scale all four premultiplied channels alike.
                const std::uint32_t rb = ((p & 0x00ff00ffu) * scale >> 8) & 0x00ff00ffu;
                const std::uint32_t ag = (((p >> 8) & 0x00ff00ffu) * scale) & 0xff00ff00u;
                p = rb | ag;
            }
            const std::uint32_t a = p >> 24;
            if (a == 255) {
                out[x] = p;
            } else if (a != 0 || p != 0) {
                const std::uint32_t inv = 255 - a;
                const std::uint32_t d = out[x];
                // d × inv / 255 per channel, rounded, two channels at a time.
                std::uint32_t rb = (d & 0x00ff00ffu) * inv + 0x00800080u;
                rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
                std::uint32_t ag = ((d >> 8) & 0x00ff00ffu) * inv + 0x00800080u;
                ag = (ag + ((ag >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
                out[x] = p + (rb | ag);
            }
        }
    }
}

// Premultiplies decoded BGRA rows in place; answers whether every pixel
// had full alpha.
inline bool premultiplyRows(unsigned char* bytes, int stride, int width, int height)
{
    bool allOpaque = true;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(bytes + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = p >> 24;
            if (a == 255)
                continue;
            allOpaque = false;
            auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (mul((p >> 16) & 0xff) << 16) | (mul((p >> 8) & 0xff) << 8) | mul(p & 0xff);
        }
    }
    return allOpaque;
}

} // namespace pixelBlend
