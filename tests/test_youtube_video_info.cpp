// Video metadata and categories against the fake server: the read into the record, the
// write with every value escaped, and the assignable categories.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "support/youtube_live.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

// Each call takes the answers queued before it, so a test enqueues first, calls second and
// inspects the recorded request last. The id "v 1/2" holds a space and a slash, which the target
// must carry as %20 and %2F, just as the comma in part becomes %2C.
TEST_F(YoutubeLive, VideoInfoIsReadIntoTheRecord) {
    server.Enqueue(ScriptedAnswer::Ok(kVideo));
    YoutubeVideoInfo video;
    // The record starts full of 'z', so a byte the read leaves alone stays visible. After "20" is
    // copied, index 2 holds its terminator, and a zero at index 3 can only come from clearing the
    // field.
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
    // The same record is reused on purpose: its tags still hold "x\ny" from the first read, which
    // is the value that has to survive an answer with no tags member.
    ASSERT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &video), 0);
    EXPECT_STREQ(video.tags, "x\ny");
    // Nine of the thirteen digits are kept and a terminator follows them.
    EXPECT_STREQ(video.categoryId, "123456789");

    // An answer that arrives but holds no video gives -4. The zeroed record then goes through the
    // failing calls below, so its empty title can be checked once at the end.
    YoutubeVideoInfo blank{};
    server.Enqueue(ScriptedAnswer::Ok("{\"items\":[]}"));
    EXPECT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &blank), -4);
    // Each failing status comes with a complete video in its body. The title still being empty
    // after the loop shows that the body of such an answer is not copied into the record.
    for (const StatusCase& c : kUsualStatuses) {
        server.Enqueue(ScriptedAnswer::Status(c.status, kVideo));
        EXPECT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &blank), c.result) << c.status;
    }
    EXPECT_STREQ(blank.title, "");
    // One pointer at a time is null while the others are valid, so each -2 belongs to that one
    // argument. No answer is queued for these calls.
    EXPECT_EQ(GetYoutubeBroadcastVideoInfo(nullptr, "tok", "v", &blank), -2);
    EXPECT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, nullptr, "v", &blank), -2);
    EXPECT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", nullptr, &blank), -2);
    EXPECT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", nullptr), -2);
}

TEST_F(YoutubeLive, VideoInfoWriteKeepsTheDescriptionAndEscapesEveryValue) {
    // A write is two exchanges: a GET that fetches the current description, then a PUT that sends
    // the whole snippet. The answers have to be queued in that order, the video first and the
    // empty object second.
    server.Enqueue(ScriptedAnswer::Ok(kVideo));
    server.Enqueue(ScriptedAnswer::Ok("{}"));
    YoutubeVideoInfo video{};
    std::strcpy(video.title, "Let's\tplay\n\"now\" \\o/");
    std::strcpy(video.tags, "x\ny'z");
    std::strcpy(video.categoryId, "2'0");
    const YoutubeVideoInfo before = video;
    ASSERT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v'1", &video), 0);
    EXPECT_EQ(std::memcmp(&video, &before, sizeof video), 0);  // the record stays as given

    // This is a copy of the request list, so the first PUT body is still there to compare with
    // after ClearRequests below.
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
    // Clearing the list makes index 1 the PUT of the second write; otherwise it would be the PUT
    // of the first, and the comparison would hold trivially.
    server.ClearRequests();
    ASSERT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v'1", &video), 0);
    EXPECT_EQ(server.Requests().at(1).body, requests[1].body);
}

// A 404 to the description read still counts as an answer, so the write goes on with an empty
// description. With no tags the list is written as four spaces, the two after the opening bracket
// and the two before the closing one.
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

    // Each round needs a good answer for the read before the status under test, because the second
    // answer is the one the PUT receives. The result therefore follows the PUT's status, whereas a
    // failed read status above did not fail the call.
    for (const StatusCase& c : kUsualStatuses) {
        server.Enqueue(ScriptedAnswer::Ok(kVideo));
        server.Enqueue(ScriptedAnswer::Status(c.status));
        EXPECT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &video), c.result) << c.status;
    }
    EXPECT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", nullptr), -2);
    EXPECT_EQ(SetYoutubeBroadcastVideoInfo(nullptr, "tok", "v", &video), -2);
}

// A description read that never got its answer writes nothing: the video keeps its own
// description rather than an empty one.
TEST_F(YoutubeLive, VideoInfoWriteStopsWhenTheReadGotNoAnswer) {
    // The connection is dropped in place of an answer, unlike the 404 case, where the server did
    // reply. Only one answer is queued, since no PUT may follow.
    ScriptedAnswer hangUp;
    hangUp.hangUp = true;
    server.Enqueue(hangUp);
    YoutubeVideoInfo video{};
    std::strcpy(video.title, "t");
    EXPECT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &video), ResultTransportFailed);
    // The size is asserted first because the next line indexes the list, and a count of one also
    // proves that no PUT was sent.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].method, "GET");
}

