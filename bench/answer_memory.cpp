// What one call costs in memory on a hostile answer, as a multiple of the answer's size: a
// call runs in a child process of its own (warmed up first on a small answer, so that
// libcurl's and TLS's own set-up is not counted), and its peak resident size beyond where it
// started is divided by the answer's length. The answers: one string as long as the whole
// answer where the export reads a value, and an answer made of "[" alone (for an XML
// answer, "<a>" opened again and again where the value would be).
//
//   answer_memory [megabytes]   (60 by default)
//
// Not a timed benchmark: it prints one figure per export and answer, for the notes.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Small answers for the steps before and after the hostile one.
const char kSmall[] =
    "{\"id\":\"b1\",\"user_id\":\"1\",\"login\":\"l\",\"client_id\":\"c\",\"expires_in\":100,"
    "\"scopes\":[\"channel:read:stream_key\"],\"items\":[],\"data\":[]}";
const char kUStreamChannels[] =
    "<?xml version=\"1.0\"?><xml><channels><array key=\"k\"><title>t</title>"
    "<broadcast_urls><array>rtmp://a/b</array></broadcast_urls></array></channels></xml>";
const char kNicoLogin[] =
    "<?xml version=\"1.0\"?><nicovideo_user_response status=\"ok\"><ticket>t</ticket>"
    "</nicovideo_user_response>";

struct Export {
    const char* name;
    // The settings pointed at the server, blank-separated: "Host" takes host:port, and
    // "Host:Port" the host alone with the port in the second setting.
    const char* hostSetting;
    const char* hostilePath;  // the request whose answer is hostile (the others answer small)
    const char* before;       // the hostile string answer: before + string + after
    const char* after;
    std::function<int()> call;
    const char* small = kSmall;  // what the other requests to the hostile server get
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
    {"GetUStreamChannelNameBy3rdParty (XML)", "UStreamApiHost", "/xml/user/",
     "<?xml version=\"1.0\"?><xml><results><array><urlTitleName>",
     "</urlTitleName></array></results></xml>",
     [] {
         static char name[256];
         unsigned size = sizeof name;
         return GetUStreamChannelNameBy3rdParty("user", 0, name, &size);
     }},
    // The token API's answers are capped: receiving stops at the cap.
    {"GetUStreamChannelCount (XML, capped)", "UStreamApiHost", "/users/self/channels.xml",
     "<?xml version=\"1.0\"?><xml><channels><array key=\"k\"><title>", "</title></array></channels></xml>",
     [] {
         int count = 0;
         return GetUStreamChannelCount("tok", &count);
     }},
    {"GetUStreamChannelInfo (XML, capped)", "UStreamApiHost", "/users/self/channels.xml",
     "<?xml version=\"1.0\"?><xml><channels><array key=\"k\"><title>", "</title></array></channels></xml>",
     [] {
         static char title[256], key[256];
         unsigned titleSize = sizeof title, keySize = sizeof key;
         return GetUStreamChannelInfo("tok", 0, title, &titleSize, key, &keySize);
     }},
    {"GetUStreamChannelUrl (XML, capped)", "UStreamApiHost", "/users/self/channels.xml",
     "<?xml version=\"1.0\"?><xml><channels><array key=\"k\"><url>", "</url></array></channels></xml>",
     [] {
         static char url[256];
         unsigned size = sizeof url;
         return GetUStreamChannelUrl("tok", "k", url, &size);
     }},
    {"GetUStreamChannelList (XML, capped)", "UStreamApiHost", "/users/self/channels.xml",
     "<?xml version=\"1.0\"?><xml><channels><array key=\"k\"><title>", "</title></array></channels></xml>",
     [] {
         int count = 0;
         UStreamChannelEntry* list = nullptr;
         const int result = GetUStreamChannelList("tok", &count, &list);
         FreeUStreamChannelList(&list);
         return result;
     }},
    {"GetUStreamUrlStream (XML authorization, capped)", "UStreamApiHost", "/channels/",
     "<?xml version=\"1.0\"?><xml><streaming_key>", "</streaming_key></xml>",
     [] {
         static char url[256], stream[256];
         unsigned urlSize = sizeof url, streamSize = sizeof stream;
         return GetUStreamUrlStream("tok", "t", "", url, &urlSize, stream, &streamSize);
     },
     kUStreamChannels},
    {"GetNicoNicoStreamURLandURL (XML login)", "NicoSecureHost:NicoSecurePort NicoLiveHost:NicoLivePort",
     "POST /secure/login", "<?xml version=\"1.0\"?><nicovideo_user_response status=\"ok\"><ticket>",
     "</ticket></nicovideo_user_response>",
     [] {
         static char url[256], stream[256];
         unsigned urlSize = sizeof url, streamSize = sizeof stream;
         int bitrate = 0;
         return GetNicoNicoStreamURLandURL("m", "p", url, &urlSize, stream, &streamSize, &bitrate);
     },
     kNicoLogin},
    {"GetNicoNicoStreamURLandURL (XML publish status)",
     "NicoSecureHost:NicoSecurePort NicoLiveHost:NicoLivePort", "/api/getpublishstatus",
     "<?xml version=\"1.0\"?><getpublishstatus status=\"ok\"><rtmp><stream>s</stream><url>",
     "</url></rtmp></getpublishstatus>",
     [] {
         static char url[256], stream[256];
         unsigned urlSize = sizeof url, streamSize = sizeof stream;
         int bitrate = 0;
         return GetNicoNicoStreamURLandURL("m", "p", url, &urlSize, stream, &streamSize, &bitrate);
     },
     kNicoLogin},
};

