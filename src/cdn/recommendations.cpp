// Built-in encoder settings per streaming service (CDN type) and video format.
//
// One table holds every setting. A list for (type, format) is the type's rows for that
// format, in table order, followed by the type's general rows. The formats a type
// supports are exactly the formats it has rows for.
#include <cstddef>
#include <cstring>
#include <memory>

#include "core/call_frame.hpp"
#include "vendrel.h"

namespace {

// Services of types 1 and 2 share one set of settings.
enum class Service { Types1And2, Type4, Type8 };

enum ValueType { Number = 0, BitSet = 1, Switch = 2 };
enum Requirement { Suggested = 0, Required = 1 };

constexpr int kGeneral = 0;       // format column of the settings that apply to every format
constexpr std::size_t kListSlots = 50;

struct Row {
    Service service;
    int format;
    const char* name;
    int required;
    int valueType;
    int value;
};

constexpr Row kTable[] = {
    // Types 1 and 2: bit rates per format.
    {Service::Types1And2, 1, "video_max_bitrate", Suggested, Number, 500},
    {Service::Types1And2, 4, "video_min_bitrate", Suggested, Number, 600},
    {Service::Types1And2, 4, "video_max_bitrate", Suggested, Number, 800},
    {Service::Types1And2, 8, "video_min_bitrate", Suggested, Number, 900},
    {Service::Types1And2, 8, "video_max_bitrate", Suggested, Number, 1200},
    {Service::Types1And2, 64, "video_min_bitrate", Suggested, Number, 1800},
    {Service::Types1And2, 64, "video_max_bitrate", Suggested, Number, 2500},
    {Service::Types1And2, 128, "video_min_bitrate", Suggested, Number, 3000},
    {Service::Types1And2, 128, "video_max_bitrate", Suggested, Number, 3500},
    // Types 1 and 2: every format.
    {Service::Types1And2, kGeneral, "video_codec", Required, BitSet, 1},
    {Service::Types1And2, kGeneral, "video_cbr", Required, Switch, 1},
    {Service::Types1And2, kGeneral, "video_key_frame_interval", Required, Number, 2},
    {Service::Types1And2, kGeneral, "video_h264_profile", Suggested, BitSet, 2},
    {Service::Types1And2, kGeneral, "video_h264_level", Suggested, BitSet, 256},
    {Service::Types1And2, kGeneral, "video_framerate", Suggested, BitSet, 128},
    {Service::Types1And2, kGeneral, "audio_codec", Required, BitSet, 10},
    {Service::Types1And2, kGeneral, "audio_aac_max_bitrate", Suggested, Number, 160},
    {Service::Types1And2, kGeneral, "audio_mp3_max_bitrate", Suggested, Number, 128},
    {Service::Types1And2, kGeneral, "audio_mp3_sample_rate", Required, BitSet, 128},

    // Type 4: frame size, bit rates, audio bit rate, frame rate and profile per format.
    {Service::Type4, 2, "video_width", Suggested, Number, 480},
    {Service::Type4, 2, "video_height", Suggested, Number, 270},
    {Service::Type4, 2, "video_default_bitrate", Suggested, Number, 400},
    {Service::Type4, 2, "audio_aac_default_bitrate", Suggested, Number, 64},
    {Service::Type4, 2, "video_framerate", Suggested, BitSet, 132},
    {Service::Type4, 2, "video_h264_profile", Suggested, BitSet, 1},
    {Service::Type4, 2, "audio_aac_audiomode", Suggested, BitSet, 1},
    {Service::Type4, 4, "video_width", Suggested, Number, 640},
    {Service::Type4, 4, "video_height", Suggested, Number, 360},
    {Service::Type4, 4, "video_min_bitrate", Suggested, Number, 800},
    {Service::Type4, 4, "video_max_bitrate", Suggested, Number, 1200},
    {Service::Type4, 4, "audio_aac_default_bitrate", Suggested, Number, 96},
    {Service::Type4, 4, "video_framerate", Suggested, BitSet, 128},
    {Service::Type4, 4, "video_h264_profile", Suggested, BitSet, 2},
    {Service::Type4, 16, "video_width", Suggested, Number, 960},
    {Service::Type4, 16, "video_height", Suggested, Number, 540},
    {Service::Type4, 16, "video_min_bitrate", Suggested, Number, 800},
    {Service::Type4, 16, "video_max_bitrate", Suggested, Number, 1500},
    {Service::Type4, 16, "audio_aac_default_bitrate", Suggested, Number, 96},
    {Service::Type4, 16, "video_framerate", Suggested, BitSet, 128},
    {Service::Type4, 16, "video_h264_profile", Suggested, BitSet, 2},
    {Service::Type4, 64, "video_width", Suggested, Number, 1280},
    {Service::Type4, 64, "video_height", Suggested, Number, 720},
    {Service::Type4, 64, "video_min_bitrate", Suggested, Number, 1200},
    {Service::Type4, 64, "video_max_bitrate", Suggested, Number, 2000},
    {Service::Type4, 64, "audio_aac_default_bitrate", Suggested, Number, 128},
    {Service::Type4, 64, "video_framerate", Suggested, BitSet, 128},
    {Service::Type4, 64, "video_h264_profile", Suggested, BitSet, 2},
    // Type 4: every format.
    {Service::Type4, kGeneral, "video_codec", Required, BitSet, 13},
    {Service::Type4, kGeneral, "video_max_framerate", Suggested, BitSet, 128},
    {Service::Type4, kGeneral, "audio_codec", Required, BitSet, 6},

    // Type 8: frame size, bit-rate range and default, frame rate per format.
    {Service::Type8, 1, "video_width", Suggested, Number, 426},
    {Service::Type8, 1, "video_height", Suggested, Number, 240},
    {Service::Type8, 1, "video_min_bitrate", Required, Number, 300},
    {Service::Type8, 1, "video_max_bitrate", Required, Number, 700},
    {Service::Type8, 1, "video_default_bitrate", Suggested, Number, 450},
    {Service::Type8, 1, "video_framerate", Suggested, BitSet, 128},
    {Service::Type8, 4, "video_width", Suggested, Number, 640},
    {Service::Type8, 4, "video_height", Suggested, Number, 360},
    {Service::Type8, 4, "video_min_bitrate", Required, Number, 400},
    {Service::Type8, 4, "video_max_bitrate", Required, Number, 1000},
    {Service::Type8, 4, "video_default_bitrate", Suggested, Number, 750},
    {Service::Type8, 4, "video_framerate", Suggested, BitSet, 128},
    {Service::Type8, 8, "video_width", Suggested, Number, 854},
    {Service::Type8, 8, "video_height", Suggested, Number, 480},
    {Service::Type8, 8, "video_min_bitrate", Required, Number, 500},
    {Service::Type8, 8, "video_max_bitrate", Required, Number, 2000},
    {Service::Type8, 8, "video_default_bitrate", Suggested, Number, 1000},
    {Service::Type8, 8, "video_framerate", Suggested, BitSet, 128},
    {Service::Type8, 64, "video_width", Suggested, Number, 1280},
    {Service::Type8, 64, "video_height", Suggested, Number, 720},
    {Service::Type8, 64, "video_min_bitrate", Required, Number, 1500},
    {Service::Type8, 64, "video_max_bitrate", Required, Number, 4000},
    {Service::Type8, 64, "video_default_bitrate", Suggested, Number, 2500},
    {Service::Type8, 64, "video_framerate", Suggested, BitSet, 128},
    {Service::Type8, 128, "video_width", Suggested, Number, 1920},
    {Service::Type8, 128, "video_height", Suggested, Number, 1080},
    {Service::Type8, 128, "video_min_bitrate", Required, Number, 3000},
    {Service::Type8, 128, "video_max_bitrate", Required, Number, 6000},
    {Service::Type8, 128, "video_default_bitrate", Suggested, Number, 4500},
    {Service::Type8, 128, "video_framerate", Suggested, BitSet, 128},
    {Service::Type8, 256, "video_width", Suggested, Number, 1280},
    {Service::Type8, 256, "video_height", Suggested, Number, 720},
    {Service::Type8, 256, "video_min_bitrate", Required, Number, 2250},
    {Service::Type8, 256, "video_max_bitrate", Required, Number, 6000},
    {Service::Type8, 256, "video_default_bitrate", Suggested, Number, 3800},
    {Service::Type8, 256, "video_framerate", Suggested, BitSet, 1024},
    {Service::Type8, 512, "video_width", Suggested, Number, 1920},
    {Service::Type8, 512, "video_height", Suggested, Number, 1080},
    {Service::Type8, 512, "video_min_bitrate", Required, Number, 400},
    {Service::Type8, 512, "video_max_bitrate", Required, Number, 9000},
    {Service::Type8, 512, "video_default_bitrate", Suggested, Number, 6800},
    {Service::Type8, 512, "video_framerate", Suggested, BitSet, 1024},
    // Type 8: every format.
    {Service::Type8, kGeneral, "video_h264_profile", Suggested, BitSet, 2},
    {Service::Type8, kGeneral, "video_h264_level", Suggested, BitSet, 2048},
    {Service::Type8, kGeneral, "video_max_key_frame_interval", Required, Number, 2},
    {Service::Type8, kGeneral, "video_progressive", Suggested, Switch, 1},
    {Service::Type8, kGeneral, "video_b_frame", Suggested, Number, 2},
    {Service::Type8, kGeneral, "video_ref_frame", Suggested, Number, 1},
    {Service::Type8, kGeneral, "video_aspect_ratio", Suggested, BitSet, 1},
    {Service::Type8, kGeneral, "video_h264_entropy", Suggested, BitSet, 1},
    {Service::Type8, kGeneral, "audio_codec", Required, BitSet, 8},
    {Service::Type8, kGeneral, "audio_aac_default_bitrate", Suggested, Number, 128},
    {Service::Type8, kGeneral, "audio_aac_audiomode", Suggested, BitSet, 2},
};

constexpr std::size_t Length(const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

// Every name fits an item's name field with its terminator, and the longest list (one
// format's rows and the general rows) fits the list's slots.
constexpr bool TableFitsItems() {
    for (const Row& row : kTable) {
        if (Length(row.name) >= sizeof(CdnRecommendationItem{}.name)) return false;
        std::size_t rows = 0;
        for (const Row& other : kTable) {
            if (other.service == row.service &&
                (other.format == row.format || other.format == kGeneral))
                ++rows;
        }
        if (rows > kListSlots) return false;
    }
    return true;
}
static_assert(TableFitsItems(), "a recommendation list would overflow its item slots");

bool ServiceOf(unsigned int cdnType, Service& service) {
    switch (cdnType) {
    case 1:
    case 2: service = Service::Types1And2; return true;
    case 4: service = Service::Type4; return true;
    case 8: service = Service::Type8; return true;
    default: return false;
    }
}

int SupportedFormats(Service service) {
    int formats = 0;
    for (const Row& row : kTable) {
        if (row.service == service) formats |= row.format;
    }
    return formats;
}

void Append(CdnRecommendationList& list, const Row& row) {
    CdnRecommendationItem& item = list.items[list.count++];
    item.required = row.required;
    std::memcpy(item.name, row.name, Length(row.name) + 1);
    item.valueType = row.valueType;
    item.value = row.value;
}

struct ListDeleter {
    void operator()(CdnRecommendationList* list) const noexcept {
        FreeCdnRecommendationList(list);
    }
};

}  // namespace

extern "C" VENDREL_API int VENDREL_CALL GetCdnSupportVideoFormat(unsigned int cdnType,
                                                                  int* formats) {
    return vendrel::ReportedCall("GetCdnSupportVideoFormat", [&]() -> int {
        if (!formats) return ResultInvalidArgument;
        *formats = 0;
        Service service;
        if (!ServiceOf(cdnType, service)) return ResultInvalidArgument;
        *formats = SupportedFormats(service);
        return ResultOk;
    });
}

extern "C" VENDREL_API int VENDREL_CALL GetCdnRecommendationList(unsigned int cdnType,
                                                                  int videoFormat,
                                                                  CdnRecommendationList** list,
                                                                  int* count) {
    return vendrel::ReportedCall("GetCdnRecommendationList", [&]() -> int {
        if (!list || !count) return ResultInvalidArgument;
        *count = 0;
        Service service;
        if (!ServiceOf(cdnType, service)) return ResultInvalidArgument;
        std::unique_ptr<CdnRecommendationList, ListDeleter> built(new CdnRecommendationList());
        built->items = new CdnRecommendationItem[kListSlots]();
        // A value that is not one of the type's own format bits (0, several bits, an
        // unsupported bit) matches no format row and leaves the general settings only.
        for (const Row& row : kTable) {
            if (row.service == service && row.format != kGeneral && row.format == videoFormat)
                Append(*built, row);
        }
        for (const Row& row : kTable) {
            if (row.service == service && row.format == kGeneral) Append(*built, row);
        }
        *count = built->count;
        *list = built.release();
        return int{ResultOk};
    });
}

extern "C" VENDREL_API int VENDREL_CALL GetCdnRecommendation(const CdnRecommendationList* list,
                                                              unsigned int index,
                                                              CdnRecommendationItem* item) {
    return vendrel::ReportedCall("GetCdnRecommendation", [&]() -> int {
        if (!list || !item || list->count == 0 || !list->items) return ResultInvalidArgument;
        if (index >= static_cast<unsigned int>(list->count)) return ResultTransportFailed;
        const CdnRecommendationItem& source = list->items[index];
        item->required = source.required;
        // The name with its terminator; the host's bytes after it stay as they were.
        const void* terminator = std::memchr(source.name, '\0', sizeof source.name);
        const std::size_t nameLength = terminator
            ? static_cast<std::size_t>(static_cast<const char*>(terminator) - source.name)
            : sizeof source.name - 1;
        std::memcpy(item->name, source.name, nameLength);
        item->name[nameLength] = '\0';
        item->valueType = source.valueType;
        item->value = source.value;
        return ResultOk;
    });
}

extern "C" VENDREL_API int VENDREL_CALL FreeCdnRecommendationList(CdnRecommendationList* list) {
    // Releasing leaves the report of the call that handed the list out: a host frees it
    // first and reads why that call failed after.
    return vendrel::GuardedCall([&]() -> int {
        if (!list) return ResultOk;
        delete[] list->items;
        delete list;
        return ResultOk;
    });
}
