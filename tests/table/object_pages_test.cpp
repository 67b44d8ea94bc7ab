// The table's objects live in pages of slots: objects of every size must get
// storage of their own, aligned as operator new aligns, whoever frees them.
#include "table/object_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "table/messages.h"
#include "table/object.h"

namespace {

// A CObject of N bytes that fills its storage with a mark and checks it, so
// two objects given the same bytes show.
template <std::size_t N>
struct Sized : CObject {
    static_assert(N > sizeof(CObject));
    explicit Sized(unsigned char mark) { std::memset(bytes, mark, sizeof bytes); }
    bool intact(unsigned char mark) const
    {
        return std::all_of(std::begin(bytes), std::end(bytes), [mark](unsigned char b) { return b == mark; });
    }
    unsigned char bytes[N - sizeof(CObject)];
};

struct alignas(16) Aligned : CObject {
    long double value = 1.0L;
};

template <class T>
void manyLiveAtOnce()
{
    std::vector<std::unique_ptr<T>> objects;
    for (int i = 0; i < 5000; ++i)
        objects.push_back(std::make_unique<T>(static_cast<unsigned char>(i)));
    for (int i = 0; i < 5000; i += 2)
        objects[static_cast<std::size_t>(i)].reset();  // freed slots, taken again below
    for (int i = 0; i < 5000; i += 2)
        objects[static_cast<std::size_t>(i)] = std::make_unique<T>(static_cast<unsigned char>(i));
    for (int i = 0; i < 5000; ++i)
        EXPECT_TRUE(objects[static_cast<std::size_t>(i)]->intact(static_cast<unsigned char>(i))) << i;
}

}  // namespace

TEST(ObjectPages, ObjectsOfEverySizeKeepTheirOwnBytes)
{
    manyLiveAtOnce<Sized<16>>();
    manyLiveAtOnce<Sized<24>>();
    manyLiveAtOnce<Sized<40>>();
    manyLiveAtOnce<Sized<64>>();
    manyLiveAtOnce<Sized<65>>();  // past the largest slot: the heap's
    manyLiveAtOnce<Sized<200>>();
}

TEST(ObjectPages, StorageIsAlignedAsOperatorNewAlignsIt)
{
    std::vector<std::unique_ptr<CObject>> objects;
    for (int i = 0; i < 300; ++i) {
        objects.push_back(std::make_unique<Aligned>());
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(objects.back().get()) % alignof(Aligned), 0u);
        objects.push_back(std::make_unique<CMessages>());
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(objects.back().get()) % alignof(CMessages), 0u);
    }
}

TEST(ObjectPages, RecordsMadeOnOneThreadAreFreedOnAnother)
{
    // The header scan's records may be made on worker threads and freed by
    // the window's; each side's slots must stay sound.
    std::vector<std::unique_ptr<CMessages>> made;
    std::thread maker([&made] {
        for (int i = 0; i < 3000; ++i) {
            made.push_back(std::make_unique<CMessages>());
            made.back()->messageText = "WM_MADE_ON_A_WORKER_" + std::to_string(i);
        }
    });
    maker.join();
    std::set<const CMessages*> distinct;
    for (int i = 0; i < 3000; ++i) {
        EXPECT_EQ(made[static_cast<std::size_t>(i)]->messageText, "WM_MADE_ON_A_WORKER_" + std::to_string(i));
        distinct.insert(made[static_cast<std::size_t>(i)].get());
    }
    EXPECT_EQ(distinct.size(), 3000u);
    made.clear();
    std::vector<std::unique_ptr<CMessages>> again;
    for (int i = 0; i < 3000; ++i)
        again.push_back(std::make_unique<CMessages>());
    std::set<const CMessages*> second;
    for (const auto& p : again)
        second.insert(p.get());
    EXPECT_EQ(second.size(), 3000u);
}

TEST(ObjectPages, ARuntimeClassCreatesIntoThePages)
{
    // CreateObject and the object's delete must agree on where the storage is.
    std::vector<std::unique_ptr<CObject>> objects;
    for (int i = 0; i < 2000; ++i)
        objects.push_back(CMessages::classCMessages.CreateObject());
    for (const auto& p : objects)
        ASSERT_TRUE(p && p->IsKindOf(&CMessages::classCMessages));
    objects.clear();
    EXPECT_TRUE(CObject::classCObject.CreateObject() == nullptr);
}
