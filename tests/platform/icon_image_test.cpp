// The icon's own reader must give exactly the pixels Qt's icon reader gives,
// for the program's icon and for the other plain forms it takes; every other
// form is left to Qt.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QBuffer>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/icon_image.h"
#include "platform/resources.h"

namespace {

// The format is named, so Qt does not have to detect it. A failed read gives a null image, which
// the tests rule out before comparing.
QImage qtReads(std::string_view bytes)
{
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "ico");
    return reader.read();
}

// Appends the low size bytes of value, lowest first, as the icon format stores numbers: put(s, 22,
// 4) appends 0x16 and three zero bytes.
void put(std::string& s, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        s.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// An icon of one palette image, its pixels and mask from a pattern, so that
// every colour, odd widths and the rows' padding all show.
std::string icon(std::uint32_t width, std::uint32_t height, std::uint32_t bits)
{
    const std::uint32_t colours = 1u << bits;
    // Rows are padded to whole 32-bit units: 13 pixels at 4 bits are 52 bits, (52 + 31) / 32 = 2
    // units, so 8 bytes.
    const auto rowBytes = [](std::uint32_t w, std::uint32_t b) { return (w * b + 31) / 32 * 4; };
    std::string bitmap;
    put(bitmap, 40, 4);
    put(bitmap, width, 4);
    // In an icon the bitmap header's height counts the colour rows and the mask rows together.
    put(bitmap, height * 2, 4);
    put(bitmap, 1, 2);
    put(bitmap, bits, 2);
    for (int i = 0; i < 6; ++i)
        put(bitmap, 0, 4);
    // Palette entries take four bytes, and the mask keeps the fourth one zero.
    for (std::uint32_t c = 0; c < colours; ++c)
        put(bitmap, (c * 0x9E3779B1u) & 0x00FFFFFF, 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::string row(rowBytes(width, bits), '\0');
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t index = (x * 7 + y * 3) % colours;
            const std::uint32_t bit = x * bits;
            // The leftmost pixel sits in the highest bits of its byte. At 4 bits, pixel 0 is
            // shifted by 8 - 4 - 0 = 4 and pixel 1 by 8 - 4 - 4 = 0.
            row[bit / 8] = static_cast<char>(static_cast<unsigned char>(row[bit / 8]) | index << (8 - bits - bit % 8));
        }
        bitmap += row;
    }
    // The mask follows the colour rows at one bit per pixel whatever the colour depth, with its
    // own padding.
    for (std::uint32_t y = 0; y < height; ++y) {
        std::string row(rowBytes(width, 1), '\0');
        for (std::uint32_t x = 0; x < width; ++x)
            if ((x + 2 * y) % 5 == 0)
                row[x / 8] = static_cast<char>(static_cast<unsigned char>(row[x / 8]) | 0x80 >> (x % 8));
        bitmap += row;
    }
    std::string file;
    put(file, 0, 2);
    put(file, 1, 2);
    put(file, 1, 2);
    file.push_back(static_cast<char>(width));
    file.push_back(static_cast<char>(height));
    // 256 colours do not fit into one byte, so the field holds 0 for them.
    file.push_back(static_cast<char>(bits == 8 ? 0 : colours));
    file.push_back(0);
    put(file, 1, 2);
    put(file, bits, 2);
    put(file, static_cast<std::uint32_t>(bitmap.size()), 4);
    // The bitmap's offset: 6 bytes of file header plus 16 of the single directory entry.
    put(file, 22, 4);
    return file + bitmap;
}

}  // namespace

TEST(IconImage, TheProgramsIconIsReadAsQtReadsIt)
{
    const std::optional<std::string_view> bytes = AfxFindResourceFile("msgscout.ico");
    ASSERT_TRUE(bytes);
    const QImage ours = AfxPlainIconImage(*bytes);
    ASSERT_FALSE(ours.isNull());
    EXPECT_EQ(ours.size(), QSize(32, 32));
    EXPECT_EQ(ours, qtReads(*bytes));
}

TEST(IconImage, EveryPlainFormIsReadAsQtReadsIt)
{
    struct Case {
        std::uint32_t width, height, bits;
    };
    // The small odd sizes leave padding in their rows: three pixels at 8 bits use 3 of 4 bytes.
    for (const Case c : {Case{32, 32, 4}, Case{16, 16, 1}, Case{48, 48, 8}, Case{13, 7, 4}, Case{5, 9, 1}, Case{3, 3, 8}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.bits << " bits");
        const std::string bytes = icon(c.width, c.height, c.bits);
        const QImage theirs = qtReads(bytes);
        ASSERT_FALSE(theirs.isNull());
        EXPECT_EQ(AfxPlainIconImage(bytes), theirs);
    }
}

TEST(IconImage, OtherFormsAndShortFilesAreLeftToQt)
{
    const std::string good = icon(16, 16, 4);
    std::string compressed = good;
    // The bitmap header starts at 22; its compression field is at 16 within it and its bit count
    // at 14.
    compressed[22 + 16] = 2;  // run-length coded
    std::string deep = good;
    deep[22 + 14] = 24;  // true colour
    std::string cursor = good;
    cursor[2] = 2;  // a cursor file
    // The first cut lacks just the last mask byte; the second ends 8 bytes into the bitmap header.
    for (const std::string& bytes : {compressed, deep, cursor, good.substr(0, good.size() - 1), good.substr(0, 30),
                                     std::string()}) {
        EXPECT_TRUE(AfxPlainIconImage(bytes).isNull());
    }
}
