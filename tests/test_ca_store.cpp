// The one parsed CA store of the process: connections made one after the other and at once
// share it, a changed CA setting makes a new one while calls run (and none of them fails),
// it is made again once it is older than its time, and a file that cannot be read fails
// the TLS request with the file named (a plain HTTP request does not need it).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/ca_store.hpp"
#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "fake_server/keep_alive_server.hpp"
#include "support/service_test.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

class CaStoreTest : public OriginalServiceTest {
protected:
    void SetUp() override {
        if (!kSharedCaStore) GTEST_SKIP() << "this build's TLS keeps libcurl's own CA options";
        OriginalServiceTest::SetUp();
        ASSERT_EQ(SetVendrelSetting("CaBundle", KeepAliveCaFile().c_str()), 0);
    }
    void TearDown() override {
        SetCaStoreSeconds(3600);
        OriginalServiceTest::TearDown();
    }
    // A call on a connection of its own: the server closes it after the answer.
    int CallOnNewConnection() {
        return Exchange(Request::Get(keep.origin() + "/x").Header("Connection: close")).code();
    }
    // A copy of the local CA under another name, so that the CA setting can change.
    std::string CopyOfCa(const char* name) {
        // A name of this run's own: suites of other builds and users share the temporary folder.
        const std::string path = ::testing::TempDir() + std::to_string(std::random_device{}()) + "-" + name;
        std::ifstream in(KeepAliveCaFile());
        std::ofstream(path) << in.rdbuf();
        return path;
    }
    KeepAliveServer keep;
};

TEST_F(CaStoreTest, ConnectionsOneAfterTheOtherAndAtOnceShareOneStore) {
    ASSERT_EQ(CallOnNewConnection(), 0);  // the store for this setting is made
    const std::size_t loads = CaStoreLoads();
    const std::size_t connections = keep.Connections();
    ASSERT_EQ(CallOnNewConnection(), 0);
    ASSERT_EQ(CallOnNewConnection(), 0);
    std::vector<std::thread> callers;
    std::atomic<int> failed{0};
    for (int i = 0; i < 8; ++i) {
        callers.emplace_back([&] {
            if (CallOnNewConnection() != 0) ++failed;
        });
    }
    for (auto& c : callers) c.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(keep.Connections() - connections, 10u);
    EXPECT_EQ(CaStoreLoads(), loads);
}

TEST_F(CaStoreTest, AChangedCaSettingMakesANewStoreWhileCallsRun) {
    const std::string files[] = {CopyOfCa("ca-store-a.pem"), CopyOfCa("ca-store-b.pem")};
    ASSERT_EQ(CallOnNewConnection(), 0);
    const std::size_t loads = CaStoreLoads();
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0}, failed{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&] {
            while (!stop) {
                if (CallOnNewConnection() != 0) ++failed;
                ++calls;
            }
        });
    }
    constexpr int kChanges = 6;
    for (int change = 0; change < kChanges; ++change) {
        const int before = calls;
        ASSERT_EQ(SetVendrelSetting("CaBundle", files[change % 2].c_str()), 0);
        while (calls < before + 8) std::this_thread::yield();  // calls ran under this setting
    }
    stop = true;
    for (auto& c : callers) c.join();
    EXPECT_EQ(failed, 0);
    // One store for each setting in turn; a call set up under the previous one may make it
    // again at most once more.
    EXPECT_GE(CaStoreLoads() - loads, std::size_t{kChanges});
    EXPECT_LE(CaStoreLoads() - loads, std::size_t{2 * kChanges});
    for (const auto& f : files) std::remove(f.c_str());
}

TEST_F(CaStoreTest, AStoreOlderThanItsTimeIsMadeAgain) {
    SetCaStoreSeconds(1);
    ASSERT_EQ(CallOnNewConnection(), 0);
    const std::size_t loads = CaStoreLoads();
    ASSERT_EQ(CallOnNewConnection(), 0);
    EXPECT_EQ(CaStoreLoads(), loads);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(CallOnNewConnection(), 0);
    EXPECT_EQ(CaStoreLoads(), loads + 1);
}

TEST_F(CaStoreTest, AnUnreadableFileFailsTheTlsRequestNamingTheFile) {
    const std::string missing = ::testing::TempDir() + std::to_string(std::random_device{}()) + "-no-such-ca.pem";
    const std::string notPem = CopyOfCa("not-a-ca.pem") + ".txt";
    std::ofstream(notPem) << "no certificate here\n";
    KeepAliveServer plain(KeepAliveServer::Tls::None);
    for (const std::string& file : {missing, notPem}) {
        ASSERT_EQ(SetVendrelSetting("CaBundle", file.c_str()), 0);
        EXPECT_EQ(ReportedCall("HelloWorld", [&] { return Exchange(Request::Get(keep.origin() + "/x")).code(); }),
                  ResultTransportFailed);
        VendrelCallReport report{};
        ASSERT_EQ(GetVendrelLastCallReport(&report), 0);
        EXPECT_NE(std::string(report.transportDetail).find(file), std::string::npos) << report.transportDetail;
        EXPECT_EQ(Exchange(Request::Get(plain.origin() + "/x")).code(), 0) << "plain HTTP needs no store";
    }
    std::remove(notPem.c_str());
}

}  // namespace
