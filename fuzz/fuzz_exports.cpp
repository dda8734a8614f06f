// Fuzzed answers through every export that reads one. The program stands in for libcurl's
// easy interface (the library's objects are linked into it, so their calls land here): a
// transfer checks the request it was given, then feeds the write callback an answer taken
// from the input, in chunk sizes taken from the input, with the status from the input, or
// fails as a transfer would. Each export is called with caller buffers of capacities from
// the input, allocated at exactly that size, and its result and outputs are checked:
// codes the header lists for it, texts zero-terminated inside their buffers and fields,
// written lengths that agree with the texts.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/export_table.hpp"
#include "vendrel.h"

namespace {

// A failed check names itself on stderr and stops the run, which libFuzzer reports.
void Fail(const char* what, int line) {
    std::fprintf(stderr, "fuzz_exports.cpp:%d: check failed: %s\n", line, what);
    __builtin_trap();
}
#define Check(condition) ((condition) ? (void)0 : Fail(#condition, __LINE__))

FuzzedDataProvider* gInput = nullptr;

// ------------------------------------------------------------------ the libcurl stand-in

struct FakeTransfer {
    curl_write_callback write = nullptr;
    void* writeData = nullptr;
    std::string url;
    const curl_slist* headers = nullptr;
    const char* postFields = nullptr;
    curl_off_t postSize = -1;
    long status = 0;
    curl_off_t announced = -1;
    char* errorBuffer = nullptr;
};

FakeTransfer* AsTransfer(CURL* handle) { return reinterpret_cast<FakeTransfer*>(handle); }

// A request as it would go on the wire: a URL of the library's hosts without bytes that
// must be escaped (the UStream gateway's JSON punctuation goes as written), header lines without line breaks, a body of the announced size.
void CheckRequest(const FakeTransfer& t) {
    Check(t.url.rfind("https://h.test", 0) == 0 || t.url.rfind("http://h.test", 0) == 0);
    for (unsigned char c : t.url) Check(c > 0x20 && c < 0x7f);
    for (const curl_slist* line = t.headers; line; line = line->next) {
        Check(std::strpbrk(line->data, "\r\n") == nullptr);
        Check(std::strchr(line->data, ':') != nullptr);
    }
    if (t.postFields && t.postSize >= 0) Check(std::memchr(t.postFields, 0, static_cast<std::size_t>(t.postSize)) == nullptr);
}

constexpr long kStatuses[] = {200, 200, 200, 200, 201, 204, 206, 400, 401, 403, 404, 428, 500};
constexpr CURLcode kFailures[] = {CURLE_COULDNT_CONNECT, CURLE_OPERATION_TIMEDOUT,
                                  CURLE_OUT_OF_MEMORY, CURLE_SSL_CONNECT_ERROR, CURLE_RECV_ERROR};

}  // namespace

// libcurl's own signatures end their fixed parameters on an enum, as these must.
#pragma clang diagnostic ignored "-Wvarargs"

extern "C" {

CURL* curl_easy_init(void) { return reinterpret_cast<CURL*>(new FakeTransfer); }
void curl_easy_cleanup(CURL* handle) { delete AsTransfer(handle); }
void curl_easy_reset(CURL* handle) { *AsTransfer(handle) = FakeTransfer{}; }

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    FakeTransfer& t = *AsTransfer(handle);
    va_list args;
    va_start(args, option);
    switch (option) {
        case CURLOPT_URL: {
            // A finished request's pointers are cleared again (set to null).
            const char* url = va_arg(args, const char*);
            t.url = url ? url : "";
            break;
        }
        case CURLOPT_WRITEFUNCTION: t.write = va_arg(args, curl_write_callback); break;
        case CURLOPT_WRITEDATA: t.writeData = va_arg(args, void*); break;
        case CURLOPT_HTTPHEADER: t.headers = va_arg(args, const curl_slist*); break;
        case CURLOPT_POSTFIELDS: t.postFields = va_arg(args, const char*); break;
        case CURLOPT_POSTFIELDSIZE_LARGE: t.postSize = va_arg(args, curl_off_t); break;
        case CURLOPT_ERRORBUFFER: t.errorBuffer = va_arg(args, char*); break;
        default: break;
    }
    va_end(args);
    return CURLE_OK;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    FakeTransfer& t = *AsTransfer(handle);
    va_list args;
    va_start(args, info);
    CURLcode result = CURLE_OK;
    if (info == CURLINFO_RESPONSE_CODE) {
        *va_arg(args, long*) = t.status;
    } else if (info == CURLINFO_CONTENT_LENGTH_DOWNLOAD_T) {
        *va_arg(args, curl_off_t*) = t.announced;
    } else {
        result = CURLE_UNKNOWN_OPTION;
    }
    va_end(args);
    return result;
}

