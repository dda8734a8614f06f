// The broadcast update against the fake server: the schedule (always UTC, one year on),
// the body text as sent, the resend with the fallback schedule, and the status mapping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "support/youtube_live.hpp"
#include "youtube/api.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

// Checks the broadcast update call at three levels: the schedule it computes, the escaping of a
// text for the body, and the request that reaches the fake server. This helper spells out the
// expected body byte by byte, so the later tests compare whole strings. Those tests queue answers
// on the server, call SetYoutubeBroadcastInfo and then read back the recorded requests. The
// schedule test changes the process's time zone and has to put it back, because that state is
// shared with whatever runs after it.
std::string ScheduledUpdateBody(const std::string& end, const std::string& start,
                                const std::string& title, const std::string& flags) {
    return "{'id': 'b\\u00271','snippet': {'scheduledEndTime': '" + end +
           "','scheduledStartTime': '" + start + "','title': '" + title +
           "','description': 'two\\r\\nlines'},'status': {'privacyStatus': 'public'}, "
           "'contentDetails': { 'enableLowLatency': true,'enableContentEncryption': false, " +
           flags +
           ", 'startWithSlate': false, 'monitorStream': { 'broadcastStreamDelayMs': 0, "
           "'enableMonitorStream': true }}}";
}

// Sets the process's time zone rule (null: back to the system's).
void SetTimeZone(const char* rule) {
#if defined(_WIN32)
    _putenv_s("TZ", rule ? rule : "");
    _tzset();
#else
    // The third argument lets setenv replace a TZ that is already set; with 0 an existing value
    // would win and the rule would be ignored.
    if (rule) setenv("TZ", rule, 1);
    else unsetenv("TZ");
    tzset();
#endif
}


TEST(YoutubeSchedule, AlwaysUtcAndTheYearAfter) {
    // The machine's time zone (here eight hours ahead of UTC) plays no part.
    SetTimeZone("CST-8");
    // The last case spans a leap day: 2023-12-31 to 2024-12-31 is 366 days, so adding 365 days
    // would end on 2024-12-30. Three cases start on 29 February, which the next year lacks, and
    // end on the 28th at the same time of day.
    struct Case {
        std::time_t at;
        const char* start;
        const char* end;
    } cases[] = {
        {1709287205, "2024-03-01T10:00:05.000Z", "2025-03-01T10:00:05.000Z"},
        {1709208000, "2024-02-29T12:00:00.000Z", "2025-02-28T12:00:00.000Z"},
        {1582977599, "2020-02-29T11:59:59.000Z", "2021-02-28T11:59:59.000Z"},
        {1456747200, "2016-02-29T12:00:00.000Z", "2017-02-28T12:00:00.000Z"},
        {1703980800, "2023-12-31T00:00:00.000Z", "2024-12-31T00:00:00.000Z"},
    };
    for (const Case& c : cases) {
        const youtube::Schedule schedule = youtube::OneYearFrom(c.at);
        EXPECT_EQ(schedule.start, c.start);
        EXPECT_EQ(schedule.end, c.end);
    }
    SetTimeZone(nullptr);
}

// The capacity counts the terminator, and an escape pair goes in whole or not at all. With 256,
// 253 letters plus the two bytes of \t make 255 and fit; 254 letters plus \n would make 256 and
// leave no byte for the terminator, so the pair is dropped.
TEST(YoutubeBodyText, LineBreaksAreEscapedAndCutAsTheRoutineCutsThem) {
    struct Case {
        std::string value;
        int capacity;
        std::string sent;
    } cases[] = {
        {"a\nb", 8, "a\\nb"},
        {"abcdef", 4, "abc"},
        {"ab\n", 4, "ab"},  // the pair would need the terminator's byte
        {"it's \"ok\" \\", 256, "it\\u0027s \"ok\" \\\\"},
        {std::string(254, 'a') + "\n", 256, std::string(254, 'a')},
        {std::string(253, 'a') + "\t", 256, std::string(253, 'a') + "\\t"},
    };
    for (const Case& c : cases) EXPECT_EQ(youtube::QuotedLineText(c.value, c.capacity), c.sent);
}

TEST_F(YoutubeLive, BroadcastUpdateIsScheduledFromNowAndLeavesTheRecordAlone) {
    server.Enqueue(ScriptedAnswer::Ok("{}"));
    const YoutubeBroadcastInfo info = SampleBroadcast();
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(SetYoutubeBroadcastInfo(&kClient, "tok", &info), 0);
    const std::time_t after = std::time(nullptr);
    const auto request = server.OnlyRequest();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.target,
              "/youtube/v3/liveBroadcasts?part=id%2Csnippet%2Cstatus%2CcontentDetails");
    EXPECT_EQ(OwnHeaderLines(request, kOwnHeaders), kWriteHead);
    bool matched = false;
    // The call reads the clock itself, somewhere between the two readings, so every second in that
    // span is tried as the start. Comparing with one reading would fail whenever a second ticks
    // over in between.
    for (std::time_t at = before; at <= after; ++at) {
        const youtube::Schedule schedule = youtube::OneYearFrom(at);
        matched = matched ||
                  request.body == ScheduledUpdateBody(schedule.end, schedule.start,
                                                      "Let\\u0027s go\\n",
                                                      "'enableDvr': false, 'enableEmbed': true, "
                                                      "'recordFromStart': true");
    }
    EXPECT_TRUE(matched) << request.body;
    const YoutubeBroadcastInfo original = SampleBroadcast();
    EXPECT_EQ(std::memcmp(&info, &original, sizeof info), 0);
}

