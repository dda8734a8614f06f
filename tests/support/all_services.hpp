#pragma once
// The fixture of the harnesses that run every export against the success answers: one
// HTTPS and one plain fake server, every host setting pointed at the one that speaks its
// scheme (the UStream XML API, the gateway, the legacy Twitch page and NicoNico Live over
// plain HTTP), the Twitch client ID set, and the probes aimed at the plain server.
#include <csignal>
#include <string>
#include <vector>

#include "support/export_table.hpp"
#include "support/service_test.hpp"
#include "support/success_answers.hpp"

namespace vendrel::test {

// A call that fails drops its connection while a fake server may still write to it: that
// must show as the call's result, not end the test program.
inline void IgnoreBrokenPipes() {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

class AllServicesTest : public OriginalServiceTest {
protected:
    void SetUp() override {
        IgnoreBrokenPipes();
        OriginalServiceTest::SetUp();
        for (fake::FakeServer* s : {&tlsServer, &plainServer}) s->SetHandler(SuccessAnswer);
        SetPingPort(plainServer.port());
        PointEveryService(false);
    }
    void TearDown() override {
        SetTwitchClientId("");
        OriginalServiceTest::TearDown();
    }

    // Every host setting at the two servers; the third-party UStream calls read the XML API
    // over plain HTTP.
    void PointEveryService(bool thirdParty) {
        for (const char* host : {"TwitchApiHost", "TwitchIdHost", "TwitchIngestHost", "HitboxApiHost", "UStreamWebHost",
                                 "UStreamApiHost", "GoogleAccountsHost", "GoogleApisHost", "GoogleOAuthHost"}) {
            PointAt(host, tlsServer);
        }
        for (const char* host : {"TwitchWebHost", "UStreamGatewayHost"}) PointAt(host, plainServer);
        if (thirdParty) PointAt("UStreamApiHost", plainServer);
        ASSERT_EQ(SetVendrelSetting("NicoSecureHost", "localhost"), 0);
        ASSERT_EQ(SetVendrelSetting("NicoSecurePort", std::to_string(tlsServer.port()).c_str()), 0);
        ASSERT_EQ(SetVendrelSetting("NicoLiveHost", "localhost"), 0);
        ASSERT_EQ(SetVendrelSetting("NicoLivePort", std::to_string(plainServer.port()).c_str()), 0);
        ASSERT_EQ(SetTwitchClientId("twitch-client"), 0);
    }

    // The third-party UStream calls are the ones that need PointEveryService(true).
    static bool ReadsThirdPartyApi(const std::string& exportName) {
        return exportName.find("By3rdParty") != std::string::npos;
    }

    // Every request both servers received since the last look.
    std::vector<fake::ReceivedRequest> Sent() {
        std::vector<fake::ReceivedRequest> all;
        for (fake::FakeServer* s : {&tlsServer, &plainServer}) {
            for (auto& r : s->Requests()) all.push_back(std::move(r));
            s->ClearRequests();
        }
        return all;
    }

    fake::FakeServer tlsServer;
    fake::FakeServer plainServer{fake::FakeServer::Tls::None};
};

}  // namespace vendrel::test
