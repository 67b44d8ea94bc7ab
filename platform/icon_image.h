// Private to the platform: the picture of an icon file (.ico) in the plain
// form the program's icon has, read without Qt's image plugins.
#pragma once

#include <QImage>
#include <string_view>

// The first image of an icon file whose first image is an uncompressed
// palette bitmap (1, 4 or 8 bits a pixel) with its mask: the pixels Qt's own
// icon reader gives (ARGB32, premultiplied; a pixel the mask leaves out is
// transparent black). Null for anything else, or a file cut short: the caller
// then asks Qt's readers.
QImage AfxPlainIconImage(std::string_view bytes);
