// Encoder recommendation lists against the published settings of each service type,
// written out here in the shape they are published in (per-format columns), not copied
// from the library's table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vendrel.h"

namespace {

struct Expected {
    std::string name;
    int required;
    int valueType;
    int value;
};
using Items = std::vector<Expected>;

constexpr int kNumber = 0, kBitSet = 1, kSwitch = 2;
const int kEveryFormatBit[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512};

// Types 1 and 2.
Items Types1And2FormatItems(int format) {
    switch (format) {
    case 1: return {{"video_max_bitrate", 0, kNumber, 500}};
    case 4: return {{"video_min_bitrate", 0, kNumber, 600}, {"video_max_bitrate", 0, kNumber, 800}};
    case 8: return {{"video_min_bitrate", 0, kNumber, 900}, {"video_max_bitrate", 0, kNumber, 1200}};
    case 64: return {{"video_min_bitrate", 0, kNumber, 1800}, {"video_max_bitrate", 0, kNumber, 2500}};
    case 128: return {{"video_min_bitrate", 0, kNumber, 3000}, {"video_max_bitrate", 0, kNumber, 3500}};
    default: return {};
    }
}
const Items kTypes1And2General = {
    {"video_codec", 1, kBitSet, 1},
    {"video_cbr", 1, kSwitch, 1},
    {"video_key_frame_interval", 1, kNumber, 2},
    {"video_h264_profile", 0, kBitSet, 2},
    {"video_h264_level", 0, kBitSet, 256},
    {"video_framerate", 0, kBitSet, 128},
    {"audio_codec", 1, kBitSet, 10},
    {"audio_aac_max_bitrate", 0, kNumber, 160},
    {"audio_mp3_max_bitrate", 0, kNumber, 128},
    {"audio_mp3_sample_rate", 1, kBitSet, 128},
};

// Type 4: one row per format, columns left to right.
struct Type4Row {
    int format, width, height;
    int defaultBitrate, minBitrate, maxBitrate;  // format 2 has only the default
    int audioBitrate, framerate, profile;
    bool audioMode;  // format 2 ends with "audio_aac_audiomode" 1
};
const Type4Row kType4Rows[] = {
    {2, 480, 270, 400, 0, 0, 64, 132, 1, true},
    {4, 640, 360, 0, 800, 1200, 96, 128, 2, false},
    {16, 960, 540, 0, 800, 1500, 96, 128, 2, false},
    {64, 1280, 720, 0, 1200, 2000, 128, 128, 2, false},
};
Items Type4FormatItems(int format) {
    for (const Type4Row& row : kType4Rows) {
        if (row.format != format) continue;
        Items items = {{"video_width", 0, kNumber, row.width}, {"video_height", 0, kNumber, row.height}};
        if (row.defaultBitrate) {
            items.push_back({"video_default_bitrate", 0, kNumber, row.defaultBitrate});
        } else {
            items.push_back({"video_min_bitrate", 0, kNumber, row.minBitrate});
            items.push_back({"video_max_bitrate", 0, kNumber, row.maxBitrate});
        }
        items.push_back({"audio_aac_default_bitrate", 0, kNumber, row.audioBitrate});
        items.push_back({"video_framerate", 0, kBitSet, row.framerate});
        items.push_back({"video_h264_profile", 0, kBitSet, row.profile});
        if (row.audioMode) items.push_back({"audio_aac_audiomode", 0, kBitSet, 1});
        return items;
    }
    return {};
}
const Items kType4General = {
    {"video_codec", 1, kBitSet, 13},
    {"video_max_framerate", 0, kBitSet, 128},
    {"audio_codec", 1, kBitSet, 6},
};

// Type 8: six settings per format.
struct Type8Row {
    int format, width, height, minBitrate, maxBitrate, defaultBitrate, framerate;
};
const Type8Row kType8Rows[] = {
    {1, 426, 240, 300, 700, 450, 128},
    {4, 640, 360, 400, 1000, 750, 128},
    {8, 854, 480, 500, 2000, 1000, 128},
    {64, 1280, 720, 1500, 4000, 2500, 128},
    {128, 1920, 1080, 3000, 6000, 4500, 128},
    {256, 1280, 720, 2250, 6000, 3800, 1024},
    {512, 1920, 1080, 400, 9000, 6800, 1024},
};
Items Type8FormatItems(int format) {
    for (const Type8Row& row : kType8Rows) {
        if (row.format != format) continue;
        return {
            {"video_width", 0, kNumber, row.width},
            {"video_height", 0, kNumber, row.height},
            {"video_min_bitrate", 1, kNumber, row.minBitrate},
            {"video_max_bitrate", 1, kNumber, row.maxBitrate},
            {"video_default_bitrate", 0, kNumber, row.defaultBitrate},
            {"video_framerate", 0, kBitSet, row.framerate},
        };
    }
    return {};
}
const Items kType8General = {
    {"video_h264_profile", 0, kBitSet, 2},
    {"video_h264_level", 0, kBitSet, 2048},
    {"video_max_key_frame_interval", 1, kNumber, 2},
    {"video_progressive", 0, kSwitch, 1},
    {"video_b_frame", 0, kNumber, 2},
    {"video_ref_frame", 0, kNumber, 1},
    {"video_aspect_ratio", 0, kBitSet, 1},
    {"video_h264_entropy", 0, kBitSet, 1},
    {"audio_codec", 1, kBitSet, 8},
    {"audio_aac_default_bitrate", 0, kNumber, 128},
    {"audio_aac_audiomode", 0, kBitSet, 2},
};

Items ExpectedList(unsigned int type, int format) {
    Items items;
    const Items* general = nullptr;
    switch (type) {
    case 1:
    case 2: items = Types1And2FormatItems(format); general = &kTypes1And2General; break;
    case 4: items = Type4FormatItems(format); general = &kType4General; break;
    case 8: items = Type8FormatItems(format); general = &kType8General; break;
    }
    items.insert(items.end(), general->begin(), general->end());
    return items;
}

struct ListHandle {
    CdnRecommendationList* list = nullptr;
    ~ListHandle() { FreeCdnRecommendationList(list); }
};

// Every item through GetCdnRecommendation, and the slots past the count still zero.
void ExpectList(unsigned int type, int format) {
    SCOPED_TRACE("type " + std::to_string(type) + ", format " + std::to_string(format));
    const Items expected = ExpectedList(type, format);
    ListHandle handle;
    int count = -1;
    ASSERT_EQ(GetCdnRecommendationList(type, format, &handle.list, &count), ResultOk);
    ASSERT_NE(handle.list, nullptr);
    ASSERT_EQ(count, static_cast<int>(expected.size()));
    ASSERT_EQ(handle.list->count, count);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        CdnRecommendationItem item;
        std::memset(&item, 0x5A, sizeof item);
        ASSERT_EQ(GetCdnRecommendation(handle.list, static_cast<unsigned int>(i), &item), ResultOk);
        EXPECT_EQ(item.name, expected[i].name);
        EXPECT_EQ(item.required, expected[i].required);
        EXPECT_EQ(item.valueType, expected[i].valueType);
        EXPECT_EQ(item.value, expected[i].value);
    }
    const CdnRecommendationItem zero{};
    for (std::size_t slot = expected.size(); slot < 50; ++slot) {
        EXPECT_EQ(std::memcmp(&handle.list->items[slot], &zero, sizeof zero), 0) << "slot " << slot;
    }
}

