// Encoder recommendations: which video formats a CDN type has settings for, and the
// settings for one format, as tables.
#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include "cli.hpp"
#include "vendrel.h"

namespace vendrel::cli {

namespace {

// Bits without an entry in the table below, such as 32, are still listed by Formats, with the
// fallback text of FrameSize.
struct FormatInfo {
    int bit;
    const char* frameSize;
};

// What each format bit stands for, as host and library agree.
constexpr FormatInfo kFormats[] = {
    {1, "426x240"},
    {2, "480x270"},
    {4, "640x360"},
    {8, "854x480"},
    {16, "960x540"},
    {64, "1280x720"},
    {128, "1920x1080"},
    {256, "1280x720, frame-rate bits 1024"},
    {512, "1920x1080, frame-rate bits 1024"},
};

// Matches a single bit exactly, so a combination such as 3 gets the fallback text rather than the
// sizes of bits 1 and 2.
std::string FrameSize(long long bit) {
    for (const auto& format : kFormats) {
        if (format.bit == bit) return format.frameSize;
    }
    return "frame size unknown to this program";
}

// The range given to ParseInteger keeps the cast lossless: a negative number or one above UINT_MAX
// ends as a usage error. Whether the CDN type exists is left to the library, whose result the
// callers pass to Unsupported.
unsigned int ParseType(const Arguments& arguments) {
    return static_cast<unsigned int>(ParseInteger(arguments.Operand(0), "TYPE", 0, UINT_MAX));
}

// The library refuses only a type it does not know: the command line was wrong.
int Unsupported(const char* function, int result, unsigned int type) {
    if (result == ResultInvalidArgument) {
        throw UsageError("TYPE " + std::to_string(type) +
                         " is not a CDN type the library knows: 1, 2, 4 or 8");
    }
    return ReportFailure(function, result);
}

int Formats(const Arguments& arguments) {
    const unsigned int type = ParseType(arguments);
    int formats = 0;
    const int result = GetCdnSupportVideoFormat(type, &formats);
    if (result != ResultOk) return Unsupported("GetCdnSupportVideoFormat", result, type);
    Data()["type"] = type;
    Data()["formatBits"] = formats;
    Say("CDN type " + std::to_string(type) + " has settings for the formats " +
        std::to_string(formats) + ":");
    Table table("formats", {{"BIT", "bit"}, {"FRAME SIZE", "frameSize"}});
    for (long long bit = 1; bit <= static_cast<long long>(INT_MAX); bit <<= 1) {
        if (formats & bit) table.Add({bit, FrameSize(bit)});
    }
    table.Emit();
    return kExitOk;
}

// A code outside 0 to 2 still gets a row, marked as unknown, instead of failing the command.
const char* ValueTypeName(int valueType) {
    switch (valueType) {
        case 0: return "number";
        case 1: return "bit set";
        case 2: return "switch";
        default: return "unknown";
    }
}

// Only a switch (type 2) is put into words; a bit set is shown as its decimal number, like a plain
// number.
std::string ValueText(const CdnRecommendationItem& item) {
    if (item.valueType == 2) return item.value ? "on" : "off";
    return std::to_string(item.value);
}

// Lets the unique_ptr in List hand the list back to the library on every way out, including a
// failed item read or an exception.
struct ListRelease {
    void operator()(CdnRecommendationList* list) const { FreeCdnRecommendationList(list); }
};

int List(const Arguments& arguments) {
    const unsigned int type = ParseType(arguments);
    const int format = static_cast<int>(
        ParseInteger(arguments.Operand(1), "FORMAT", INT_MIN, INT_MAX));

    CdnRecommendationList* raw = nullptr;
    int count = 0;
    const int result = GetCdnRecommendationList(type, format, &raw, &count);
    std::unique_ptr<CdnRecommendationList, ListRelease> list(result == ResultOk ? raw : nullptr);
    if (result != ResultOk) return Unsupported("GetCdnRecommendationList", result, type);

    // A format that is not one bit the type supports yields the general settings alone.
    int formats = 0;
    GetCdnSupportVideoFormat(type, &formats);
    const bool known = format > 0 && (format & (format - 1)) == 0 && (formats & format) != 0;
    Data()["type"] = type;
    Data()["format"] = format;
    Data()["formatKnown"] = known;
    Say(std::to_string(count) + " settings for CDN type " + std::to_string(type) + ", format " +
        std::to_string(format) + " (" +
        (known ? FrameSize(format) : "not one of this type's formats: general settings only") +
        "):");

    Table table("settings",
                {{"NAME", "name"}, {"KIND", "kind"}, {"TYPE", "valueType"}, {"VALUE", "value"}});
    for (int i = 0; i < count; ++i) {
        CdnRecommendationItem item{};
        const int got = GetCdnRecommendation(list.get(), static_cast<unsigned int>(i), &item);
        if (got != ResultOk) return ReportFailure("GetCdnRecommendation", got);
        const nlohmann::json value =
            item.valueType == 2 ? nlohmann::json(item.value != 0) : nlohmann::json(item.value);
        table.Add({item.name, item.required ? "required" : "suggested",
                   ValueTypeName(item.valueType), Cell(ValueText(item), value)});
    }
    table.Emit();
    return kExitOk;
}

}  // namespace

// Built on the first call and shared from then on. The initialisers are positional and follow the
// field order of Command. The operand counts must agree with the runners: Formats reads operand 0
// and List operands 0 and 1, and Arguments::Operand throws when the index is missing.
const Family& CdnFamily() {
    static const Family family{
        "cdn",
        "Encoder settings that the library recommends per CDN type and video format",
        {
            {"formats", "TYPE", 1, 1, {},
             "list the video formats a CDN type has settings for",
             "Calls GetCdnSupportVideoFormat for the CDN type (1, 2, 4 or 8) and lists the\n"
             "format bits it returns with the frame size each stands for.\n",
             "type, formatBits, formats: [{bit, frameSize}]", Formats},
            {"list", "TYPE FORMAT", 2, 2, {},
             "show the recommended settings for one format",
             "Calls GetCdnRecommendationList for the CDN type and one format bit (see\n"
             "'vendrel cdn formats TYPE'), reads every item with GetCdnRecommendation and\n"
             "prints them as a table: the setting's name, whether the service requires it\n"
             "or suggests it, the kind of value (number, bit set, on/off switch) and the\n"
             "value. Bit rates are in kbit/s. Any other FORMAT gives the general settings.\n",
             "type, format, formatKnown, settings: [{name, kind (required or suggested),\n"
             "valueType (number, bit set, switch), value (a number; true or false for a\n"
             "switch)}]",
             List},
        },
    };
    return family;
}

}  // namespace vendrel::cli
