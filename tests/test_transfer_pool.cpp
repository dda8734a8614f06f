// The pool of idle transfer handles: which handle a request is lent.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

#include "core/settings.hpp"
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

}  // namespace
}  // namespace vendrel
