// Pixel copies that every drawing back end shares, so that bitmaps
// composite to the same bytes whichever library draws the rest, and the one
// conversion between straight and premultiplied colour that the toolkit, the
// editor's picture, the artwork and the tests all use.
// Premultiplied ARGB32 words; no allocation.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pixelBlend {

// A straight ARGB word into premultiplied form, each colour channel
// c × a / 255 rounded to nearest.
constexpr std::uint32_t toPremultiplied(std::uint32_t argb)
{
    const std::uint32_t a = argb >> 24;
    auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul((argb >> 16) & 0xff) << 16) | (mul((argb >> 8) & 0xff) << 8) | mul(argb & 0xff);
}

// A premultiplied ARGB word back to straight colour, each channel
// c × 255 / a rounded to nearest (at most 255); alpha 0 gives 0. Opaque
// words come back unchanged, and toStraight(toPremultiplied(w)) is w
// wherever the alpha keeps the colour apart.
constexpr std::uint32_t toStraight(std::uint32_t argb)
{
    const std::uint32_t a = argb >> 24;
    auto un = [a](std::uint32_t c) { return a ? std::min<std::uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
    return (a << 24) | (un((argb >> 16) & 0xff) << 16) | (un((argb >> 8) & 0xff) << 8) | un(argb & 0xff);
}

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
            if (p >> 24 == 255)
                continue;
            allOpaque = false;
            row[x] = toPremultiplied(p);
        }
    }
    return allOpaque;
}

} // namespace pixelBlend
