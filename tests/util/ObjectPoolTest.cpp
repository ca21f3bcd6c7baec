/*
 * Checks the pool's order, capacity and callbacks, with handles to game objects and with plain
 * integers. The fixture's callbacks append to one event list, so a single comparison at the end
 * proves which objects were made, reset, kept or refused, and in what order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Handle.h"
#include "engine/loop/Runtime.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "util/ObjectPool.h"

namespace {

using Handle = engine::Handle<engine::GameObject>;

class ObjectPoolTest : public ::testing::Test {
protected:
    // The callbacks capture the fixture, so a pool must not outlive it. Names count up from
    // "item1" in the order of creation.
    ObjectPool<Handle> MakePool(int maxCount) {
        return ObjectPool<Handle>(
            maxCount,
            [this] {
                m_events.push_back("new");
                return Handle(engine::GameObject::Create("item" + std::to_string(++m_made)));
            },
            [this](Handle& h) { m_events.push_back("reset " + h->name()); },
            [this](Handle& h, bool kept) {
                m_events.push_back((kept ? "kept " : "refused ") + h->name());
            });
    }

    engine::Runtime m_runtime;
    std::vector<std::string> m_events;
    int m_made = 0;
};

TEST_F(ObjectPoolTest, TakesTheNewestLiveObjectAndKeepsUpToItsCapacity) {
    ObjectPool<Handle> pool = MakePool(2);
    const Handle a = pool.Take();
    const Handle b = pool.Take();
    const Handle c = pool.Take();
    pool.Return(a);
    pool.Return(b);
    pool.Return(c);  // full
    EXPECT_EQ(pool.curCount(), 2);
    EXPECT_EQ(pool.Take(), b);  // the most recently kept, reset
    pool.Return(b);
    // The pool still holds its entry for b. The next Take passes over it without a reset event and
    // returns a, leaving the pool empty.
    engine::DestroyImmediate(b.Get());
    EXPECT_EQ(pool.Take(), a);  // b no longer exists: skipped
    EXPECT_EQ(pool.curCount(), 0);
    pool.Return(b);                // gone: ignored
    const Handle d = pool.Take();  // empty: made, not reset
    EXPECT_EQ(d->name(), "item4");
    // "kept item2" appears twice because b was returned twice while alive. Its third return, after
    // destruction, leaves no event.
    const std::vector<std::string> expected = {
        "new",           "new",         "new",        "kept item1",  "kept item2",
        "refused item3", "reset item2", "kept item2", "reset item1", "new"};
    EXPECT_EQ(m_events, expected);

    pool.Return(d);
    pool.Clear();
    EXPECT_EQ(pool.curCount(), 0);
    EXPECT_NE(d.Get(), nullptr);  // clearing leaves the objects alone
}

// The reset and return callbacks are optional. With room for one, 3 is kept and 4 is dropped.
TEST_F(ObjectPoolTest, PlainValuesAlwaysExist) {
    ObjectPool<int> pool(1, [] { return 7; });
    EXPECT_EQ(pool.Take(), 7);
    pool.Return(3);
    pool.Return(4);
    EXPECT_EQ(pool.Take(), 3);
}

}  // namespace
