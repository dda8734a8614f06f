// Video metadata and categories against the fake server: the read into the record, the
// write with every value escaped, and the assignable categories.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/youtube_live.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

TEST_F(YoutubeLive, VideoInfoIsReadIntoTheRecord) {
    server.Enqueue(ScriptedAnswer::Ok(kVideo));
    YoutubeVideoInfo video;
    std::memset(&video, 'z', sizeof video);
    ASSERT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", "v 1/2", &video), 0);
    const auto request = server.OnlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/youtube/v3/videos?part=id%2Csnippet&id=v%201%2F2");
    EXPECT_EQ(OwnHeaderLines(request, kOwnHeaders), kReadHead);
    EXPECT_STREQ(video.title, "Old title");
    EXPECT_STREQ(video.tags, "x\ny");
    EXPECT_STREQ(video.categoryId, "20");
    EXPECT_EQ(video.categoryId[3], 0);  // fields are cleared before the copy

    // Without tags the record keeps its own; a category ID longer than its field is cut.
    server.Enqueue(ScriptedAnswer::Ok("{\"title\":\"t\",\"categoryId\":\"1234567890123\"}"));
    ASSERT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &video), 0);
    EXPECT_STREQ(video.tags, "x\ny");
    EXPECT_STREQ(video.categoryId, "123456789");

    YoutubeVideoInfo blank{};
    server.Enqueue(ScriptedAnswer::Ok("{\"items\":[]}"));
    EXPECT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &blank), -4);
    for (const StatusCase& c : kUsualStatuses) {
        server.Enqueue(ScriptedAnswer::Status(c.status, kVideo));
        EXPECT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &blank), c.result) << c.status;
    }
    EXPECT_STREQ(blank.title, "");
    EXPECT_EQ(GetYoutubeBroadcastVideoInfo(nullptr, "tok", "v", &blank), -2);
    EXPECT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, nullptr, "v", &blank), -2);
    EXPECT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", nullptr, &blank), -2);
    EXPECT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", nullptr), -2);
}

TEST_F(YoutubeLive, VideoInfoWriteKeepsTheDescriptionAndEscapesEveryValue) {
    server.Enqueue(ScriptedAnswer::Ok(kVideo));
    server.Enqueue(ScriptedAnswer::Ok("{}"));
    YoutubeVideoInfo video{};
    std::strcpy(video.title, "Let's\tplay\n\"now\" \\o/");
    std::strcpy(video.tags, "x\ny'z");
    std::strcpy(video.categoryId, "2'0");
    const YoutubeVideoInfo before = video;
    ASSERT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v'1", &video), 0);
    EXPECT_EQ(std::memcmp(&video, &before, sizeof video), 0);  // the record stays as given

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/youtube/v3/videos?part=id%2Csnippet&id=v%271");
    EXPECT_EQ(OwnHeaderLines(requests[0], kOwnHeaders), kReadHead);
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].target, "/youtube/v3/videos?part=id%2Csnippet");
    EXPECT_EQ(OwnHeaderLines(requests[1], kOwnHeaders), kWriteHead);
    EXPECT_EQ(requests[1].body,
              "{ 'id': 'v\\u00271', 'snippet': {  'categoryId': '2\\u00270',  "
              "'title': 'Let\\u0027s\\tplay\\n\"now\" \\\\o/',  'tags': [  'x','y\\u0027z'  ], "
              "'description': 'It\\u0027s \"new\"\\nline' }}");

    // A second write of the same record sends the same body.
    server.Enqueue(ScriptedAnswer::Ok(kVideo));
    server.Enqueue(ScriptedAnswer::Ok("{}"));
    server.ClearRequests();
    ASSERT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v'1", &video), 0);
    EXPECT_EQ(server.Requests().at(1).body, requests[1].body);
}