// Points the row's settings at `server`.
void PointAt(const Export& e, const FakeServer& server) {
    const std::string settings = e.hostSetting;
    for (std::size_t at = 0; at < settings.size();) {
        std::size_t end = settings.find(' ', at);
        if (end == std::string::npos) end = settings.size();
        const std::string item = settings.substr(at, end - at);
        const std::size_t colon = item.find(':');
        if (colon == std::string::npos) {
            SetVendrelSetting(item.c_str(), server.hostPort().c_str());
        } else {
            SetVendrelSetting(item.substr(0, colon).c_str(), "127.0.0.1");
            SetVendrelSetting(item.substr(colon + 1).c_str(), std::to_string(server.port()).c_str());
        }
        at = end + 1;
    }
}

bool Matches(const ReceivedRequest& r, const std::string& path) {
    const std::string key = r.method + " " + r.target;
    return path.find(' ') == std::string::npos ? r.target.rfind(path, 0) == 0 : key.rfind(path, 0) == 0;
}

// Runs the call in a child; the peak beyond the child's start, in KiB (-1 when the child
// gave none).
long MeasureInChild(const Export& e, const FakeServer& small, const FakeServer& hostile) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        PointAt(e, small);
        SetVendrelSetting("TwitchIdHost", small.hostPort().c_str());
        e.call();  // warm up: libcurl, TLS, the CA store
        PointAt(e, hostile);
        const long start = ResidentKb();
        e.call();
        const long grown = PeakKb() - start;
        const bool sent = write(pipeEnds[1], &grown, sizeof grown) == static_cast<ssize_t>(sizeof grown);
        std::_Exit(sent ? 0 : 1);
    }
    close(pipeEnds[1]);
    long grownKb = -1;
    if (read(pipeEnds[0], &grownKb, sizeof grownKb) != static_cast<ssize_t>(sizeof grownKb)) grownKb = -1;
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::max(grownKb, 0L);  // the peak is counted in pages: a call that grew nothing may show a page less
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
            if (brackets && xml) {
                // An XML answer's nesting: elements opened inside the hostile value's place.
                body = e.before;
                while (body.size() + 3 + std::strlen(e.after) <= length) body += "<a>";
                body += e.after;
            } else if (brackets) {
                body.assign(length, '[');
            } else {
                body = e.before;
                body.append(length - body.size() - std::strlen(e.after), 'x');
                body += e.after;
            }
            const std::string path = e.hostilePath;
            const char* other = e.small;
            hostile.SetHandler([&body, path, other](const ReceivedRequest& r) {
                return Matches(r, path) ? ScriptedAnswer::Ok(body) : ScriptedAnswer::Ok(other);
            });
            const long grownKb = MeasureInChild(e, small, hostile);
            const char* shape = !brackets ? "one string" : xml ? "<a>" : "[";
            std::printf("| %s | %zu MB of %s | %.2f |\n", e.name, megabytes, shape,
                        static_cast<double>(grownKb) * 1024.0 / static_cast<double>(length));
            std::fflush(stdout);
        }
    }
    return 0;
}
