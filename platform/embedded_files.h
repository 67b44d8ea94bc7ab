// The files of res/ as compiled into the program (generated source).
#pragma once

#include <cstddef>
#include <span>

struct EmbeddedFile {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

std::span<const EmbeddedFile> AfxEmbeddedFiles();
