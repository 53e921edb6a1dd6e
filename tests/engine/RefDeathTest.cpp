// References to engine objects: the broken precondition of dereferencing one to no object.
#include <gtest/gtest.h>

#include "engine/core/Ref.h"
#include "support/EngineFixture.h"

namespace {

using engine::Entity;
using engine::Ref;

class RefDeathTest : public testing_support::EngineFixture {};

// Dereferencing a reference to no object (never set, or to an object destroyed since) is a
// programmer's error: game code tests a reference before using it. Debug builds stop there
// with the reason, instead of reading memory that may hold anything.
TEST_F(RefDeathTest, DereferencingAReferenceToNoObjectStopsADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "asserts are off in this build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Ref<Entity> never;
    EXPECT_DEATH((void)never->Name(), "dereferencing a reference to a destroyed or absent object");
    Entity& e = scene().CreateEntity("gone");
    Ref<Entity> destroyed(&e);
    scene().Destroy(e);
    scene().DestroyPass();
    ASSERT_FALSE(destroyed);
    EXPECT_DEATH((void)(*destroyed).Name(),
                 "dereferencing a reference to a destroyed or absent object");
#endif
}

}  // namespace
