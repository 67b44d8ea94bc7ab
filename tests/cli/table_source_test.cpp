#include "cli/table_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "table/messages.h"
#include "table/word_map.h"
#include "tests/table/scan_fakes.h"

namespace fs = std::filesystem;

namespace {

// A header along INCLUDE ("/inc/" takes windows.h without a separator) and a
// cache path in a directory of the test's own.
class TableSource : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "msgscout-source-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        cache = dir / "msgscout.jnk";
        services.env["INCLUDE"] = "/inc/";
    }
    void TearDown() override { fs::remove_all(dir); }

    std::unique_ptr<CMapWordToOb> table() { return tableFromCacheOrHeader(services, err, cache); }

    FakeScanServices services;
    std::ostringstream err;
    fs::path dir;
    fs::path cache;
};

}  // namespace

TEST_F(TableSource, HeaderWhenThereIsNoCache)
{
    services.addFile("/inc/windows.h", "#define WM_SIZE 0x0005\n");
    const auto map = table();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(LookupMessage(*map, 5), nullptr);
    EXPECT_EQ(LookupMessage(*map, 5)->messageText, "WM_SIZE");
    EXPECT_EQ(err.str(), "");
    EXPECT_FALSE(fs::exists(cache));
}

TEST_F(TableSource, CacheThatLoadsLeavesTheHeaderAlone)
{
    {
        CMapWordToOb stored;
        auto record = std::make_unique<CMessages>();
        record->messageText = "WM_CACHED";
        stored.SetAt(7, std::move(record));
        storeCache(cache, stored);
    }
    services.addFile("/inc/windows.h", "#define WM_SIZE 0x0005\n");
    const auto map = table();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetCount(), 1);
    EXPECT_TRUE(services.opened.empty());
    EXPECT_EQ(err.str(), "");
}

TEST_F(TableSource, DamagedCacheIsNamedThenTheHeaderRead)
{
    std::ofstream(cache, std::ios::binary) << "\x03\x80";
    services.addFile("/inc/windows.h", "#define WM_SIZE 0x0005\n");
    const auto map = table();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetCount(), 1);
    EXPECT_NE(err.str().find("msgscout.jnk is damaged ("), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("); reading windows.h instead\n"), std::string::npos) << err.str();
}

TEST_F(TableSource, NoHeaderIsNoTable)
{
    EXPECT_EQ(table(), nullptr);
    EXPECT_EQ(services.warnings.size(), 1u);
}

TEST_F(TableSource, HeaderThatFailsHalfWayIsNoTable)
{
    services.addFile("/inc/windows.h", "#define WM_SIZE 0x0005\n#define WM_MOVE 0x0003\n");
    services.files["/inc/windows.h"].failAt = 24;  // after the first line
    EXPECT_EQ(table(), nullptr);
    EXPECT_EQ(err.str(), "msgscout: Cannot read test header: I/O error\n");
}

TEST_F(TableSource, HeaderWithMoreNumbersThanTheTableHoldsIsNoTable)
{
    std::string header;
    char line[40];
    for (unsigned id = 0; id <= static_cast<unsigned>(CMapWordToOb::nMaxCount); ++id) {
        std::snprintf(line, sizeof line, "#define WM_M%u 0x%04x\n", id, id);
        header += line;
    }
    services.addFile("/inc/windows.h", header);
    EXPECT_EQ(table(), nullptr);
    EXPECT_NE(err.str().find("more message numbers than the table can hold (32767)"), std::string::npos)
        << err.str();
}
