// Multicast events and the reference rules they lean on.
#include <gtest/gtest.h>

#include "engine/routine/Event.h"
#include "support/EngineFixture.h"
#include "support/TestRng.h"

namespace {

struct Listener : engine::Script {
    std::vector<std::string>* calls = nullptr;
    std::string name;
    engine::Event<int>* event = nullptr;
    Listener* removeOnCall = nullptr;
    Listener* addOnCall = nullptr;

    void OnValue(int v) {
        calls->push_back(name + std::to_string(v));
        if (removeOnCall) {
            event->Remove(removeOnCall, &Listener::OnValue);
        }
        if (addOnCall) {
            event->Add(addOnCall, &Listener::OnValue);
        }
    }
    void OnOther(int v) { calls->push_back(name + "other" + std::to_string(v)); }
};

class EventTest : public testing_support::EngineFixture {
protected:
    Listener& Make(const std::string& name) {
        Listener& l = *scene().CreateEntity(name).AddComponent<Listener>();
        l.calls = &calls;
        l.name = name;
        l.event = &event;
        return l;
    }
    std::vector<std::string> calls;
    engine::Event<int> event;
};

TEST_F(EventTest, RaiseCallsTheListenersPresentWhenItBegan) {
    event.Raise(1);  // no listener: nothing
    Listener& a = Make("a");
    Listener& b = Make("b");
    Listener& c = Make("c");
    a.removeOnCall = &b;  // b is still called in this raise
    a.addOnCall = &c;     // c's second registration counts from the next raise
    event.Add(&a, &Listener::OnValue);
    event.Add(&b, &Listener::OnValue);
    event.Add(&c, &Listener::OnValue);
    event.Raise(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "c1"}));
    calls.clear();
    a.removeOnCall = nullptr;
    a.addOnCall = nullptr;
    event.Raise(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a2", "c2", "c2"}));
}

TEST_F(EventTest, RemoveTakesOutTheLastEqualRegistrationOnly) {
    Listener& a = Make("a");
    Listener& b = Make("b");
    event.Add(&a, &Listener::OnValue);
    event.Add(&b, &Listener::OnValue);
    event.Add(&a, &Listener::OnValue);
    event.Add(&a, &Listener::OnOther);
    event.Remove(&a, &Listener::OnValue);
    event.Remove(&b, &Listener::OnOther);  // not registered: nothing
    event.Raise(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"a0", "b0", "aother0"}));
    EXPECT_EQ(event.Targets<Listener>(), (std::vector<Listener*>{&a, &b, &a}));
}

TEST_F(EventTest, ARaiseSkipsListenersThatAreGone) {
    Listener& a = Make("a");
    Listener& b = Make("b");
    event.Add(&a, &Listener::OnValue);
    event.Add(&b, &Listener::OnValue);
    scene().Destroy(a.GetEntity());
    Frame();
    event.Raise(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"b3"}));
}

// A long list answers as a plain list of registrations does: Add appends, Remove takes out the
// last equal one, a raise calls them in order. Hundreds of listeners, two callbacks each,
// registered again and again and taken out at random, the list growing past the length from
// which it is indexed and shrinking below it again.
TEST_F(EventTest, LongListsAnswerAsAPlainListOfRegistrations) {
    testing_support::TestRng rng(5);
    std::vector<Listener*> listeners;
    for (int i = 0; i < 300; ++i) {
        listeners.push_back(&Make("l" + std::to_string(i)));
    }
    using Method = void (Listener::*)(int);
    const Method methods[2] = {&Listener::OnValue, &Listener::OnOther};
    struct Plain {
        Listener* who;
        int method;
    };
    std::vector<Plain> plain;
    for (int round = 0; round < 6000; ++round) {
        // Long stretches of growth, then of shrinking, so the length crosses the index's
        // threshold both ways.
        const bool growing = (round / 500) % 2 == 0;
        Listener* who = listeners[static_cast<size_t>(rng.Int(300))];
        int method = rng.Int(2);
        if (rng.Int(10) < (growing ? 7 : 3)) {
            event.Add(who, methods[method]);
            plain.push_back(Plain{who, method});
        } else {
            // Mostly one that is registered; else likely one that is not.
            if (!plain.empty() && rng.Int(10) < 9) {
                const Plain& p =
                    plain[static_cast<size_t>(rng.Int(static_cast<int>(plain.size())))];
                who = p.who;
                method = p.method;
            }
            event.Remove(who, methods[method]);
            for (size_t i = plain.size(); i-- > 0;) {
                if (plain[i].who == who && plain[i].method == method) {
                    plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            }
        }
        if (round % 50 == 0 || plain.size() < 40) {
            std::vector<Listener*> targets;
            std::vector<std::string> expected;
            for (const Plain& p : plain) {
                targets.push_back(p.who);
                expected.push_back(p.who->name + (p.method == 1 ? "other" : "") + "7");
            }
            ASSERT_EQ(event.Targets<Listener>(), targets) << "round " << round;
            ASSERT_EQ(event.Count(), plain.size());
            ASSERT_EQ(event.Empty(), plain.empty());
            calls.clear();
            event.Raise(7);
            ASSERT_EQ(calls, expected) << "round " << round;
        }
    }
}

TEST(RefTest, EqualityFollowsPresence) {
    engine::Log::SetEcho(false);
    engine::Engine eng;
    engine::Entity& x = eng.ActiveScene().CreateEntity("x");
    engine::Entity& y = eng.ActiveScene().CreateEntity("y");
    engine::Ref<engine::Entity> rx(&x), rx2(&x), ry(&y), none;
    EXPECT_TRUE(rx == rx2);
    EXPECT_FALSE(rx == ry);
    EXPECT_FALSE(rx == none);
    EXPECT_TRUE(none == nullptr);
    EXPECT_FALSE(none.IsSet());
    eng.ActiveScene().Destroy(x);
    eng.ActiveScene().DestroyPass();
    EXPECT_TRUE(rx == none) << "a destroyed object equals none";
    EXPECT_TRUE(rx.IsSet()) << "while the stored reference stays";
    EXPECT_FALSE(rx == ry);
    engine::Log::SetEcho(true);
}

}  // namespace