CURLcode curl_easy_perform(CURL* handle) {
    FakeTransfer& t = *AsTransfer(handle);
    CheckRequest(t);
    Check(t.write != nullptr);
    FuzzedDataProvider& in = *gInput;
    const std::uint8_t shape = in.ConsumeIntegral<std::uint8_t>();
    if (shape >= 0xF0) return kFailures[shape % (sizeof kFailures / sizeof kFailures[0])];
    t.status = shape < 0xE0 ? kStatuses[shape % (sizeof kStatuses / sizeof kStatuses[0])]
                            : in.ConsumeIntegralInRange<long>(0, 999);
    const std::size_t chunk = in.ConsumeIntegralInRange<std::size_t>(1, 4096);
    const std::string body = in.ConsumeRandomLengthString(16384);
    // Sometimes the length announced in advance, sometimes a wrong one.
    t.announced = (shape & 0x30) == 0x10 ? static_cast<curl_off_t>(body.size())
                 : (shape & 0x30) == 0x20 ? static_cast<curl_off_t>(body.size() / 2 + 1)
                                           : -1;
    std::vector<char> piece;
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        const std::size_t n = std::min(chunk, body.size() - at);
        piece.assign(body.data() + at, body.data() + at + n);  // libcurl's buffer, not the answer
        if (t.write(piece.data(), 1, n, t.writeData) != n) return CURLE_WRITE_ERROR;
    }
    // A transfer can also break after the whole answer came.
    if ((shape & 0x0F) == 0x0F) return CURLE_PARTIAL_FILE;
    return CURLE_OK;
}

CURLSH* curl_share_init(void) { return reinterpret_cast<CURLSH*>(new char); }
CURLSHcode curl_share_setopt(CURLSH*, CURLSHoption, ...) { return CURLSHE_OK; }
CURLSHcode curl_share_cleanup(CURLSH* share) {
    delete reinterpret_cast<char*>(share);
    return CURLSHE_OK;
}

}  // extern "C"

namespace {

// ------------------------------------------------------------------ caller buffers

// A caller buffer of exactly its stated capacity (so that the sanitizer sees a byte written
// past it), filled with a pattern before the call.
struct Text {
    explicit Text(unsigned capacity) : capacity(capacity), size(capacity),
          bytes(static_cast<char*>(std::malloc(capacity ? capacity : 1)), std::free) {
        std::memset(bytes.get(), 'Z', capacity);
    }
    unsigned capacity;
    unsigned size;  // what the export reads as the capacity and may write back
    std::unique_ptr<char, decltype(&std::free)> bytes;
    char* data() { return bytes.get(); }
    int* signedSize() { return reinterpret_cast<int*>(&size); }

