/*
 * Decodes the first image of an icon file straight from its bytes into a premultiplied ARGB
 * QImage. AfxPlainIconImage checks the directory, then the bitmap header, then that palette,
 * picture and mask fit in the input, and only then reads pixels. A failed check returns a null
 * image, so callers must test for it.
 */
#include "platform/icon_image.h"

#include <cstdint>

namespace {

// Does no bounds check: the caller must know that at + size lies within bytes, and size may be at
// most 4.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, std::size_t size)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return value;
}

// Bytes of a bitmap row of width pixels at bits each: rows end on four bytes.
std::size_t rowBytes(std::uint32_t width, std::uint32_t bits)
{
    // At 1 bit a pixel, width 32 gives 63 / 32 * 4 = 4 bytes and width 33 gives 64 / 32 * 4 = 8.
    return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
}

}  // namespace

QImage AfxPlainIconImage(std::string_view bytes)
{
    // The directory: reserved 0, type 1 (icon), the count; then 16 bytes an
    // image, whose last four give where its bitmap starts.
    constexpr std::size_t nDirectory = 6, nEntry = 16, nInfo = 40;
    if (bytes.size() < nDirectory + nEntry || littleEndian(bytes, 0, 2) != 0 || littleEndian(bytes, 2, 2) != 1 ||
        littleEndian(bytes, 4, 2) == 0)
        return {};
    const std::size_t at = littleEndian(bytes, nDirectory + 12, 4);
    // Testing at first keeps the unsigned subtraction from wrapping.
    if (at > bytes.size() || bytes.size() - at < nInfo || littleEndian(bytes, at, 4) != nInfo)
        return {};
    // The bitmap's header: its height counts the picture and the mask.
    const std::uint32_t width = littleEndian(bytes, at + 4, 4);
    const std::uint32_t height = littleEndian(bytes, at + 8, 4) / 2;
    const std::uint32_t bits = littleEndian(bytes, at + 14, 2);
    const std::uint32_t compression = littleEndian(bytes, at + 16, 4);
    const std::uint32_t used = littleEndian(bytes, at + 32, 4);
    if (width == 0 || width > 256 || height == 0 || height > 256 || compression != 0 ||
        (bits != 1 && bits != 4 && bits != 8) || littleEndian(bytes, at + 12, 2) != 1)
        return {};
    // Zero means a full palette, such as 16 entries at 4 bits.
    const std::uint32_t colours = used != 0 ? used : 1u << bits;
    if (colours > 1u << bits)
        return {};
    const std::size_t palette = at + nInfo;
    const std::size_t picture = palette + 4 * std::size_t{colours};
    const std::size_t mask = picture + rowBytes(width, bits) * height;
    // The mask lies last, so this one bound also covers the palette and picture reads below.
    if (mask + rowBytes(width, 1) * height > bytes.size())
        return {};

    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // Rows bottom up; palette entries blue, green, red, unused.
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(height - 1 - y)));
        const char* row = bytes.data() + picture + rowBytes(width, bits) * y;
        const char* maskRow = bytes.data() + mask + rowBytes(width, 1) * y;
        for (std::uint32_t x = 0; x < width; ++x) {
            if ((static_cast<unsigned char>(maskRow[x / 8]) >> (7 - x % 8)) & 1) {
                line[x] = 0;  // outside the picture: transparent
                continue;
            }
            const std::uint32_t bit = x * bits;
            // The leftmost pixel sits in the highest bits: at 4 bits, x = 1 gives bit 4, shift 0,
            // the low half of byte 0.
            const unsigned index =
                (static_cast<unsigned char>(row[bit / 8]) >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            // A palette shorter than 1 << bits leaves some indices without an entry.
            if (index >= colours)
                return {};
            const std::size_t entry = palette + 4 * std::size_t{index};
            line[x] = qRgb(static_cast<unsigned char>(bytes[entry + 2]), static_cast<unsigned char>(bytes[entry + 1]),
                           static_cast<unsigned char>(bytes[entry]));
        }
    }
    return image;
}
