#pragma once
// The fixture of every service test: settings back at their defaults, no proxy, the fake
// server's CA trusted, and one fake HTTPS server to point host settings at. The calls speak
// the services' original face, which the fake answers of these tests were written for;
// tests of today's services use CurrentServiceTest.
#include <gtest/gtest.h>

#include "core/exchange.hpp"
#include "core/settings.hpp"
#include "fake_server/fake_server.hpp"
#include "vendrel.h"

namespace vendrel::test {

class ServiceTest : public ::testing::Test {
protected:
    explicit ServiceTest(fake::FakeServer::Tls tls = fake::FakeServer::Tls::Trusted) : server(tls) {}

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
    const char* serviceApi_ = "original";
};

// The fixture of tests of the services as they answer today.
class CurrentServiceTest : public ServiceTest {
protected:
    explicit CurrentServiceTest(fake::FakeServer::Tls tls = fake::FakeServer::Tls::Trusted)
        : ServiceTest(tls) {
        serviceApi_ = "current";
    }
};

}  // namespace vendrel::test
