#include "index/kept_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "index/header_file.h"
#include "index/mapped_blocks.h"
#include "tests/support/temp_dir.h"

namespace {

std::string textNumbered(int i, std::size_t size) { return std::to_string(i) + std::string(size, char('a' + i % 26)); }

// Texts kept on threads from their pools, each pool's pieces shared by many
// texts and replaced as they fill, hold their bytes once adopted elsewhere
// and once the threads and their pools are gone; texts too large for a piece
// and texts kept with no pool hold theirs alike.
TEST(KeptTextPool, TextsOutliveTheirThreadAndPool)
{
    constexpr int nThreads = 4;
    constexpr int nTexts = 3000;  // several pieces' worth on each thread
    std::vector<KeptText> kept(nThreads * nTexts);
    std::vector<std::string_view> views(kept.size());
    std::vector<std::string> expected(kept.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = textNumbered(static_cast<int>(i), i % 97 == 0 ? 300'000 : i % 700);
    std::vector<std::thread> threads;
    for (int t = 0; t < nThreads; ++t)
        threads.emplace_back([&, t] {
            KeptTextPool pool;
            const KeptTextPool::Use using_(pool);
            for (int i = t; i < nThreads * nTexts; i += nThreads) {
                kept[i].reserve(expected[i].size());
                views[i] = kept[i].keep(expected[i]);
            }
        });
    for (std::thread& t : threads)
        t.join();
    KeptText all;
    for (KeptText& text : kept)
        all.adopt(std::move(text));
    kept.clear();
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(views[i], expected[i]) << i;

    // No pool on this thread: the heap's, as before.
    KeptText alone;
    alone.reserve(5);
    const std::string_view view = alone.keep("alone");
    EXPECT_EQ(view, "alone");
}

// A reading thread's texts live on with the files that keep them after the
// read-ahead and its threads are gone.
TEST(KeptTextPool, ReadFilesKeepTheirTextsAfterTheReadAhead)
{
    const test_support::TempDir temp("kept-text");
    std::vector<std::string> paths;
    for (int i = 0; i < 300; ++i) {
        paths.push_back((temp.path() / ("h" + std::to_string(1000 + i) + ".h")).string());
        std::ofstream out(paths.back());
        for (int d = 0; d < 200; ++d)
            out << "#define H" << i << "_" << d << " " << i * 1000 + d << "\n";
    }
    std::vector<HeaderFile> files = readHeaderFiles(paths, 4);
    KeptText all;
    std::vector<Definition> definitions;
    for (HeaderFile& file : files) {
        definitions.insert(definitions.end(), file.definitions.begin(), file.definitions.end());
        all.adopt(std::move(file.text));
    }
    files.clear();
    ASSERT_EQ(definitions.size(), 300u * 200u);
    for (std::size_t k = 0; k < definitions.size(); ++k) {
        const std::size_t i = k / 200, d = k % 200;
        ASSERT_EQ(definitions[k].name(), "H" + std::to_string(i) + "_" + std::to_string(d));
        ASSERT_EQ(definitions[k].value(), std::to_string(i * 1000 + d));
    }
}

// A vector of mapped blocks keeps its elements as it grows past the size
// where blocks are mapped and as it shrinks back below it.
TEST(MappedAllocator, GrowingAndShrinkingAcrossTheMappedSizeKeepsTheElements)
{
    std::vector<std::uint64_t, MappedAllocator<std::uint64_t>> numbers;
    const std::size_t count = 4 * nMappedBlock / sizeof(std::uint64_t);
    for (std::size_t i = 0; i < count; ++i)
        numbers.push_back(i * 7919);
    numbers.resize(100);
    numbers.shrink_to_fit();
    for (std::size_t i = 0; i < 100; ++i)
        ASSERT_EQ(numbers[i], i * 7919);

    MappedBytes bytes = mapBytes(3 * nMappedBlock);
    bytes[3 * nMappedBlock - 1] = 'x';
    EXPECT_EQ(bytes[3 * nMappedBlock - 1], 'x');
}

}  // namespace