TEST(CdnRecommendationList, EveryTypeAndFormatBit) {
    for (unsigned int type : {1u, 2u, 4u, 8u}) {
        for (int format : kEveryFormatBit) ExpectList(type, format);
    }
}

TEST(CdnRecommendationList, ValuesThatAreNoSingleFormatBitGiveTheGeneralItems) {
    // 0, two bits (5 = 1 | 4), a bit beyond the table, every bit, and a negative value.
    for (unsigned int type : {1u, 2u, 4u, 8u}) {
        for (int format : {0, 5, 3, 1024, 0x3FF, -1}) ExpectList(type, format);
    }
}

TEST(CdnRecommendationList, ListLengthsPerType) {
    struct Case {
        unsigned int type;
        int format;
        int count;
    };
    const Case cases[] = {
        {1, 1, 11}, {2, 4, 12}, {1, 128, 12}, {1, 2, 10}, {2, 0, 10},
        {4, 2, 10}, {4, 64, 10}, {4, 1, 3}, {4, 8, 3},
        {8, 512, 17}, {8, 256, 17}, {8, 32, 11}, {8, 2, 11}, {8, 16, 11},
    };
    for (const Case& c : cases) {
        ListHandle handle;
        int count = -1;
        ASSERT_EQ(GetCdnRecommendationList(c.type, c.format, &handle.list, &count), ResultOk);
        EXPECT_EQ(count, c.count) << "type " << c.type << ", format " << c.format;
    }
}

