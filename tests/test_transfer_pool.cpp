// The pool of idle transfer handles: which handle a request is lent.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "core/settings.hpp"
#include "core/thread_exit.hpp"
#include "core/transfer_pool.hpp"

namespace vendrel {
namespace {

// Two threads each give a handle back, this one first; each then takes back its own, where
// taking the most recently idle one would swap them (and free each connection's blocks on
// the other thread).
TEST(TransferPool, AThreadTakesBackTheHandleItGaveLast) {
    const unsigned generation = SettingsGeneration();
    const CarriedSettings carried = CarriedBy(LatestSettings());
    std::optional<Transfer> first(TakeTransfer(generation, carried));
    ASSERT_TRUE(*first);
    CURL* const mine = first->handle();

    std::promise<CURL*> theirsTaken;
    std::promise<void> mineGiven, theirsGiven, mineTakenAgain;
    std::promise<CURL*> theirsTakenAgain;
    std::thread other([&] {
        {
            Transfer theirs = TakeTransfer(generation, carried);
            theirsTaken.set_value(theirs.handle());
            mineGiven.get_future().wait();
        }
        theirsGiven.set_value();
        mineTakenAgain.get_future().wait();
        Transfer again = TakeTransfer(generation, carried);
        theirsTakenAgain.set_value(again.handle());
    });
    CURL* const theirs = theirsTaken.get_future().get();
    ASSERT_NE(theirs, nullptr);
    ASSERT_NE(theirs, mine);
    first.reset();
    mineGiven.set_value();
    theirsGiven.get_future().wait();

    const Transfer again = TakeTransfer(generation, carried);
    EXPECT_EQ(again.handle(), mine);
    mineTakenAgain.set_value();
    EXPECT_EQ(theirsTakenAgain.get_future().get(), theirs);
    other.join();
}

// A handle another thread took and gave back, and what a third thread is lent after `wait`,
// with the other thread still running (the handle in its slot) or ended.
struct OtherThreadsHandle {
    CURL* handle = nullptr;  // the other thread's
    CURL* lent = nullptr;
    bool fresh = false;  // whether the one lent is new
};

OtherThreadsHandle TakeAfterAnotherThreadGave(bool otherStillRuns, std::chrono::milliseconds wait) {
    const unsigned generation = SettingsGeneration();
    const CarriedSettings carried = CarriedBy(LatestSettings());
    OtherThreadsHandle seen;
    std::promise<void> given, done;
    std::thread other([&] {
        {
            const Transfer transfer = TakeTransfer(generation, carried);
            seen.handle = transfer.handle();
        }
        given.set_value();
        if (otherStillRuns) done.get_future().wait();
    });
    given.get_future().wait();
    if (!otherStillRuns) other.join();
    std::this_thread::sleep_for(wait);
    // A thread of its own, whose slot is empty: the main thread's may hold a handle.
    std::thread([&] {
        const Transfer transfer = TakeTransfer(generation, carried);
        seen.lent = transfer.handle();
        seen.fresh = transfer.fresh();
    }).join();
    if (otherStillRuns) {
        done.set_value();
        other.join();
    }
    return seen;
}

// The handle a thread keeps for itself stays within reach of the others: borrowed while the
// thread runs and nothing else is idle, handed to the list when the thread ends, and closed
// once idle past the window like any other.
TEST(TransferPool, AThreadsOwnHandleServesOthersWhenNothingElseIsIdle) {
    struct Case {
        const char* what;
        bool otherStillRuns;
        long idleSeconds;
        std::chrono::milliseconds wait;
        bool reused;
    } cases[] = {
        // First, so that every handle idle before (the main thread's too) is swept: each later
        // case starts with one idle handle, in the list.
        {"idle past the window in a running thread's slot", true, 1, std::chrono::milliseconds(1100), false},
        {"idle past the window, left by a thread that ended", false, 1, std::chrono::milliseconds(1100), false},
        {"borrowed from a running thread", true, 60, std::chrono::milliseconds(0), true},
        {"left by a thread that ended", false, 60, std::chrono::milliseconds(0), true},
    };
    for (const auto& c : cases) {
        SetIdleSeconds(c.idleSeconds);
        const OtherThreadsHandle seen = TakeAfterAnotherThreadGave(c.otherStillRuns, c.wait);
        ASSERT_NE(seen.handle, nullptr) << c.what;
        ASSERT_NE(seen.lent, nullptr) << c.what;
        if (c.reused) {
            EXPECT_EQ(seen.lent, seen.handle) << c.what;
            EXPECT_FALSE(seen.fresh) << c.what;
        } else {
            EXPECT_TRUE(seen.fresh) << c.what << ": an idle handle past the window was lent";
        }
    }
    SetIdleSeconds(60);
}

std::vector<int> gReleased;

void ReleaseFirst(void*) { gReleased.push_back(1); }
void ReleaseSecond(void*) { gReleased.push_back(2); }

// Each thread may have several values released at its end (the call report's and the
// transfer slot's), the later first, and no more than the list holds.
TEST(ThreadExit, AThreadsValuesAreReleasedAtItsEndLatestFirst) {
    std::vector<bool> asked;
    std::thread([&] {
        asked.push_back(thread_exit::ReleaseAtExit(nullptr, ReleaseFirst));
        for (int i = 1; i < thread_exit::kMaxReleases; ++i) {
            asked.push_back(thread_exit::ReleaseAtExit(nullptr, ReleaseSecond));
        }
        asked.push_back(thread_exit::ReleaseAtExit(nullptr, ReleaseFirst));
    }).join();
    std::vector<bool> expectedAsked(thread_exit::kMaxReleases, true);
    expectedAsked.push_back(false);
    EXPECT_EQ(asked, expectedAsked);
    std::vector<int> expected(thread_exit::kMaxReleases - 1, 2);
    expected.push_back(1);
    EXPECT_EQ(gReleased, expected);
}

}  // namespace
}  // namespace vendrel
