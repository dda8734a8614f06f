// The YouTube roads of the library against the simulator's strict YouTube, in-process: for
// each road the requests it made and the quota units the simulator's ledger charged (the
// documented costs: https://developers.google.com/youtube/v3/determine_quota_cost), beside
// the road's goal. Not a timed benchmark: the figures are counts. Each road's result is
// printed beside them; the program exits 1 when a road spends more than its goal.
//   build-bench/bench/youtube_roads
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sim/simulator.hpp"
#include "vendrel.h"

namespace {

// The simulator's demo credential for YouTube (see its banner).
constexpr char kToken[] = "sim-youtube-token";

struct Road {
    const char* name;
    long long goal;  // units
    std::function<int()> run;
};

}  // namespace

int main() {
    vendrel::sim::Simulator simulator({}, 0, vendrel::sim::ServiceApi::Current);
    for (const vendrel::sim::SettingLine& line : simulator.Settings()) {
        if (SetVendrelSetting(line.name.c_str(), line.value.c_str()) != ResultOk) {
            std::fprintf(stderr, "youtube_roads: the setting %s was refused\n", line.name.c_str());
            return 1;
        }
    }

    const YoutubeOauth2Client client{};
    YoutubeBroadcastInfo info{};
    std::snprintf(info.title, sizeof info.title, "%s", "Bench road");
    std::snprintf(info.privacyStatus, sizeof info.privacyStatus, "%s", "unlisted");
    info.enableDvr = info.enableEmbed = info.recordFromStart = 1;
    YoutubeStreamInfo stream{};
    std::snprintf(stream.format, sizeof stream.format, "%s", "720p");
    YoutubeVideoInfo video{};  // no title of its own: the broadcast's
    char channel[1024];
    const auto goLive = [&] { return CreateStreamNow(&client, kToken, &info, &stream, &video, channel); };

    const std::vector<Road> roads = {
        {"first go-live", 153, goLive},
        {"reuse, nothing changed", 3, goLive},
        {"reuse, new title", 53,
         [&] {
             std::snprintf(info.title, sizeof info.title, "%s", "Bench road, again");
             return goLive();
         }},
        {"reuse, new tags and category", 103,
         [&] {
             std::snprintf(info.title, sizeof info.title, "%s", "Bench road, tagged");
             std::snprintf(video.tags, sizeof video.tags, "%s", "bench\nroad");
             std::snprintf(video.categoryId, sizeof video.categoryId, "%s", "20");
             return goLive();
         }},
        {"first go-live, tags and category", 203,
         [&] {
             std::snprintf(stream.format, sizeof stream.format, "%s", "1080p");
             std::snprintf(video.tags, sizeof video.tags, "%s", "other");
             return goLive();
         }},
        {"status", 2,
         [&] {
             int broadcastState = 0, streamState = 0;
             return GetYoutubeBroadcastEventStatus(&client, kToken, info.id, info.boundStreamId, &broadcastState,
                                                   &streamState);
         }},
        {"check", 0,
         [&] {
             int valid = 0;
             return CheckYoutubeAccessTokenValid(&client, kToken, &valid);
         }},
        {"health", 1,
         [&] {
             YoutubeStreamHealth health{};
             return GetYoutubeStreamHealth(&client, kToken, info.boundStreamId, &health);
         }},
    };

    int failed = 0;
    std::printf("%-34s %6s %8s %6s %6s\n", "YouTube road", "result", "requests", "units", "goal");
    for (const Road& road : roads) {
        simulator.hub().Quota().Reset();
        const int result = road.run();
        const vendrel::sim::Json ledger = simulator.hub().Quota().Report();
        const long long units = ledger["total"].get<long long>();
        const long long requests = ledger["requests"].get<long long>();
        const bool within = units <= road.goal;
        failed += within ? 0 : 1;
        std::printf("%-34s %6d %8lld %6lld %6lld%s\n", road.name, result, requests, units, road.goal,
                    within ? "" : "  <- over its goal");
    }
    return failed == 0 ? 0 : 1;
}