// The joined tags are cut at the last whole tag that fits the field, so no fragment of a
// tag reaches the record, nor the video when the record is written back.
TEST_F(YoutubeLive, VideoInfoKeepsWholeTagsOnly) {
    // Nineteen tags of 18 bytes and one of 12 make 354 bytes, and 19 newlines bring the joined
    // text to 373. Starting the numbers at 10 keeps each tag at the same length, which the sums
    // below depend on.
    std::vector<std::string> twenty;
    for (int i = 0; i < 19; ++i) twenty.push_back("live stream tag " + std::to_string(10 + i));
    twenty.push_back("google again");
    // Joins the first n tags only, so the same list gives both the full text and the part expected
    // to be kept. The separator is a parameter because the record uses a newline while the JSON
    // lists need quotes and commas.
    auto join = [](const std::vector<std::string>& tags, std::size_t n, const char* between) {
        std::string joined;
        for (std::size_t i = 0; i < n; ++i) joined += (i ? between : "") + tags[i];
        return joined;
    };
    ASSERT_EQ(join(twenty, 20, "\n").size(), 373u);
    const std::string a127(127, 'a'), b128(128, 'b'), long300(300, 'l');
    // The field keeps at most 255 bytes and a terminator. Thirteen tags of 18 bytes with 12
    // newlines take 246 bytes; a fourteenth would make 265. Two tags of 127 bytes give 127 + 1 +
    // 127 = 255 and fit, while 127 + 1 + 128 = 256 loses the second tag. After x, the 300-byte tag
    // ends the copy, so y is left out although it would fit.
    struct Case {
        const char* what;
        std::vector<std::string> tags;
        std::string kept;
    } cases[] = {
        {"20 tags of 373 bytes", twenty, join(twenty, 13, "\n")},
        {"one tag longer than the field", {long300}, ""},
        {"a long tag after a short one", {"x", long300, "y"}, "x"},
        {"exactly 255 bytes", {a127, std::string(127, 'b')}, a127 + "\n" + std::string(127, 'b')},
        {"one byte over", {a127, b128}, a127},
    };
    for (const Case& c : cases) {
        std::string list;
        // The empty list marks the first tag, which gets an opening quote only; later ones get a
        // comma before it. The tags need no JSON escaping because they hold just letters, digits
        // and spaces.
        for (const std::string& tag : c.tags) list += (list.empty() ? "\"" : ",\"") + tag + "\"";
        server.Enqueue(ScriptedAnswer::Ok(
            "{\n  \"items\": [\n    {\n      \"id\": \"v\",\n      \"snippet\": {\n        "
            "\"title\": \"t\",\n        \"tags\": [" + list + "],\n        \"categoryId\": \"20\"\n"
            "      }\n    }\n  ]\n}"));
        YoutubeVideoInfo video;
        std::memset(&video, 'z', sizeof video);
        ASSERT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &video), 0) << c.what;
        // For the single 300-byte tag the field must come back empty. That differs from an answer
        // without a tags member, which leaves the earlier contents in place.
        EXPECT_EQ(std::string(video.tags), c.kept) << c.what;
        EXPECT_EQ(video.tags[c.kept.size()], 0) << c.what;
    }

    // Written back, the 20 tags go out as the 13 whole ones.
    server.Enqueue(ScriptedAnswer::Ok("{\"tags\":[\"" + join(twenty, 20, "\",\"") + "\"],\"title\":\"t\"}"));
    YoutubeVideoInfo video{};
    ASSERT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &video), 0);
    // Drops the GETs made so far, so that index 1 below is the PUT of the write.
    server.ClearRequests();
    server.Enqueue(ScriptedAnswer::Status(404));
    server.Enqueue(ScriptedAnswer::Ok("{}"));
    ASSERT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &video), 0);
    // The closing quote, spaces and bracket are part of the searched text, so a match means the
    // list ends right after the thirteenth tag. Without them a longer list would match too.
    EXPECT_NE(server.Requests().at(1).body.find("'tags': [  '" + join(twenty, 13, "','") + "'  ]"),
              std::string::npos);
}