TEST_F(YoutubeLive, VideoInfoWriteWithoutTagsOrReadableDescription) {
    server.Enqueue(ScriptedAnswer::Status(404));
    server.Enqueue(ScriptedAnswer::Ok("{}"));
    YoutubeVideoInfo video{};
    std::strcpy(video.title, "t");
    std::strcpy(video.categoryId, "22");
    ASSERT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &video), 0);
    EXPECT_EQ(server.Requests().at(1).body,
              "{ 'id': 'v', 'snippet': {  'categoryId': '22',  'title': 't',  'tags': [    ], "
              "'description': '' }}");

    for (const StatusCase& c : kUsualStatuses) {
        server.Enqueue(ScriptedAnswer::Ok(kVideo));
        server.Enqueue(ScriptedAnswer::Status(c.status));
        EXPECT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &video), c.result) << c.status;
    }
    EXPECT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", nullptr), -2);
    EXPECT_EQ(SetYoutubeBroadcastVideoInfo(nullptr, "tok", "v", &video), -2);
}

// A record's texts end at their fields' ends even when the host leaves no terminator.
TEST_F(YoutubeLive, VideoInfoWriteReadsNoRecordTextPastItsField) {
    server.Enqueue(ScriptedAnswer::Status(404));
    server.Enqueue(ScriptedAnswer::Ok("{}"));
    YoutubeVideoInfo video{};
    std::memset(video.title, 't', sizeof video.title);
    std::memset(video.tags, 'g', sizeof video.tags);
    std::strcpy(video.categoryId, "22");
    ASSERT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &video), 0);
    EXPECT_EQ(server.Requests().at(1).body,
              "{ 'id': 'v', 'snippet': {  'categoryId': '22',  'title': '" + std::string(255, 't') +
                  "',  'tags': [  '" + std::string(256, 'g') + "'  ], 'description': '' }}");
}

TEST_F(YoutubeLive, CategoriesKeepTheAssignableOnes) {
    auto category = [](const char* id, const char* title, const char* assignable) {
        return std::string("{\"kind\":\"youtube#videoCategory\",\"etag\":\"e\",\"id\":\"") + id +
               "\",\"snippet\":{\"channelId\":\"UC\",\"title\":\"" + title +
               "\",\"assignable\": " + assignable + "}}";
    };
    server.Enqueue(ScriptedAnswer::Ok("{\"items\":[" + category("1", "Film", "true") + "," +
                                      category("2", "Autos", "false") + "," +
                                      category("10", "Music \\u0026 more", "true") + "]}"));
    YoutubeCategory categories[4];
    std::memset(categories, 'z', sizeof categories);
    int count = -7;
    ASSERT_EQ(GetYoutubeCategoryList(&kClient, "tok", "J&P", "ja jp", categories, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(categories[0].id, "1");
    EXPECT_STREQ(categories[0].title, "Film");
    EXPECT_STREQ(categories[1].id, "10");
    EXPECT_STREQ(categories[1].title, "Music & more");
    const auto request = server.OnlyRequest();
    EXPECT_EQ(request.target,
              "/youtube/v3/videoCategories?part=id%2Csnippet&hl=ja%20jp&regionCode=J%26P");
    EXPECT_EQ(OwnHeaderLines(request, kOwnHeaders), kReadHead);

    count = -7;
    server.Enqueue(ScriptedAnswer::Ok("{\"items\":[" + category("2", "Autos", "false") + "]}"));
    EXPECT_EQ(GetYoutubeCategoryList(&kClient, "tok", "US", "en", categories, &count), -4);
    for (const StatusCase& c : kUsualStatuses) {
        server.Enqueue(ScriptedAnswer::Status(c.status));
        EXPECT_EQ(GetYoutubeCategoryList(&kClient, "tok", "US", "en", categories, &count), c.result);
    }
    EXPECT_EQ(count, -7);
    EXPECT_EQ(GetYoutubeCategoryList(&kClient, "tok", "US", "en", nullptr, &count), -2);
    EXPECT_EQ(GetYoutubeCategoryList(&kClient, "tok", nullptr, "en", categories, &count), -2);
    EXPECT_EQ(GetYoutubeCategoryList(&kClient, "tok", "US", nullptr, categories, &count), -2);
    EXPECT_EQ(GetYoutubeCategoryList(&kClient, "tok", "US", "en", categories, nullptr), -2);
}

}  // namespace