TEST(CdnSupportVideoFormat, KnownTypesReportTheirFormatBits) {
    struct Case {
        unsigned int type;
        int result;
        int formats;
    };
    const Case cases[] = {
        {1, ResultOk, 205}, {2, ResultOk, 205}, {4, ResultOk, 86}, {8, ResultOk, 973},
        {0, ResultInvalidArgument, 0}, {3, ResultInvalidArgument, 0},
        {16, ResultInvalidArgument, 0}, {0xFFFFFFFFu, ResultInvalidArgument, 0},
    };
    for (const Case& c : cases) {
        int formats = 12345;
        EXPECT_EQ(GetCdnSupportVideoFormat(c.type, &formats), c.result) << "type " << c.type;
        EXPECT_EQ(formats, c.formats) << "type " << c.type;
    }
    EXPECT_EQ(GetCdnSupportVideoFormat(1, nullptr), ResultInvalidArgument);
}

TEST(CdnSupportVideoFormat, SupportedBitsAreTheBitsWithOwnItems) {
    for (unsigned int type : {1u, 2u, 4u, 8u}) {
        int formats = 0;
        ASSERT_EQ(GetCdnSupportVideoFormat(type, &formats), ResultOk);
        const int generalCount = static_cast<int>(ExpectedList(type, 0).size());
        for (int bit = 0; bit < 31; ++bit) {
            ListHandle handle;
            int count = 0;
            ASSERT_EQ(GetCdnRecommendationList(type, 1 << bit, &handle.list, &count), ResultOk);
            EXPECT_EQ((formats >> bit) & 1, count > generalCount ? 1 : 0)
                << "type " << type << ", bit " << bit;
        }
    }
}

TEST(CdnRecommendationList, RefusedRequestsLeaveTheListPointerAlone) {
    CdnRecommendationList sentinel{};
    struct Case {
        unsigned int type;
        bool passList;
        bool passCount;
        int expectedCount;  // what the count holds afterwards
    };
    const Case cases[] = {
        {0, true, true, 0},          // unknown type: count cleared
        {3, true, true, 0},
        {16, true, true, 0},
        {1, false, true, 77},        // null list pointer: nothing written
        {1, true, false, 77},        // null count pointer: nothing written
    };
    for (const Case& c : cases) {
        CdnRecommendationList* list = &sentinel;
        int count = 77;
        EXPECT_EQ(GetCdnRecommendationList(c.type, 1, c.passList ? &list : nullptr,
                                           c.passCount ? &count : nullptr),
                  ResultInvalidArgument)
            << "type " << c.type;
        EXPECT_EQ(list, &sentinel);
        EXPECT_EQ(count, c.expectedCount);
    }
}

TEST(CdnRecommendation, IndexAndPointerChecks) {
    ListHandle handle;
    int count = 0;
    ASSERT_EQ(GetCdnRecommendationList(4, 64, &handle.list, &count), ResultOk);
    ASSERT_EQ(count, 10);
    CdnRecommendationItem item{};
    CdnRecommendationList noItems{3, nullptr};
    CdnRecommendationList empty{0, handle.list->items};
    struct Case {
        const CdnRecommendationList* list;
        unsigned int index;
        CdnRecommendationItem* item;
        int result;
    };
    const Case cases[] = {
        {handle.list, 9, &item, ResultOk},
        {handle.list, 10, &item, ResultTransportFailed},          // index equal to the count
        {handle.list, 0xFFFFFFFFu, &item, ResultTransportFailed},  // -1 seen as unsigned
        {handle.list, 0, nullptr, ResultInvalidArgument},
        {nullptr, 0, &item, ResultInvalidArgument},
        {&noItems, 0, &item, ResultInvalidArgument},
        {&empty, 0, &item, ResultInvalidArgument},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetCdnRecommendation(c.list, c.index, c.item), c.result) << "index " << c.index;
    }
}

TEST(CdnRecommendation, CopiesTheNameWithItsTerminatorOnly) {
    ListHandle handle;
    int count = 0;
    ASSERT_EQ(GetCdnRecommendationList(4, 0, &handle.list, &count), ResultOk);
    CdnRecommendationItem item;
    std::memset(&item, 0x5A, sizeof item);
    ASSERT_EQ(GetCdnRecommendation(handle.list, 2, &item), ResultOk);
    EXPECT_STREQ(item.name, "audio_codec");
    EXPECT_EQ(item.name[sizeof "audio_codec"], 0x5A);  // the byte after the terminator
}

TEST(CdnRecommendationList, FreeingNullIsFine) {
    EXPECT_EQ(FreeCdnRecommendationList(nullptr), ResultOk);
}

}  // namespace