    bool Terminated() const { return std::memchr(bytes.get(), 0, capacity) != nullptr; }
    std::size_t Length() const { return std::strlen(bytes.get()); }
};

enum class Form { LengthOnSuccess, NeededOnShortfall, BothOrNeither, LengthAlways, Verdict };

// The buffer form's promises for one buffer after a call that returned `result`.
void CheckForm(Form form, int result, const Text& text) {
    if (result == ResultOk) {
        Check(text.Terminated());
        if (form == Form::LengthOnSuccess || form == Form::LengthAlways) Check(text.size == text.Length());
        if (form == Form::NeededOnShortfall || form == Form::BothOrNeither) Check(text.size == text.capacity);
        if (form == Form::Verdict) {
            const std::string v(text.bytes.get());
            Check((v == "true" && text.size == 4) || (v == "false" && text.size == 5));
        }
        return;
    }
    if (form == Form::LengthOnSuccess) Check(text.size == text.capacity);
    if (form == Form::LengthAlways && result != ResultInvalidArgument && result != ResultBufferTooSmall) {
        Check(text.size == 0);
    }
}

// A shortfall reports a needed size above the capacity for at least one of the buffers.
void CheckShortfall(int result, std::initializer_list<const Text*> texts) {
    if (result != ResultBufferTooSmall) return;
    bool oneShort = false;
    for (const Text* t : texts) oneShort = oneShort || t->size > t->capacity;
    Check(oneShort);
}

template <std::size_t N>
void CheckField(const char (&field)[N]) {
    Check(std::memchr(field, 0, N) != nullptr);
}

void CheckBroadcast(const YoutubeBroadcastInfo& b) {
    CheckField(b.id);
    CheckField(b.boundStreamId);
    CheckField(b.title);
    CheckField(b.description);
    CheckField(b.privacyStatus);
}

void CheckStream(const YoutubeStreamInfo& s) {
    CheckField(s.format);
    CheckField(s.ingestionAddress);
    CheckField(s.streamName);
    CheckField(s.backupIngestionAddress);
}

void CheckVideo(const YoutubeVideoInfo& v) {
    CheckField(v.title);
    CheckField(v.tags);
    CheckField(v.categoryId);
}

void CheckResult(const char* exportName, int result) {
    if (!vendrel::test::IsDocumentedResult(exportName, result)) {
        std::fprintf(stderr, "%s gave %d, which its documentation does not name\n", exportName, result);
    }
    Check(vendrel::test::IsDocumentedResult(exportName, result));
}

YoutubeBroadcastInfo SampleBroadcast() {
    YoutubeBroadcastInfo b{};
    std::strcpy(b.id, "b1");
    std::strcpy(b.title, "Let's \"go\"");
    std::strcpy(b.description, "two\nlines");
    std::strcpy(b.privacyStatus, "private");
    return b;
}

YoutubeStreamInfo SampleStream() {
    YoutubeStreamInfo s{};
    std::strcpy(s.format, "720p");
    return s;
}

YoutubeVideoInfo SampleVideo() {
    YoutubeVideoInfo v{};
    std::strcpy(v.title, "t");
    std::strcpy(v.tags, "a\nb");
    std::strcpy(v.categoryId, "20");
    return v;
}

const YoutubeOauth2Client kClient{"id", "secret", "", 0};

constexpr int kUnwritten = -7;

unsigned Capacity(FuzzedDataProvider& in) {
    // Mostly small capacities, where the edges of each form are.
    const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
    return pick < 0xC0 ? pick % 40 : pick < 0xF0 ? 256 + pick : 1024 + 4 * pick;
}

// Reads every entry of an ingest cache that a count call just filled.
template <typename Index, typename Read>
void ReadIngestEntries(FuzzedDataProvider& in, int count, Read read, const char* exportName) {
    if (count == kUnwritten) count = 0;  // a failed status: the cache stays empty
    Check(count >= 0 && count <= 32);
    for (int i = 0; i <= count; ++i) {
        Text name(Capacity(in)), url(Capacity(in));
        unsigned nameSize = name.capacity, urlSize = url.capacity;
        const int r = read(static_cast<Index>(i), name.data(), &nameSize, url.data(), &urlSize);
        name.size = nameSize;
        url.size = urlSize;
        CheckResult(exportName, r);
        if (i == count) Check(r == ResultInvalidArgument);
        CheckForm(Form::BothOrNeither, r, name);
        CheckForm(Form::BothOrNeither, r, url);
        CheckShortfall(r, {&name, &url});
        if (r == ResultOk) Check(name.Length() <= 127 && url.Length() <= 127);
    }
}

// One call of an export with its output checks; the exports of the table that talk to a
// service and have none here are called through their row's first argument shape, with
// only the result code checked.
struct Call {
    const char* name;
    std::function<void(FuzzedDataProvider&)> run;
};

#define ONE_BUFFER(NAME, FORM, ...)                                        \
    {#NAME, [](FuzzedDataProvider& in) {                                   \
        Text out(Capacity(in));                                            \
        const int r = NAME(__VA_ARGS__, out.data(), &out.size);            \
        CheckResult(#NAME, r);                                             \
        CheckForm(FORM, r, out);                                           \
        CheckShortfall(FORM == Form::NeededOnShortfall ? r : 0, {&out});   \
    }}

const std::vector<Call>& CheckedCalls() {
    static const std::vector<Call> calls = {
        // ---------------------------------------------------------------- Hitbox
        {"GetHITBOXCheckAccessToken", [](FuzzedDataProvider&) {
            Text v(6);  // the verdict form's buffer has no capacity: it is 6 bytes
            const int r = GetHITBOXCheckAccessToken("tok", v.data(), v.signedSize());
            CheckResult("GetHITBOXCheckAccessToken", r);
            CheckForm(Form::Verdict, r, v);
        }},
        {"GetHITBOXCheckUserAccess", [](FuzzedDataProvider&) {
            Text v(6);  // the verdict form's buffer has no capacity: it is 6 bytes
            const int r = GetHITBOXCheckUserAccess("user", v.data(), v.signedSize());
            CheckResult("GetHITBOXCheckUserAccess", r);
            CheckForm(Form::Verdict, r, v);
        }},
        ONE_BUFFER(GetHitBoxAccessTokenByAccount, Form::NeededOnShortfall, "login", "pass"),
        ONE_BUFFER(GetHitBoxAccessToken, Form::LengthOnSuccess, "request"),
        ONE_BUFFER(GetHitBoxUserName, Form::LengthOnSuccess, "auth"),
        ONE_BUFFER(GetHitBoxStreamKey, Form::LengthOnSuccess, "auth", "channel"),
        {"GetHITBOXIngestServerCount", [](FuzzedDataProvider& in) {
            int count = kUnwritten;
            const int r = GetHITBOXIngestServerCount(&count);
            CheckResult("GetHITBOXIngestServerCount", r);
            if (r == ResultOk || r == ResultFailed) {
                ReadIngestEntries<int>(in, count, GetHITBOXIngestServer, "GetHITBOXIngestServer");
            }
        }},
        // ---------------------------------------------------------------- Twitch
        {"GetTwitchIngestServerCount", [](FuzzedDataProvider& in) {
            int count = kUnwritten;
            const int r = GetTwitchIngestServerCount(&count);
            CheckResult("GetTwitchIngestServerCount", r);
            if (r == ResultOk || r == ResultFailed) {
                ReadIngestEntries<unsigned>(in, count, GetTwitchIngestServer, "GetTwitchIngestServer");
            }
        }},
        ONE_BUFFER(GetTwitchStreamKeybyImplicitGrant, Form::LengthOnSuccess, "tok"),
        {"GetTwitchChannelInfo", [](FuzzedDataProvider& in) {
            Text a(Capacity(in)), b(Capacity(in)), c(Capacity(in));
            const int r = GetTwitchChannelInfo("tok", a.data(), &a.size, b.data(), &b.size, c.data(), &c.size);
            CheckResult("GetTwitchChannelInfo", r);
            for (const Text* t : {&a, &b, &c}) CheckForm(Form::LengthOnSuccess, r, *t);
        }},
        {"SetTwitchChannelInfo", [](FuzzedDataProvider&) {
            CheckResult("SetTwitchChannelInfo", SetTwitchChannelInfo("tok", "chan", "status \"x\"", "game & more"));
        }},
        ONE_BUFFER(GetJustinTVStreamKey, Form::NeededOnShortfall, "login", "p&ss"),
        // ---------------------------------------------------------------- UStream
        ONE_BUFFER(GetUStreamAccessToken, Form::NeededOnShortfall, "user", "pass"),
        {"GetUStreamChannelCount", [](FuzzedDataProvider&) {
            int count = kUnwritten;
            CheckResult("GetUStreamChannelCount", GetUStreamChannelCount("tok", &count));
        }},
        {"GetUStreamChannelInfo", [](FuzzedDataProvider& in) {
            Text title(Capacity(in)), key(Capacity(in));
            const int index = in.ConsumeIntegralInRange(0, 4);
            const int r = GetUStreamChannelInfo("tok", index, title.data(), &title.size, key.data(), &key.size);
            CheckResult("GetUStreamChannelInfo", r);
            CheckForm(Form::NeededOnShortfall, r, title);
            CheckForm(Form::NeededOnShortfall, r, key);
        }},
        ONE_BUFFER(GetUStreamChannelUrl, Form::NeededOnShortfall, "tok", "key1"),
        {"GetUStreamChannelList", [](FuzzedDataProvider&) {
            int count = kUnwritten;
            UStreamChannelEntry* list = nullptr;
            const int r = GetUStreamChannelList("tok", &count, &list);
            CheckResult("GetUStreamChannelList", r);
            if (list) {
                Check(count > 0);
                for (int i = 0; i < count; ++i) {
                    CheckField(list[i].title);
                    CheckField(list[i].key);
                }
            }
            if (r == ResultOk) Check(list != nullptr);
            FreeUStreamChannelList(&list);
            Check(list == nullptr);
        }},
        {"GetUStreamChannelCountBy3rdParty", [](FuzzedDataProvider&) {
            int count = kUnwritten;
            const int r = GetUStreamChannelCountBy3rdParty("user", &count);
            CheckResult("GetUStreamChannelCountBy3rdParty", r);
            if (r == ResultOk) Check(count > 0);
        }},
        {"GetUStreamChannelNameBy3rdParty", [](FuzzedDataProvider& in) {
            Text name(Capacity(in));
            const int r = GetUStreamChannelNameBy3rdParty("user", in.ConsumeIntegralInRange(-1, 3),
                                                          name.data(), &name.size);
            CheckResult("GetUStreamChannelNameBy3rdParty", r);
            CheckForm(Form::NeededOnShortfall, r, name);
        }},
        {"GetUStreamUrlStreamBy3rdParty", [](FuzzedDataProvider& in) {
            Text url(Capacity(in)), token(Capacity(in));
            const int r = GetUStreamUrlStreamBy3rdParty("user", "pass", "chan", url.data(), url.signedSize(),
                                                        token.data(), token.signedSize());
            CheckResult("GetUStreamUrlStreamBy3rdParty", r);
            CheckForm(Form::BothOrNeither, r, url);
            CheckForm(Form::BothOrNeither, r, token);
            CheckShortfall(r, {&url, &token});
        }},
        {"GetUStreamUrlStream", [](FuzzedDataProvider& in) {
            Text url(Capacity(in)), name(Capacity(in));
            const int r = GetUStreamUrlStream("tok", "My channel", "-x", url.data(), &url.size,
                                              name.data(), &name.size);
            CheckResult("GetUStreamUrlStream", r);
            CheckForm(Form::NeededOnShortfall, r, url);
            CheckForm(Form::NeededOnShortfall, r, name);
            CheckShortfall(r, {&url, &name});
        }},
        // ---------------------------------------------------------------- NicoNico
        {"GetNicoNicoStreamURLandURL", [](FuzzedDataProvider& in) {
            Text url(Capacity(in)), stream(Capacity(in));
            int bitrate = -7;
            const int r = GetNicoNicoStreamURLandURL("m@x", "pass", url.data(), &url.size, stream.data(),
                                                     &stream.size, in.ConsumeBool() ? &bitrate : nullptr);
            CheckResult("GetNicoNicoStreamURLandURL", r);
            CheckForm(Form::LengthAlways, r, url);
            CheckForm(Form::LengthAlways, r, stream);
        }},
        // ---------------------------------------------------------------- YouTube account
        {"SendYoutubeOauth2Request", [](FuzzedDataProvider& in) {
            YoutubeDeviceCode device{};
            const int r = in.ConsumeBool() ? SendYoutubeOauth2Request("id", &device)
                                           : SendYoutubeUploadOauth2Request("id", &device);
            CheckResult("SendYoutubeOauth2Request", r);
            CheckField(device.deviceCode);
            CheckField(device.userCode);
            CheckField(device.verificationUrl);
        }},
        {"GetYoutubeAccessToken", [](FuzzedDataProvider& in) {
            YoutubeOauth2Client client = kClient;
            client.flowKind = in.ConsumeBool() ? 0 : 1;
            Text access(Capacity(in)), refresh(Capacity(in));
            int expiresIn = -7;
            const int r = GetYoutubeAccessToken(&client, "code", access.data(), &access.size, &expiresIn,
                                                refresh.data(), &refresh.size);
            CheckResult("GetYoutubeAccessToken", r);
            CheckForm(Form::NeededOnShortfall, r, access);
            CheckForm(Form::NeededOnShortfall, r, refresh);
            CheckShortfall(r, {&access, &refresh});
        }},
        {"RefreshYoutubeAccessToken", [](FuzzedDataProvider& in) {
            Text access(Capacity(in));
            int expiresIn = -7;
            const int r = RefreshYoutubeAccessToken(&kClient, "refresh", access.data(), &access.size, &expiresIn);
            CheckResult("RefreshYoutubeAccessToken", r);
            CheckForm(Form::NeededOnShortfall, r, access);
            CheckShortfall(r, {&access});
        }},
        {"CheckYoutubeAccessTokenValid", [](FuzzedDataProvider&) {
            int valid = -7;
            const int r = CheckYoutubeAccessTokenValid(&kClient, "tok", &valid);
            CheckResult("CheckYoutubeAccessTokenValid", r);
            if (r == ResultOk) Check(valid == 0 || valid == 1);
        }},
        {"GetYoutubeUserInfo", [](FuzzedDataProvider& in) {
            Text name(Capacity(in)), email(Capacity(in));
            const int r = GetYoutubeUserInfo("tok", name.data(), &name.size, email.data(), &email.size);
            CheckResult("GetYoutubeUserInfo", r);
            CheckForm(Form::BothOrNeither, r, name);
            CheckForm(Form::BothOrNeither, r, email);
            CheckShortfall(r, {&name, &email});
        }},
        ONE_BUFFER(GetYoutubeUserName, Form::NeededOnShortfall, "tok"),
        // ---------------------------------------------------------------- YouTube live
        {"GetYoutubeBroadcastList", [](FuzzedDataProvider&) {
            int count = kUnwritten;
            YoutubeBroadcastList* list = GetYoutubeBroadcastList(&kClient, "tok", &count);
            if (!list) return;
            Check(count == list->count && count >= 0);
            Check((count == 0) == (list->items == nullptr));
            for (int i = 0; i < count; ++i) {
                YoutubeBroadcastInfo info;
                Check(GetYoutubeBroadcastInfo(list, static_cast<unsigned>(i), &info) == ResultOk);
                CheckBroadcast(info);
            }
            YoutubeBroadcastInfo past;
            Check(GetYoutubeBroadcastInfo(list, static_cast<unsigned>(count), &past) == ResultTransportFailed);
            Check(FreeYoutubeBroadcastList(list) == ResultOk);
        }},
        {"SetYoutubeBroadcastInfo", [](FuzzedDataProvider&) {
            const YoutubeBroadcastInfo info = SampleBroadcast();
            CheckResult("SetYoutubeBroadcastInfo", SetYoutubeBroadcastInfo(&kClient, "tok", &info));
        }},
        {"GetYoutubeStreamInfo", [](FuzzedDataProvider&) {
            YoutubeStreamInfo stream = SampleStream();
            CheckResult("GetYoutubeStreamInfo", GetYoutubeStreamInfo(&kClient, "tok", "s1", &stream));
            CheckStream(stream);
        }},
        {"SetYoutubeStreamInfo", [](FuzzedDataProvider&) {
            CheckResult("SetYoutubeStreamInfo", SetYoutubeStreamInfo(&kClient, "tok", "s1", "1080p"));
        }},
        {"GetDefaultStreamEX", [](FuzzedDataProvider&) {
            YoutubeBroadcastInfo info = SampleBroadcast();
            YoutubeStreamInfo stream = SampleStream();
            CheckResult("GetDefaultStreamEX", GetDefaultStreamEX(&kClient, "tok", &info, &stream));
            CheckBroadcast(info);
            CheckStream(stream);
        }},
        {"CreateStreamNow", [](FuzzedDataProvider&) {
            YoutubeBroadcastInfo info = SampleBroadcast();
            YoutubeStreamInfo stream = SampleStream();
            const YoutubeVideoInfo video = SampleVideo();
            std::unique_ptr<char[]> channel(new char[1024]);
            std::memset(channel.get(), 'Z', 1024);
            const int r = CreateStreamNow(&kClient, "tok", &info, &stream, &video, channel.get());
            CheckResult("CreateStreamNow", r);
            CheckBroadcast(info);
            CheckStream(stream);
            if (r == ResultOk) Check(std::memchr(channel.get(), 0, 1024) != nullptr);
        }},
        {"SetYoutubeLiveStatus", [](FuzzedDataProvider& in) {
            CheckResult("SetYoutubeLiveStatus",
                        SetYoutubeLiveStatus(&kClient, "tok", "b1", in.ConsumeIntegralInRange(1, 3)));
        }},
        {"GetYoutubeBroadcastEventStatus", [](FuzzedDataProvider&) {
            int broadcast = -7, stream = -7;
            const int r = GetYoutubeBroadcastEventStatus(&kClient, "tok", "b1", "s1", &broadcast, &stream);
            CheckResult("GetYoutubeBroadcastEventStatus", r);
            if (r == ResultOk) Check(broadcast >= 0 && broadcast <= 10 && stream >= 0 && stream <= 5);
        }},
        {"DeleteYoutubeBroadcastEvent", [](FuzzedDataProvider&) {
            CheckResult("DeleteYoutubeBroadcastEvent", DeleteYoutubeBroadcastEvent(&kClient, "tok", "b1", "s1"));
        }},
        {"GetYoutubeBroadcastVideoInfo", [](FuzzedDataProvider&) {
            YoutubeVideoInfo video{};
            CheckResult("GetYoutubeBroadcastVideoInfo", GetYoutubeBroadcastVideoInfo(&kClient, "tok", "v1", &video));
            CheckVideo(video);
        }},
        {"SetYoutubeBroadcastVideoInfo", [](FuzzedDataProvider&) {
            const YoutubeVideoInfo video = SampleVideo();
            CheckResult("SetYoutubeBroadcastVideoInfo", SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v1", &video));
        }},
        {"GetYoutubeCategoryList", [](FuzzedDataProvider&) {
            // No capacity is passed: the array must hold every category the answer can name.
            static std::vector<YoutubeCategory> categories(8192);
            int count = kUnwritten;
            const int r = GetYoutubeCategoryList(&kClient, "tok", "US", "en", categories.data(), &count);
            CheckResult("GetYoutubeCategoryList", r);
            if (r == ResultOk) {
                Check(count > 0);
                for (int i = 0; i < count; ++i) {
                    CheckField(categories[static_cast<std::size_t>(i)].id);
                    CheckField(categories[static_cast<std::size_t>(i)].title);
                }
            }
        }},
        {"GetYoutubeCategoryListEx", [](FuzzedDataProvider& in) {
            const int capacity = in.ConsumeIntegralInRange(0, 8);
            std::unique_ptr<YoutubeCategory[]> categories(capacity ? new YoutubeCategory[capacity] : nullptr);
            int count = kUnwritten;
            const int r = GetYoutubeCategoryListEx(&kClient, "tok", "US", "en", categories.get(), capacity, &count);
            CheckResult("GetYoutubeCategoryListEx", r);
            if (r == ResultOk) Check(count > 0 && count <= capacity);
            if (r == ResultBufferTooSmall) Check(count > capacity);
            if (r == ResultOk || r == ResultBufferTooSmall) {
                for (int i = 0; i < std::min(count, capacity); ++i) {
                    CheckField(categories[i].id);
                    CheckField(categories[i].title);
                }
            }
        }},
        {"CreateYoutubeBroadcastEvent", [](FuzzedDataProvider& in) {
            YoutubeBroadcastInfo info = SampleBroadcast();
            YoutubeStreamInfo stream = SampleStream();
            const YoutubeVideoInfo video = SampleVideo();
            CheckResult("CreateYoutubeBroadcastEvent",
                        CreateYoutubeBroadcastEvent(&kClient, "tok", &info, &stream, &video, in.ConsumeBool()));
            CheckBroadcast(info);
            CheckStream(stream);
        }},
        {"CreateYoutubeBroadcastEventEx", [](FuzzedDataProvider&) {
            YoutubeBroadcastEvent event{};
            std::strcpy(event.title, "t");
            std::strcpy(event.privacyStatus, "private");
            std::strcpy(event.scheduledStartTime, "2030-01-01T10:00:00.000Z");
            std::strcpy(event.scheduledEndTime, "2030-01-01T12:00:00.000Z");
            YoutubeStreamInfo stream = SampleStream();
            const YoutubeVideoInfo video = SampleVideo();
            CheckResult("CreateYoutubeBroadcastEventEx",
                        CreateYoutubeBroadcastEventEx(&kClient, "tok", &event, &stream, &video));
            CheckField(event.id);
            CheckField(event.boundStreamId);
            CheckStream(stream);
        }},
    };
    return calls;
}

// The checked calls first (their places in the list are what the corpus picks), then a call
// for every other export of the table that talks to a service.
const std::vector<Call>& Calls() {
    static const std::vector<Call> calls = [] {
        std::vector<Call> all = CheckedCalls();
        for (const vendrel::test::ExportRow& row : vendrel::test::ExportTable()) {
            if (row.withoutHandle == vendrel::test::kMakesNoTransfer || row.shapes.empty()) continue;
            bool checked = false;
            for (const Call& call : CheckedCalls()) checked = checked || std::strcmp(call.name, row.name) == 0;
            if (checked) continue;
            all.push_back({row.name, [&row](FuzzedDataProvider& in) {
                               const vendrel::test::Shape& shape = row.shapes.front();
                               vendrel::test::Args args(vendrel::test::DefaultTexts(shape), -1, Capacity(in));
                               const int r = shape.call(args);
                               if (!shape.returnsPointer) CheckResult(row.name, r);
                           }});
        }
        return all;
    }();
    return calls;
}

bool Start() {
    for (const char* host : {"GoogleAccountsHost", "GoogleApisHost", "GoogleOAuthHost", "TwitchApiHost",
                             "TwitchWebHost", "TwitchIdHost", "TwitchIngestHost", "HitboxApiHost", "UStreamWebHost",
                             "UStreamApiHost", "UStreamGatewayHost", "NicoSecureHost", "NicoLiveHost"}) {
        Check(SetVendrelSetting(host, "h.test") == ResultOk);
    }
    Check(SetTwitchClientId("client") == ResultOk);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = Start();
    (void)started;
    FuzzedDataProvider in(data, size);
    gInput = &in;
    const auto& calls = Calls();
    calls[in.ConsumeIntegralInRange<std::size_t>(0, calls.size() - 1)].run(in);
    gInput = nullptr;
    return 0;
}
