// What one call costs in memory on a hostile answer, as a multiple of the answer's size: a
// call runs in a child process of its own (warmed up first on a small answer, so that
// libcurl's and TLS's own set-up is not counted), and its peak resident size beyond where it
// started is divided by the answer's length. The answers: one string as long as the whole
// answer where the export reads a value, and an answer made of "[" alone.
//
//   answer_memory [megabytes]   (60 by default)
//
// Not a timed benchmark: it prints one figure per export and answer, for the notes.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "fake_server/fake_server.hpp"
#include "vendrel.h"

using namespace vendrel::fake;

namespace {

long ResidentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

YoutubeOauth2Client gClient{};

YoutubeBroadcastInfo Broadcast() {
    YoutubeBroadcastInfo info{};
    std::strcpy(info.title, "t");
    std::strcpy(info.privacyStatus, "public");
    return info;
}

struct Export {
    const char* name;
    const char* hostSetting;
    const char* hostilePath;  // the request whose answer is hostile (the others answer small)
    const char* before;       // the hostile string answer: before + string + after
    const char* after;
    std::function<int()> call;
};

const Export kExports[] = {
    {"GetYoutubeBroadcastList", "GoogleApisHost", "/youtube/v3/liveBroadcasts",
     "{\"items\":[{\"id\":\"", "\"}]}",
     [] {
         int count = 0;
         YoutubeBroadcastList* list = GetYoutubeBroadcastList(&gClient, "tok", &count);
         FreeYoutubeBroadcastList(list);
         return count;
     }},
    {"CreateYoutubeBroadcastEvent (stream insert)", "GoogleApisHost", "POST /youtube/v3/liveStreams",
     "{\"id\":\"", "\"}",
     [] {
         YoutubeBroadcastInfo info = Broadcast();
         YoutubeStreamInfo stream{};
         std::strcpy(stream.format, "720p");
         YoutubeVideoInfo video{};
         return CreateYoutubeBroadcastEvent(&gClient, "tok", &info, &stream, &video, 0);
     }},
    {"GetDefaultStreamEX (liveStreams walk)", "GoogleApisHost", "/youtube/v3/liveStreams",
     "{\"items\":[{\"id\":\"s1\",\"snippet\":{\"title\":\"", "\"}}]}",
     [] {
         YoutubeBroadcastInfo info = Broadcast();
         YoutubeStreamInfo stream{};
         return GetDefaultStreamEX(&gClient, "tok", &info, &stream);
     }},
    {"GetTwitchStreamKeybyImplicitGrant (Helix key)", "TwitchApiHost", "/helix/streams/key",
     "{\"data\":[{\"stream_key\":\"", "\"}]}",
     [] {
         static char key[256];
         unsigned size = sizeof key;
         return GetTwitchStreamKeybyImplicitGrant("tok", key, &size);
     }},
    {"GetYoutubeUserName", "GoogleApisHost", "/oauth2/v2/userinfo", "{\"name\":\"", "\"}",
     [] {
         static char name[256];
         unsigned size = sizeof name;
         return GetYoutubeUserName("tok", name, &size);
     }},
    {"GetHitBoxStreamKey", "HitboxApiHost", "/mediakey/", "{\"streamKey\":\"", "\"}",
     [] {
         static char key[256];
         unsigned size = sizeof key;
         return GetHitBoxStreamKey("tok", "chan", key, &size);
     }},
    {"GetUStreamChannelCountBy3rdParty (XML)", "UStreamApiHost", "/xml/user/",
     "<?xml version=\"1.0\"?><xml><results><array><id>", "</id></array></results></xml>",
     [] {
         int count = 0;
         return GetUStreamChannelCountBy3rdParty("user", &count);
     }},
};

// Small answers for the steps before and after the hostile one.
const char kSmall[] =
    "{\"id\":\"b1\",\"user_id\":\"1\",\"login\":\"l\",\"client_id\":\"c\",\"expires_in\":100,"
    "\"scopes\":[\"channel:read:stream_key\"],\"items\":[],\"data\":[]}";

bool Matches(const ReceivedRequest& r, const std::string& path) {
    const std::string key = r.method + " " + r.target;
    return path.find(' ') == std::string::npos ? r.target.rfind(path, 0) == 0 : key.rfind(path, 0) == 0;
}

// Runs the call in a child; the peak beyond the child's start, in KiB.
long MeasureInChild(const Export& e, const FakeServer& small, const FakeServer& hostile) {
    const pid_t child = fork();
    if (child == 0) {
        SetVendrelSetting(e.hostSetting, small.hostPort().c_str());
        SetVendrelSetting("TwitchIdHost", small.hostPort().c_str());
        e.call();  // warm up: libcurl, TLS, the CA store
        SetVendrelSetting(e.hostSetting, hostile.hostPort().c_str());
        const long start = ResidentKb();
        e.call();
        const long grown = PeakKb() - start;
        std::_Exit(static_cast<int>(std::min<long>(grown / 1024, 250)));  // MiB, through the exit code
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) * 1024L : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 60;
    const std::size_t length = megabytes * 1000 * 1000;
    SetVendrelSetting("CaBundle", TrustedCaFile().c_str());
    SetTwitchClientId("client");
    FakeServer small(FakeServer::Tls::TrustedOrNone);
    small.SetDefault(ScriptedAnswer::Ok(kSmall));
    small.KeepRequests(false);
    std::printf("| export | answer | peak beyond the start / answer |\n|---|---|---|\n");
    for (const Export& e : kExports) {
        for (const bool brackets : {false, true}) {
            FakeServer hostile(FakeServer::Tls::TrustedOrNone);
            hostile.KeepRequests(false);
            std::string body;
            const bool xml = e.before[0] == '<';
            if (brackets && xml) continue;  // a JSON answer's fault
            if (brackets) {
                body.assign(length, '[');
            } else {
                body = e.before;
                body.append(length - body.size() - std::strlen(e.after), 'x');
                body += e.after;
            }
            const std::string path = e.hostilePath;
            hostile.SetHandler([&body, path](const ReceivedRequest& r) {
                return Matches(r, path) ? ScriptedAnswer::Ok(body) : ScriptedAnswer::Ok(kSmall);
            });
            const long grownKb = MeasureInChild(e, small, hostile);
            std::printf("| %s | %zu MB of %s | %.2f |\n", e.name, megabytes, brackets ? "[" : "one string",
                        static_cast<double>(grownKb) * 1024.0 / static_cast<double>(length));
            std::fflush(stdout);
        }
    }
    return 0;
}