// A record's texts end at their fields' ends even when the host leaves no terminator.
TEST_F(YoutubeLive, VideoInfoWriteReadsNoRecordTextPastItsField) {
    server.Enqueue(ScriptedAnswer::Status(404));
    server.Enqueue(ScriptedAnswer::Ok("{}"));
    YoutubeVideoInfo video{};
    // Both fields are filled to their last byte, with no terminator inside. The body must stop at
    // 255 title characters and 256 tag characters, and the tags hold no newline, so they go out as
    // a single tag.
    std::memset(video.title, 't', sizeof video.title);
    std::memset(video.tags, 'g', sizeof video.tags);
    std::strcpy(video.categoryId, "22");
    ASSERT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &video), 0);
    EXPECT_EQ(server.Requests().at(1).body,
              "{ 'id': 'v', 'snippet': {  'categoryId': '22',  'title': '" + std::string(255, 't') +
                  "',  'tags': [  '" + std::string(256, 'g') + "'  ], 'description': '' }}");
}

TEST_F(YoutubeLive, CategoriesKeepTheAssignableOnes) {
    // The assignable argument is inserted without quotes, so "true" becomes a JSON boolean and not
    // a string.
    auto category = [](const char* id, const char* title, const char* assignable) {
        return std::string("{\"kind\":\"youtube#videoCategory\",\"etag\":\"e\",\"id\":\"") + id +
               "\",\"snippet\":{\"channelId\":\"UC\",\"title\":\"" + title +
               "\",\"assignable\": " + assignable + "}}";
    };
    server.Enqueue(ScriptedAnswer::Ok("{\"items\":[" + category("1", "Film", "true") + "," +
                                      category("2", "Autos", "false") + "," +
                                      category("10", "Music \\u0026 more", "true") + "]}"));
    // Four entries are more than the two that will be kept, as this call is not told how large the
    // array is. The kept ones are packed together: ids 1 and 10 land in entries 0 and 1, with the
    // rejected 2 leaving no gap.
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
    // The third argument becomes regionCode and the fourth hl, both percent-encoded, although hl
    // comes first in the target.
    EXPECT_EQ(request.target,
              "/youtube/v3/videoCategories?part=id%2Csnippet&hl=ja%20jp&regionCode=J%26P");
    EXPECT_EQ(OwnHeaderLines(request, kOwnHeaders), kReadHead);

    // The value -7 is a marker that no successful call returns as a count. A list with nothing
    // assignable gives -4, and the check after the loop shows that neither it nor the failing
    // statuses touched the count.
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

// Builds a category list from pairs of id and assignable flag. The title is derived from the id,
// so id 10 is named "Name 10" and a test can tell which entry a title came from.
std::string CategoryAnswer(const std::vector<std::pair<std::string, bool>>& categories) {
    // Pretty-printed and nested, as the service answers.
    std::string body = "{\n  \"kind\": \"youtube#videoCategoryListResponse\",\n  \"items\": [";
    for (std::size_t i = 0; i < categories.size(); ++i) {
        body += std::string(i ? "," : "") + "\n    {\n      \"kind\": \"youtube#videoCategory\",\n" +
                "      \"id\": \"" + categories[i].first + "\",\n      \"snippet\": {\n" +
                "        \"title\": \"Name " + categories[i].first + "\",\n" +
                "        \"assignable\": " + (categories[i].second ? "true" : "false") +
                ",\n        \"channelId\": \"UCBR8-60-B28hp2BmDPdntcQ\"\n      }\n    }";
    }
    return body + "\n  ]\n}";
}

// A non-assignable category after the last kept one is never written: an array of exactly
// the kept count is enough (AddressSanitizer watches the heap block's end).
TEST_F(YoutubeLive, CategoriesWriteOnlyKeptEntries) {
    server.Enqueue(ScriptedAnswer::Ok(CategoryAnswer({{"1", true}, {"2", false}, {"10", true}, {"18", false}})));
    std::unique_ptr<YoutubeCategory[]> exact(new YoutubeCategory[2]);
    int count = -7;
    ASSERT_EQ(GetYoutubeCategoryList(&kClient, "tok", "US", "en", exact.get(), &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(exact[0].id, "1");
    EXPECT_STREQ(exact[0].title, "Name 1");
    EXPECT_STREQ(exact[1].id, "10");
    EXPECT_STREQ(exact[1].title, "Name 10");

    server.Enqueue(ScriptedAnswer::Ok(CategoryAnswer({{"1", true}, {"2", false}, {"10", true}, {"18", false}})));
    count = -7;
    // The same answer through the bounded call with room for two: the rejected categories do not
    // count towards the capacity, so two kept entries fit exactly and the result is 0, not -6.
    ASSERT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", "en", exact.get(), 2, &count), 0);
    EXPECT_EQ(count, 2);
}

TEST_F(YoutubeLive, CategoryTextEndsAtItsFirstZeroByte) {
    server.Enqueue(ScriptedAnswer::Ok(
        "{\"items\":[{\"id\\u0000x\":\"1\\u0000y\",\"snippet\":{\"title\":\"Film\\u0000z\","
        "\"assignable\\u0000\": true}},{\"id\":\"2\",\"snippet\":{\"title\":\"Autos\","
        "\"assignable\": false}}]}"));
    YoutubeCategory categories[2];
    std::memset(categories, 'z', sizeof categories);
    int count = -7;
    ASSERT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", "en", categories, 2, &count), 0);
    EXPECT_EQ(count, 1);
    // A string comparison would stop at the first zero, so three raw bytes are compared. The third
    // would be 'y' if the tail had been copied, or 'z' if the field had not been cleared.
    EXPECT_EQ(std::memcmp(categories[0].id, "1\0\0", 3), 0);
    EXPECT_EQ(std::memcmp(categories[0].title, "Film\0\0", 6), 0);
    // The second category is not assignable, so its slot keeps the fill although the capacity
    // would have allowed writing it.
    EXPECT_EQ(categories[1].id[0], 'z');
}

// The bounded call: at its capacity, below it (-6 with the needed count, the first entries
// written and nothing past them) and above it.
TEST_F(YoutubeLive, CategoryListWithCapacity) {
    const std::string answer = CategoryAnswer({{"1", true}, {"2", false}, {"10", true}, {"15", true}});
    struct Case {
        int capacity;
        int result;
        int written;  // entries holding a category afterwards
    } cases[] = {{3, 0, 3}, {4, 0, 3}, {2, -6, 2}, {1, -6, 1}, {0, -6, 0}};
    const char* const ids[] = {"1", "10", "15"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        server.Enqueue(ScriptedAnswer::Ok(answer));
        // The array is exactly as large as the host says: ASan sees any write past it.
        std::unique_ptr<YoutubeCategory[]> array(new YoutubeCategory[c.capacity > 0 ? c.capacity : 1]);
        // A capacity of 0 still gets one real entry, so there is memory to inspect and show that
        // nothing was written to it.
        std::memset(array.get(), 'z', sizeof(YoutubeCategory) * (c.capacity > 0 ? c.capacity : 1));
        int count = -7;
        ASSERT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", "en", array.get(), c.capacity, &count),
                  c.result);
        // The count is the number of assignable categories, 3 in each case, and not the number
        // written. A host that receives -6 can allocate that many and call again.
        EXPECT_EQ(count, 3);
        for (int i = 0; i < c.written; ++i) EXPECT_STREQ(array[i].id, ids[i]) << i;
        // This applies to capacity 4 alone, where three entries are written and the fourth must
        // keep its fill. Capacity 0 equals its written count and so needs the separate check
        // below.
        if (c.capacity > c.written) {
            EXPECT_EQ(array[c.written].id[0], 'z');
        }
        if (c.capacity == 0) {
            EXPECT_EQ(array[0].id[0], 'z');
        }
    }

    // With no room asked for, the array may be left out: the count alone comes back.
    server.Enqueue(ScriptedAnswer::Ok(answer));
    int count = -7;
    EXPECT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", "en", nullptr, 0, &count), -6);
    EXPECT_EQ(count, 3);
    server.Enqueue(ScriptedAnswer::Ok(CategoryAnswer({{"2", false}})));
    count = -7;
    // With nothing assignable the answer is -4 even when no room was offered, and the count stays
    // unset; -6 is given when there are entries that do not fit.
    EXPECT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", "en", nullptr, 0, &count), -4);
    EXPECT_EQ(count, -7);
    for (const StatusCase& c : kUsualStatuses) {
        server.Enqueue(ScriptedAnswer::Status(c.status));
        YoutubeCategory one[1];
        EXPECT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", "en", one, 1, &count), c.result);
    }
    EXPECT_EQ(count, -7);
    YoutubeCategory one[1];
    // The count of requests is taken before the refused calls and compared after them, which
    // proves that bad arguments are rejected before anything is sent.
    const std::size_t sent = server.RequestCount();
    // A null array is refused as soon as the capacity is above zero, while the same null with
    // capacity 0 was accepted above as a question for the count.
    EXPECT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", "en", nullptr, 1, &count), -2);
    EXPECT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", "en", one, -1, &count), -2);
    EXPECT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", "en", one, 1, nullptr), -2);
    EXPECT_EQ(GetYoutubeCategoryListEx(&kClient, nullptr, "US", "en", one, 1, &count), -2);
    EXPECT_EQ(GetYoutubeCategoryListEx(nullptr, "tok", "US", "en", one, 1, &count), -2);
    EXPECT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", nullptr, "en", one, 1, &count), -2);
    EXPECT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", nullptr, one, 1, &count), -2);
    EXPECT_EQ(server.RequestCount(), sent);
}

}  // namespace