TEST_F(YoutubeLive, BroadcastUpdateResendsOnceWithTheFallbackSchedule) {
    const std::string askAgain =
        "{\"error\":{\"errors\":[{\"reason\":\"invalidScheduledStartTime\"}],\"code\":400}}";
    const std::string startRefused =
        "{\"error\":{\"message\":\"Scheduled start time should be in the future\"}}";
    // The reason invalidScheduledStartTime in the first answer triggers the second request, and
    // the second answer decides the result. When that answer asks again, the outcome is -1 and no
    // third request follows.
    struct Case {
        std::vector<ScriptedAnswer> answers;
        int result;
        std::size_t requests;
    } cases[] = {
        {{ScriptedAnswer::Status(400, askAgain), ScriptedAnswer::Ok("{}")}, 0, 2},
        {{ScriptedAnswer::Status(400, askAgain), ScriptedAnswer::Status(400, startRefused)}, -13, 2},
        {{ScriptedAnswer::Status(400, askAgain), ScriptedAnswer::Status(400, askAgain)}, -1, 2},
        {{ScriptedAnswer::Status(400, askAgain), ScriptedAnswer::Status(403)}, -8, 2},
    };
    const YoutubeBroadcastInfo info = SampleBroadcast();
    for (const Case& c : cases) {
        server.ClearRequests();
        for (const auto& answer : c.answers) server.Enqueue(answer);
        EXPECT_EQ(SetYoutubeBroadcastInfo(&kClient, "tok", &info), c.result);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), c.requests);
        EXPECT_EQ(requests[1].body,
                  ScheduledUpdateBody("2034-01-30T01:00:00.000Z", "2034-01-30T00:00:00.000Z",
                                      "Let\\u0027s go\\n",
                                      "'enableDvr': false, 'enableEmbed': true, "
                                      "'recordFromStart': true"));
        EXPECT_EQ(OwnHeaderLines(requests[1], kOwnHeaders), kWriteHead);
    }
}

TEST_F(YoutubeLive, BroadcastUpdateStatusMapping) {
    auto error = [](const std::string& message, const std::string& reason) {
        std::string body = "{\"error\":{\"errors\":[{\"domain\":\"youtube.liveBroadcast\"";
        if (!reason.empty()) body += ",\"reason\":\"" + reason + "\"";
        if (!message.empty()) body += ",\"message\":\"" + message + "\"";
        return body + "}],\"code\":400}}";
    };
    // For a 400 a known message wins over the reason: the embed text with reason invalid gives
    // -17, while an unknown text with the same reason gives -15. For a 403 the text plays no part.
    struct Case {
        int status;
        std::string body;
        int result;
    } cases[] = {
        {400, error("Scheduled start time should be in the future", "invalid"), -13},
        {400, error("Embed setting was invalid", "invalid"), -17},
        {400, error("Scheduled end time should be after the scheduled start time", ""), -14},
        {400, error("Something else", "invalid"), -15},
        {400, error("scheduled start time should be in the future", "invalidValue"), -1},
        {400, "{}", -1},
        {401, "", -5},
        {403, error("Embed setting was invalid", "invalid"), -8},
        {404, "", -1},
        {500, "", -1},
    };
    const YoutubeBroadcastInfo info = SampleBroadcast();
    for (const Case& c : cases) {
        server.Enqueue(ScriptedAnswer::Status(c.status, c.body));
        EXPECT_EQ(SetYoutubeBroadcastInfo(&kClient, "tok", &info), c.result) << c.body;
    }
    EXPECT_EQ(SetYoutubeBroadcastInfo(nullptr, "tok", &info), -2);
    EXPECT_EQ(SetYoutubeBroadcastInfo(&kClient, nullptr, &info), -2);
    EXPECT_EQ(SetYoutubeBroadcastInfo(&kClient, "tok", nullptr), -2);
    EXPECT_EQ(SetYoutubeBroadcastInfo(&kClient, "tok\r\nX-Evil: 1", &info), -2);
    // Ten table rows make ten requests, so none of these 400 answers caused a resend and the four
    // rejected calls above sent nothing.
    EXPECT_EQ(server.RequestCount(), std::size(cases));
}

}  // namespace
