#pragma once
// The fixtures of the service tests: settings back at their defaults, no proxy, the fake
// server's CA trusted, and one fake HTTPS server to point host settings at. Each names the
// face its calls speak: OriginalServiceTest the services' original recipes, which most fake
// answers of these tests were written for (not the library's default); CurrentServiceTest
// the services as they answer today.
#include <gtest/gtest.h>

#include "core/exchange.hpp"
#include "core/settings.hpp"
#include "fake_server/fake_server.hpp"
#include "vendrel.h"

namespace vendrel::test {

class FakeServiceTest : public ::testing::Test {
protected:
    FakeServiceTest(const char* serviceApi, fake::FakeServer::Tls tls)
        : server(tls), serviceApi_(serviceApi) {}

    void SetUp() override {
        ResetSettings();
        ASSERT_EQ(SetVendrelProxy(""), 0);
        ASSERT_EQ(SetVendrelSetting("CaBundle", fake::TrustedCaFile().c_str()), 0);
        ASSERT_EQ(SetVendrelSetting("ServiceApi", serviceApi_), 0);
    }
    void TearDown() override {
        ResetSettings();
        SetVendrelProxy("");
    }

    // Sends the requests for this host setting to the fake server.
    void PointAt(const char* hostSetting, const fake::FakeServer& target) {
        ASSERT_EQ(SetVendrelSetting(hostSetting, target.hostPort().c_str()), 0);
    }
    void PointAt(const char* hostSetting) { PointAt(hostSetting, server); }

    fake::FakeServer server;

protected:
    const char* serviceApi_;
};

class OriginalServiceTest : public FakeServiceTest {
protected:
    explicit OriginalServiceTest(fake::FakeServer::Tls tls = fake::FakeServer::Tls::Trusted)
        : FakeServiceTest("original", tls) {}
};

class CurrentServiceTest : public FakeServiceTest {
protected:
    explicit CurrentServiceTest(fake::FakeServer::Tls tls = fake::FakeServer::Tls::Trusted)
        : FakeServiceTest("current", tls) {}
};

}  // namespace vendrel::test
