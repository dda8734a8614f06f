// The native peer of the Windows smoke run: HTTPS servers of testing/fake_server on
// 127.0.0.1, one with a certificate from the throwaway CA and one for each way a certificate
// can fail (from a CA that no bundle holds, from the throwaway CA for another host name or
// expired, self-signed), all answering every request with a valid-token verdict. Writes
//   trusted=localhost:PORT
//   untrusted=localhost:PORT
//   wrong_name=localhost:PORT
//   expired=localhost:PORT
//   self_signed=localhost:PORT
//   ca=PATH-OF-THE-CA-PEM
// to standard output and, when given, to FILE (complete when it appears), then serves
// until SIGINT or SIGTERM, and prints the requests it received on the way out.
//
//   smoke_server [FILE]
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "fake_server/fake_server.hpp"

namespace {

volatile std::sig_atomic_t stop = 0;

void RequestStop(int) { stop = 1; }

bool WriteWhole(const std::string& path, const std::string& text) {
    const std::string partial = path + ".partial";
    FILE* f = std::fopen(partial.c_str(), "w");
    if (!f) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !written) return false;
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    using vendrel::fake::FakeServer;
    using vendrel::fake::ScriptedAnswer;

    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);

    const auto verdict = ScriptedAnswer::Ok("{\"success\":true,\"error\":false,\"data\":{}}");
    FakeServer trusted(FakeServer::Tls::Trusted);
    trusted.SetDefault(verdict);
    FakeServer untrusted(FakeServer::Tls::Untrusted);
    untrusted.SetDefault(verdict);
    FakeServer wrongName(FakeServer::Tls::WrongName);
    wrongName.SetDefault(verdict);
    FakeServer expired(FakeServer::Tls::Expired);
    expired.SetDefault(verdict);
    FakeServer selfSigned(FakeServer::Tls::SelfSigned);
    selfSigned.SetDefault(verdict);

    const std::string facts = "trusted=" + trusted.hostPort() + "\nuntrusted=" +
                              untrusted.hostPort() + "\nwrong_name=" + wrongName.hostPort() +
                              "\nexpired=" + expired.hostPort() + "\nself_signed=" +
                              selfSigned.hostPort() + "\nca=" + vendrel::fake::TrustedCaFile() +
                              "\n";
    std::fputs(facts.c_str(), stdout);
    std::fflush(stdout);
    if (argc > 1 && !WriteWhole(argv[1], facts)) {
        std::fprintf(stderr, "smoke_server: cannot write %s\n", argv[1]);
        return 1;
    }

    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const std::pair<const FakeServer*, const char*> servers[] = {
        {&trusted, "trusted"},  {&untrusted, "untrusted"},     {&wrongName, "wrong-name"},
        {&expired, "expired"},  {&selfSigned, "self-signed"}};
    for (const auto& [server, name] : servers) {
        for (const auto& request : server->Requests()) {
            std::printf("smoke_server: %s answered %s %s\n", name, request.method.c_str(),
                        request.target.c_str());
        }
    }
    return 0;
}
