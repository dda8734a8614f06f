#pragma once
// The fixtures of the YouTube live-broadcasting tests: the fake server as the API host, the
// heads the calls send, a fake YouTube that answers by method and path for the chains, and
// the sample answers and records that several calls share.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fake_server/fake_server.hpp"
#include "support/own_header_lines.hpp"
#include "support/service_test.hpp"
#include "vendrel.h"

namespace vendrel::test {

inline const YoutubeOauth2Client kClient{};

// The headers that the YouTube calls set themselves.
inline const std::vector<std::string> kOwnHeaders = {"Authorization:", "Content-Type:"};

// The heads of a read and of a write made with the access token "tok".
inline const std::vector<std::string> kReadHead = {"Authorization: Bearer tok"};
inline const std::vector<std::string> kWriteHead = {"Authorization: Bearer tok",
                                                    "Content-Type:  application/json"};

class YoutubeLive : public OriginalServiceTest {
protected:
    void SetUp() override {
        OriginalServiceTest::SetUp();
        PointAt("GoogleApisHost");
    }
};

// A fake YouTube for the chains: answers by method and path (the query left off), "{}"
// with 200 where the test sets nothing.
class YoutubeChain : public YoutubeLive {
protected:
    void SetUp() override {
        YoutubeLive::SetUp();
        server.SetHandler([this](const fake::ReceivedRequest& request) {
            const std::string key =
                request.method + " " + request.target.substr(0, request.target.find('?'));
            std::lock_guard<std::mutex> lock(mutex);
            const auto found = answers.find(key);
            return found == answers.end() ? fake::ScriptedAnswer::Ok("{}") : found->second;
        });
    }
    void Answer(const std::string& key, fake::ScriptedAnswer answer) {
        std::lock_guard<std::mutex> lock(mutex);
        answers.insert_or_assign(key, std::move(answer));
    }
    // "METHOD target" of every request so far.
    std::vector<std::string> Road() const {
        std::vector<std::string> road;
        for (const auto& request : server.Requests()) road.push_back(request.method + " " + request.target);
        return road;
    }
    fake::ReceivedRequest Sent(const std::string& methodAndPath) const {
        for (const auto& request : server.Requests()) {
            if (request.method + " " + request.target.substr(0, request.target.find('?')) ==
                methodAndPath) {
                return request;
            }
        }
        ADD_FAILURE() << "not sent: " << methodAndPath;
        return {};
    }

    std::mutex mutex;
    std::map<std::string, fake::ScriptedAnswer> answers;
};

// The status mapping of a call, for the statuses the YouTube calls share.
struct StatusCase {
    int status;
    int result;
};
inline const StatusCase kUsualStatuses[] = {{401, -5}, {403, -8}, {400, -1}, {404, -1}, {500, -1}};

// A video as the videos list gives it.
inline const char* const kVideo =
    "{\"items\":[{\"id\":\"v1\",\"snippet\":{\"channelId\":\"c\",\"title\":\"Old title\","
    "\"description\":\"It's \\\"new\\\"\\nline\",\"tags\":[\"x\",\"y\"],\"categoryId\":\"20\"}}]}";

// A stream as the liveStreams list gives it.
inline const char* const kStream =
    "{\"items\":[{\"id\":\"s1\",\"cdn\":{\"format\":\"1080p\",\"ingestionType\":\"rtmp\","
    "\"ingestionInfo\":{\"streamName\":\"key-1\",\"ingestionAddress\":"
    "\"rtmp:\\/\\/a.rtmp.youtube.com\\/live2\",\"backupIngestionAddress\":"
    "\"rtmp:\\/\\/b.rtmp.youtube.com\\/live2?backup=1\"}}}]}";

// A caller's broadcast record with texts that need escaping.
inline YoutubeBroadcastInfo SampleBroadcast() {
    YoutubeBroadcastInfo info{};
    std::strcpy(info.id, "b'1");
    std::strcpy(info.title, "Let's go\n");
    std::strcpy(info.description, "two\r\nlines");
    std::strcpy(info.privacyStatus, "public");
    info.enableEmbed = 5;
    info.enableDvr = 0;
    info.recordFromStart = 1;
    return info;
}

}  // namespace vendrel::test
