// Writes msgscout.jnk into a directory: a table of the given number of records
// named like the messages of windows.h, for timing start-ups with a cache of
// that size.   make_cache DIR COUNT   (COUNT up to 32,762, the most a cache holds)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "table/cache_file.h"
#include "table/messages.h"
#include "table/word_map.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_cache DIR COUNT\n");
        return 2;
    }
    const int count = std::atoi(argv[2]);
    static const char* const stems[] = {"NULL", "CREATE", "NCLBUTTONDBLCLK", "SIZE", "CTLCOLORSCROLLBAR",
                                        "KEYDOWN", "MDIICONARRANGE", "USER"};
    CMapWordToOb table;
    for (int i = 0; i < count; ++i) {
        auto record = std::make_unique<CMessages>();
        char number[16];
        std::snprintf(number, sizeof number, "%04X", static_cast<unsigned>(i * 2));
        record->messageText = std::string("WM_") + stems[i % 8] + "_" + number;
        table.SetAt(static_cast<WORD>(i * 2), std::move(record));
    }
    std::filesystem::create_directories(argv[1]);
    storeCache(std::filesystem::path(argv[1]) / cacheFileName, table);
    return 0;
}
