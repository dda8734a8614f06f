// YouTube: the Google device flow (sign-in, refresh, token check, the account's name), and
// live broadcasting (the broadcast list, creating an event, its states, the transitions,
// deleting it) and the assignable video categories.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli.hpp"
#include "vendrel.h"

namespace vendrel::cli {

namespace {

// Tokens are a few hundred characters; the token calls write the size they need when one
// is longer. The name and e-mail are asked again with the sizes the library names.
constexpr std::size_t kTokenCapacity = 2048;
constexpr std::size_t kNameCapacity = 256;
// Room for the categories on the first call; a region has a few dozen. A region with more
// is read again into an array of the size the call asks for.
constexpr std::size_t kCategorySlots = 64;

const Option kClientId{"--client-id", "ID", "the application's Google OAuth client ID", true};
const Option kClientSecretFile{"--client-secret-file", "FILE|-",
                               "file holding the OAuth client secret; - reads standard input",
                               true};
const Option kTokenFile{"--token-file", "FILE|-",
                        "file holding the access token; - reads standard input", true};
const Option kTokenOut{"--token-out", "FILE",
                       "file to write the access token to (created with mode 600, replaced)",
                       true};
const Option kBroadcast{"--broadcast", "ID", "the broadcast's ID", true};
const Option kStream{"--stream", "ID", "the live stream's ID", true};

// The OAuth client record; the secret in it is wiped when it goes.
class Client {
public:
    Client() = default;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client() {
        volatile char* bytes = reinterpret_cast<volatile char*>(&record_);
        for (std::size_t i = 0; i < sizeof record_; ++i) bytes[i] = 0;
    }
    YoutubeOauth2Client* get() { return &record_; }

private:
    YoutubeOauth2Client record_{};
};

// The client of a command: its ID when the command takes one, its secret when it takes a
// secret file, and the device grant.
std::unique_ptr<Client> MakeClient(const Arguments& arguments) {
    auto client = std::make_unique<Client>();
    if (arguments.Has("--client-id")) {
        const std::string& id = arguments.Value("--client-id");
        if (id.empty()) throw UsageError("--client-id must not be empty");
        CopyField(client->get()->clientId, id, "--client-id");
    }
    if (arguments.Has("--client-secret-file")) {
        const Secret secret = ReadSecretFile(arguments.Value("--client-secret-file"),
                                             "--client-secret-file", "Client secret: ");
        CopyField(client->get()->clientSecret, secret.c_str(), "--client-secret-file");
    }
    client->get()->flowKind = 0;
    return client;
}

void PrintDeviceCode(const YoutubeDeviceCode& device) {
    Table table;
    table.Add("User code", "userCode", device.userCode);
    table.Add("Verification URL", "verificationUrl", device.verificationUrl);
    table.Add("Expires in", "expiresIn", Cell(std::to_string(device.expiresIn) + " s", device.expiresIn));
    table.Add("Poll interval", "interval", Cell(std::to_string(device.interval) + " s", device.interval));
    table.Emit();
}

// The stream formats the service knows; anything else is refused before a request is sent.
const char* const kStreamFormats[] = {"240p",  "360p",     "480p",      "720p",      "1080p",
                                      "1440p", "2160p",    "240p_hfr",  "360p_hfr",  "480p_hfr",
                                      "720p_hfr", "1080p_hfr", "1440p_hfr", "2160p_hfr", "variable"};

void CheckFormat(const std::string& format) {
    std::vector<std::string> known;
    for (const char* each : kStreamFormats) {
        if (format == each) return;
        known.emplace_back(each);
    }
    throw UnknownName("--format must be a format such as 720p, 1080p or 1080p_hfr, not '" +
                          format + "'",
                      format, known);
}

int RequestDeviceCode(const Arguments& arguments, YoutubeDeviceCode& device) {
    const std::string& clientId = arguments.Value("--client-id");
    if (clientId.empty()) throw UsageError("--client-id must not be empty");
    const bool upload = arguments.Has("--upload");
    const int result = upload ? SendYoutubeUploadOauth2Request(clientId.c_str(), &device)
                              : SendYoutubeOauth2Request(clientId.c_str(), &device);
    if (result != ResultOk) {
        return ReportFailure(upload ? "SendYoutubeUploadOauth2Request" : "SendYoutubeOauth2Request",
                             result);
    }
    return kExitOk;
}

int DeviceCode(const Arguments& arguments) {
    const std::string codeOut = arguments.ValueOr("--device-code-out", "");
    if (arguments.Has("--device-code-out")) RequireSecretFile(codeOut, "--device-code-out");
    YoutubeDeviceCode device{};
    const int status = RequestDeviceCode(arguments, device);
    if (status != kExitOk) return status;
    // The device code itself lets whoever holds it collect the tokens: it goes to a file of
    // the owner's, never to the screen.
    if (!codeOut.empty()) {
        WriteSecretFile(codeOut, "--device-code-out", device.deviceCode);
        Data()["deviceCodeFile"] = codeOut;
    }
    PrintDeviceCode(device);
    if (!codeOut.empty()) {
        Say("Device code written to " + codeOut + "; 'vendrel youtube poll --device-code-file " +
            codeOut + "' waits for the approval");
    }
    return kExitOk;
}

// Where a sign-in's tokens go: --token-out, and --refresh-token-out when given; both are
// checked before anything is asked.
struct TokenFiles {
    std::string access;
    std::string refresh;  // "" when the refresh token is not kept
};

TokenFiles CheckedTokenFiles(const Arguments& arguments) {
    TokenFiles files{arguments.Value("--token-out"), arguments.ValueOr("--refresh-token-out", "")};
    RequireSecretFile(files.access, "--token-out");
    if (arguments.Has("--refresh-token-out")) RequireSecretFile(files.refresh, "--refresh-token-out");
    return files;
}

// Polls for the tokens of `deviceCode` until the user approves, then writes them.
int WaitAndKeepTokens(const YoutubeOauth2Client* client, const char* deviceCode,
                      const DeviceSignIn& signIn, const TokenFiles& files) {
    TextBuffer<> access(kTokenCapacity);
    TextBuffer<> refresh(kTokenCapacity);
    int expiresIn = 0;
    const int approved = WaitForApproval(signIn, "GetYoutubeAccessToken", [&] {
        return CallGrowing(
            [&] {
                return GetYoutubeAccessToken(client, deviceCode, access.data(), access.size(),
                                             &expiresIn, refresh.data(), refresh.size());
            },
            access, refresh);
    });
    if (approved != kExitOk) return approved;
    const Secret accessToken(access.text());
    const Secret refreshToken(refresh.text());
    WriteSecretFile(files.access, "--token-out", accessToken.c_str());
    Data()["tokenFile"] = files.access;
    Data()["expiresIn"] = expiresIn;
    Data()["refreshTokenFile"] =
        files.refresh.empty() ? nlohmann::json() : nlohmann::json(files.refresh);
    Say("Approved; access token (valid " + std::to_string(expiresIn) + " s) written to " +
        files.access);
    if (!files.refresh.empty()) {
        WriteSecretFile(files.refresh, "--refresh-token-out", refreshToken.c_str());
        Say("Refresh token written to " + files.refresh);
    } else {
        Say("Refresh token not kept (no --refresh-token-out)");
    }
    return kExitOk;
}

// The waiting half of a sign-in that 'youtube device-code' started.
int Poll(const Arguments& arguments) {
    const TokenFiles files = CheckedTokenFiles(arguments);
    const auto client = MakeClient(arguments);
    const Secret deviceCode = ReadSecretFile(arguments.Value("--device-code-file"),
                                             "--device-code-file", "Device code: ");
    const int interval = static_cast<int>(
        ParseInteger(arguments.ValueOr("--interval", "5"), "--interval", 1, 3600));
    return WaitAndKeepTokens(client->get(), deviceCode.c_str(), {"", "", interval, 0}, files);
}

int Login(const Arguments& arguments) {
    const TokenFiles files = CheckedTokenFiles(arguments);
    const auto client = MakeClient(arguments);
    YoutubeDeviceCode device{};
    const int status = RequestDeviceCode(arguments, device);
    if (status != kExitOk) return status;
    return WaitAndKeepTokens(
        client->get(), device.deviceCode,
        {device.verificationUrl, device.userCode, device.interval, device.expiresIn}, files);
}

int Refresh(const Arguments& arguments) {
    const std::string& tokenOut = arguments.Value("--token-out");
    RequireSecretFile(tokenOut, "--token-out");
    const auto client = MakeClient(arguments);
    const Secret refreshToken = ReadSecretFile(arguments.Value("--refresh-token-file"),
                                               "--refresh-token-file", "Refresh token: ");
    TextBuffer<> access(kTokenCapacity);
    int expiresIn = 0;
    const int result = CallGrowing(
        [&] {
            return RefreshYoutubeAccessToken(client->get(), refreshToken.c_str(), access.data(),
                                             access.size(), &expiresIn);
        },
        access);
    if (result != ResultOk) return ReportFailure("RefreshYoutubeAccessToken", result);
    const Secret accessToken(access.text());
    WriteSecretFile(tokenOut, "--token-out", accessToken.c_str());
    Data()["tokenFile"] = tokenOut;
    Data()["expiresIn"] = expiresIn;
    Say("New access token (valid " + std::to_string(expiresIn) + " s) written to " + tokenOut);
    return kExitOk;
}

int Check(const Arguments& arguments) {
    const auto client = MakeClient(arguments);
    const Secret token = ReadToken(arguments);
    int valid = 0;
    const int result = CheckYoutubeAccessTokenValid(client->get(), token.c_str(), &valid);
    // A refused token is the verdict "false", not a failure of the check.
    const bool refused = result == ResultUnauthorized || result == ResultForbidden;
    if (result != ResultOk && !refused) return ReportFailure("CheckYoutubeAccessTokenValid", result);
    Data()["valid"] = valid != 0 && !refused;
    Say(std::string("token valid: ") + (valid != 0 && !refused ? "true" : "false"));
    return kExitOk;
}

// Signs the user out: Google revokes the token and with it the whole grant, then the token
// files go. A token Google no longer knows leaves nothing to revoke: the files go too. Any
// other failure keeps them, so that the sign-out can be tried again.
int Logout(const Arguments& arguments) {
    const std::string refreshFile = arguments.ValueOr("--refresh-token-file", "");
    if (refreshFile.empty() && !arguments.Has("--token-file")) {
        throw UsageError("logout needs --token-file FILE or --refresh-token-file FILE");
    }
    const Secret token = refreshFile.empty()
                             ? ReadToken(arguments)
                             : ReadSecretFile(refreshFile, "--refresh-token-file", "Refresh token: ");
    const int result = RevokeYoutubeToken(token.c_str());
    if (result != ResultOk && result != ResultUnauthorized) return ReportFailure("RevokeYoutubeToken", result);
    Data()["revoked"] = result == ResultOk;
    Say(result == ResultOk ? "Signed out: Google revoked the grant"
                           : "Google no longer knows the token: nothing left to revoke");
    ForgetTokenFiles({arguments.ValueOr("--token-file", ""), refreshFile});
    return kExitOk;
}

int User(const Arguments& arguments) {
    const Secret token = ReadToken(arguments);
    TextBuffer<> name(kNameCapacity);
    TextBuffer<> email(kNameCapacity);
    const int result = CallGrowing(
        [&] {
            return GetYoutubeUserInfo(token.c_str(), name.data(), name.size(), email.data(),
                                      email.size());
        },
        name, email);
    if (result != ResultOk) return ReportFailure("GetYoutubeUserInfo", result);
    Table table;
    table.Add("Name", "name", name.text());
    table.Add("E-mail", "email", email.text());
    table.Emit();
    return kExitOk;
}

Cell Flag(int value) { return Cell(value != 0); }

void AddStreamRows(Table& table, const YoutubeStreamInfo& stream);

// The life-cycle state of a listed broadcast: the record holds none, so it is read with the
// status call, which needs the bound stream (two quota units); an unbound broadcast has not
// gone past "ready".
Cell LifeCycleOf(const YoutubeOauth2Client* client, const Secret& token, const YoutubeBroadcastInfo& info);

int Broadcasts(const Arguments& arguments) {
    const auto client = MakeClient(arguments);
    const Secret token = ReadToken(arguments);
    int count = 0;
    YoutubeBroadcastList* list = GetYoutubeBroadcastList(client->get(), token.c_str(), &count);
    if (!list) {
        // The list form returns no code: the report holds the one of the failed call.
        VendrelCallReport report{};
        GetVendrelLastCallReport(&report);
        return ReportFailure("GetYoutubeBroadcastList",
                             report.result != ResultOk ? report.result : ResultFailed);
    }
    KeepDecidingReport();  // the states read below only add to what the list said
    Data()["broadcasts"] = nlohmann::json::array();
    if (count == 0) {
        FreeYoutubeBroadcastList(list);
        Say("no broadcasts that are not complete");
        return kExitOk;
    }
    Table table("broadcasts", {{"ID", "id"},
                               {"STATE", "lifeCycleStatus"},
                               {"STREAM", "boundStreamId"},
                               {"PRIVACY", "privacyStatus"},
                               {"EMBED", "enableEmbed"},
                               {"DVR", "enableDvr"},
                               {"TITLE", "title"}});
    auto info = std::make_unique<YoutubeBroadcastInfo>();
    for (int i = 0; i < count; ++i) {
        const int got = GetYoutubeBroadcastInfo(list, static_cast<unsigned int>(i), info.get());
        if (got != ResultOk) {
            const int status = ReportFailure("GetYoutubeBroadcastInfo", got);
            FreeYoutubeBroadcastList(list);
            return status;
        }
        table.Add({info->id, LifeCycleOf(client->get(), token, *info),
                   info->boundStreamId[0] ? Cell(info->boundStreamId) : Cell("(none)", nullptr),
                   info->privacyStatus, Flag(info->enableEmbed), Flag(info->enableDvr),
                   info->title});
    }
    FreeYoutubeBroadcastList(list);
    table.Emit();
    return kExitOk;
}

const char* const kPrivacies[] = {"public", "unlisted", "private"};

// The records a new event is made from: the host's title, description, privacy, stream
// format and category, embedding, DVR and recording on.
struct EventRecords {
    std::unique_ptr<YoutubeBroadcastInfo> info = std::make_unique<YoutubeBroadcastInfo>();
    std::unique_ptr<YoutubeStreamInfo> stream = std::make_unique<YoutubeStreamInfo>();
    YoutubeVideoInfo video{};
};

EventRecords EventFromArguments(const Arguments& arguments, const std::string& privacy,
                                const std::string& format) {
    EventRecords event;
    const std::string& title = arguments.Value("--title");
    CopyField(event.info->title, title, "--title");
    CopyField(event.info->description, arguments.ValueOr("--description", ""), "--description");
    CopyField(event.info->privacyStatus, privacy, "--privacy");
    event.info->enableEmbed = 1;
    event.info->enableDvr = 1;
    event.info->recordFromStart = 1;
    CopyField(event.stream->format, format, "--format");
    CopyField(event.video.title, title, "--title");
    CopyField(event.video.categoryId, arguments.ValueOr("--category", "20"), "--category");
    return event;
}

int Create(const Arguments& arguments) {
    const std::string privacy = arguments.ValueOr("--privacy", "private");
    bool known = false;
    for (const char* word : kPrivacies) known = known || privacy == word;
    if (!known) {
        throw UnknownName("--privacy must be public, unlisted or private, not '" + privacy + "'",
                          privacy, std::vector<std::string>(std::begin(kPrivacies), std::end(kPrivacies)));
    }
    const std::string format = arguments.ValueOr("--format", "720p");
    CheckFormat(format);
    EventRecords event = EventFromArguments(arguments, privacy, format);
    const auto& info = event.info;
    const auto& stream = event.stream;
    YoutubeVideoInfo& video = event.video;
    const auto client = MakeClient(arguments);
    const Secret token = ReadToken(arguments);
    const int result =
        CreateYoutubeBroadcastEvent(client->get(), token.c_str(), info.get(), stream.get(), &video, 1);
    if (result != ResultOk) {
        const int status = ReportFailure("CreateYoutubeBroadcastEvent", result);
        // What the records say was made, beside the report's own account of it.
        if (info->id[0]) {
            Data()["broadcast"] = info->id;
            Data()["stream"] = info->boundStreamId[0] ? nlohmann::json(info->boundStreamId)
                                                      : nlohmann::json();
            if (!JsonMode()) {
                std::fprintf(stderr, "(broadcast %s%s%s was created before the failure; "
                                     "'vendrel youtube delete' removes it)\n",
                             Printable(info->id).c_str(), info->boundStreamId[0] ? " and stream " : "",
                             Printable(info->boundStreamId).c_str());
            }
        }
        return status;
    }
    Table table;
    table.Add("Broadcast", "broadcast", info->id);
    table.Add("Stream", "stream", info->boundStreamId);
    AddStreamRows(table, *stream);
    table.Emit();
    return kExitOk;
}

// Readies a broadcast and its stream for streaming at once: the account's default ones as
// the recipe has it, the library's own reusable stream and upcoming broadcast today.
int StreamNow(const Arguments& arguments) {
    const std::string privacy = arguments.ValueOr("--privacy", "private");
    const std::string format = arguments.ValueOr("--format", "720p");
    EventRecords event = EventFromArguments(arguments, privacy, format);
    const auto& info = event.info;
    const auto& stream = event.stream;
    YoutubeVideoInfo& video = event.video;
    const auto client = MakeClient(arguments);
    const Secret token = ReadToken(arguments);
    std::vector<char> channel(1024, '\0');
    const int result = CreateStreamNow(client->get(), token.c_str(), info.get(), stream.get(),
                                       &video, channel.data());
    if (result != ResultOk) return ReportFailure("CreateStreamNow", result);
    channel.back() = '\0';
    Table table;
    table.Add("Broadcast", "broadcast", info->id);
    table.Add("Stream", "stream", info->boundStreamId);
    table.Add("Channel", "channel", std::string(channel.data()));
    AddStreamRows(table, *stream);
    table.Emit();
    return kExitOk;
}

// The library's numbers for the states, in the service's words.
const char* const kBroadcastStates[] = {"unknown",      "abandoned", "complete", "created",
                                        "live",         "liveStarting", "ready", "reclaimed",
                                        "revoked",      "testStarting", "testing"};
const char* const kStreamStates[] = {"unknown", "active", "created", "error", "inactive", "ready"};

template <std::size_t N>
Cell StateName(int state, const char* const (&names)[N]) {
    const char* name = state >= 0 && static_cast<std::size_t>(state) < N ? names[state] : "unknown";
    return Cell(std::string(name) + " (" + std::to_string(state) + ")",
                {{"name", name}, {"number", state}});
}

Cell LifeCycleOf(const YoutubeOauth2Client* client, const Secret& token, const YoutubeBroadcastInfo& info) {
    if (!info.boundStreamId[0]) return Cell("(no stream)", nullptr);
    int broadcastState = 0, streamState = 0;
    if (GetYoutubeBroadcastEventStatus(client, token.c_str(), info.id, info.boundStreamId, &broadcastState,
                                       &streamState) != ResultOk) {
        return Cell("(unknown)", nullptr);
    }
    const int state = broadcastState;
    const char* name = state >= 0 && static_cast<std::size_t>(state) < std::size(kBroadcastStates)
                           ? kBroadcastStates[state]
                           : "unknown";
    return Cell(name);
}

int Status(const Arguments& arguments) {
    const auto client = MakeClient(arguments);
    const Secret token = ReadToken(arguments);
    int broadcastState = 0;
    int streamState = 0;
    const int result = GetYoutubeBroadcastEventStatus(
        client->get(), token.c_str(), arguments.Value("--broadcast").c_str(),
        arguments.Value("--stream").c_str(), &broadcastState, &streamState);
    if (result != ResultOk) return ReportFailure("GetYoutubeBroadcastEventStatus", result);
    Table table;
    table.Add("Broadcast", "broadcastState", StateName(broadcastState, kBroadcastStates));
    table.Add("Stream", "streamState", StateName(streamState, kStreamStates));
    table.Emit();
    return kExitOk;
}

// What YouTube sees of the encoder's stream: whether data arrives, how healthy it is, and
// what YouTube finds wrong with its settings.
int Health(const Arguments& arguments) {
    const auto client = MakeClient(arguments);
    const Secret token = ReadToken(arguments);
    YoutubeStreamHealth health{};
    const int result = GetYoutubeStreamHealth(client->get(), token.c_str(), arguments.Value("--stream").c_str(), &health);
    if (result != ResultOk) return ReportFailure("GetYoutubeStreamHealth", result);
    nlohmann::json issues = nlohmann::json::array();
    for (std::string rest = health.issues; !rest.empty();) {
        const std::size_t semicolon = rest.find(';');
        if (semicolon != 0) issues.push_back(rest.substr(0, semicolon));
        rest = semicolon == std::string::npos ? "" : rest.substr(semicolon + 1);
    }
    Table table;
    table.Add("Stream", "streamStatus", health.streamStatus);
    table.Add("Health", "healthStatus", health.healthStatus);
    table.Add("Issues", "issues", Cell(health.issues[0] ? std::string(health.issues) : "(none)", issues));
    table.Emit();
    return kExitOk;
}

int Go(const Arguments& arguments) {
    const std::string& to = arguments.Value("--to");
    const int liveStatus = to == "testing" ? 1 : to == "live" ? 2 : to == "complete" ? 3 : 0;
    if (liveStatus == 0) throw UsageError("--to must be testing, live or complete, not '" + to + "'");
    const auto client = MakeClient(arguments);
    const Secret token = ReadToken(arguments);
    const std::string& broadcast = arguments.Value("--broadcast");
    const int result = SetYoutubeLiveStatus(client->get(), token.c_str(), broadcast.c_str(), liveStatus);
    if (result != ResultOk) return ReportFailure("SetYoutubeLiveStatus", result);
    Data()["broadcast"] = broadcast;
    Data()["state"] = to;
    Say("Broadcast " + broadcast + " moved to " + to);
    return kExitOk;
}

int Delete(const Arguments& arguments) {
    const auto client = MakeClient(arguments);
    const Secret token = ReadToken(arguments);
    const std::string& broadcast = arguments.Value("--broadcast");
    const std::string& stream = arguments.Value("--stream");
    const int result = DeleteYoutubeBroadcastEvent(client->get(), token.c_str(), broadcast.c_str(),
                                                   stream.c_str());
    if (result != ResultOk) return ReportFailure("DeleteYoutubeBroadcastEvent", result);
    // What became of the stream, from the step the call ended on: today's calls delete it
    // only when nothing else uses it; the original recipe deletes it without saying how
    // that went.
    VendrelCallReport report{};
    GetVendrelLastCallReport(&report);
    const std::string step = report.step;
    char mode[32] = "";
    unsigned size = sizeof mode;
    const bool original = GetVendrelSetting("ServiceApi", mode, &size) == ResultOk && std::string(mode) == "original";
    const char* streamFate = original ? "asked" : step == "stream delete" ? "deleted" : "kept";
    Data()["broadcast"] = broadcast;
    Data()["stream"] = stream;
    Data()["streamDeleted"] = original ? nlohmann::json() : nlohmann::json(std::string(streamFate) == "deleted");
    if (original) {
        Say("Broadcast " + broadcast + " deleted; stream " + stream +
            " deleted as well, unless YouTube refused it (the original recipe does not say)");
    } else if (std::string(streamFate) == "deleted") {
        Say("Broadcast " + broadcast + " and stream " + stream + " deleted");
    } else {
        Say("Broadcast " + broadcast + " deleted; stream " + stream +
            " kept (the library's reusable stream, bound to another broadcast, or already gone)");
    }
    return kExitOk;
}

int Categories(const Arguments& arguments) {
    const std::string& region = arguments.Value("--region");
    const std::string language = arguments.ValueOr("--language", "en");
    const auto client = MakeClient(arguments);
    const Secret token = ReadToken(arguments);
    std::vector<YoutubeCategory> categories(kCategorySlots);
    int count = 0;
    const auto call = [&] {
        return GetYoutubeCategoryListEx(client->get(), token.c_str(), region.c_str(),
                                        language.c_str(), categories.data(),
                                        static_cast<int>(categories.size()), &count);
    };
    int result = call();
    if (result == ResultBufferTooSmall && count > static_cast<int>(categories.size())) {
        categories.resize(static_cast<std::size_t>(count));
        result = call();
    }
    if (result != ResultOk) return ReportFailure("GetYoutubeCategoryListEx", result);
    Data()["region"] = region;
    Data()["categories"] = nlohmann::json::array();
    if (count <= 0) {
        Say("no assignable categories for region " + region);
        return kExitOk;
    }
    Table table("categories", {{"ID", "id"}, {"TITLE", "title"}});
    for (int i = 0; i < count && static_cast<std::size_t>(i) < categories.size(); ++i) {
        table.Add({categories[i].id, categories[i].title});
    }
    table.Emit();
    return kExitOk;
}

void AddStreamRows(Table& table, const YoutubeStreamInfo& stream) {
    if (stream.format[0]) table.Add("Format", "format", stream.format);
    table.Add("Ingest address", "ingestionAddress", stream.ingestionAddress);
    table.Add("Stream name", "streamName", stream.streamName);
    table.Add("Backup address", "backupIngestionAddress",
              stream.backupIngestionAddress[0] ? Cell(stream.backupIngestionAddress) : Cell("(none)", ""));
}

int Stream(const Arguments& arguments) {
    const auto client = MakeClient(arguments);
    const Secret token = ReadToken(arguments);
    auto stream = std::make_unique<YoutubeStreamInfo>();
    const int result = GetYoutubeStreamInfo(client->get(), token.c_str(),
                                            arguments.Value("--stream").c_str(), stream.get());
    if (result != ResultOk) return ReportFailure("GetYoutubeStreamInfo", result);
    Table table;
    AddStreamRows(table, *stream);
    table.Emit();
    return kExitOk;
}

int SetFormat(const Arguments& arguments) {
    const std::string& streamId = arguments.Value("--stream");
    const std::string& format = arguments.Value("--format");
    CheckFormat(format);
    const auto client = MakeClient(arguments);
    const Secret token = ReadToken(arguments);
    const int result =
        SetYoutubeStreamInfo(client->get(), token.c_str(), streamId.c_str(), format.c_str());
    if (result != ResultOk) return ReportFailure("SetYoutubeStreamInfo", result);
    Data()["stream"] = streamId;
    Data()["format"] = format;
    Say("Stream " + streamId + " set to " + format);
    return kExitOk;
}

int DefaultStream(const Arguments& arguments) {
    const auto client = MakeClient(arguments);
    const Secret token = ReadToken(arguments);
    auto info = std::make_unique<YoutubeBroadcastInfo>();
    auto stream = std::make_unique<YoutubeStreamInfo>();
    const int result = GetDefaultStreamEX(client->get(), token.c_str(), info.get(), stream.get());
    if (result != ResultOk) return ReportFailure("GetDefaultStreamEX", result);
    Table table;
    if (info->id[0]) table.Add("Broadcast", "broadcast", info->id);
    table.Add("Stream", "stream", info->boundStreamId);
    AddStreamRows(table, *stream);
    table.Emit();
    return kExitOk;
}

// The tags of a video one per line in the record; on the command line, comma-separated.
std::string TagsFromList(const std::string& list) {
    std::string tags = list;
    for (char& c : tags) {
        if (c == ',') c = '\n';
    }
    return tags;
}

int Video(const Arguments& arguments) {
    const auto client = MakeClient(arguments);
    const Secret token = ReadToken(arguments);
    YoutubeVideoInfo video{};
    const int result = GetYoutubeBroadcastVideoInfo(client->get(), token.c_str(),
                                                    arguments.Value("--video").c_str(), &video);
    if (result == ResultValueMissing) {
        VendrelCallReport report{};
        GetVendrelLastCallReport(&report);
        if (report.httpStatus < 400) {
            return ReportFailureText("GetYoutubeBroadcastVideoInfo", result,
                                     "no video with ID '" + arguments.Value("--video") + "'");
        }
    }
    if (result != ResultOk) return ReportFailure("GetYoutubeBroadcastVideoInfo", result);
    std::string tags = video.tags;
    for (char& c : tags) {
        if (c == '\n') c = ',';
    }
    nlohmann::json tagList = nlohmann::json::array();
    for (std::size_t start = 0; start < tags.size();) {
        const std::size_t comma = std::min(tags.find(',', start), tags.size());
        tagList.push_back(tags.substr(start, comma - start));
        start = comma + 1;
    }
    Table table;
    table.Add("Title", "title", video.title);
    table.Add("Tags", "tags", Cell(tags.empty() ? "(none)" : tags, tagList));
    table.Add("Category", "categoryId", video.categoryId);
    table.Emit();
    return kExitOk;
}

int SetVideo(const Arguments& arguments) {
    const std::string& videoId = arguments.Value("--video");
    YoutubeVideoInfo video{};
    CopyField(video.title, arguments.Value("--title"), "--title");
    CopyField(video.tags, TagsFromList(arguments.ValueOr("--tags", "")), "--tags");
    CopyField(video.categoryId, arguments.ValueOr("--category", "20"), "--category");
    const auto client = MakeClient(arguments);
    const Secret token = ReadToken(arguments);
    const int result =
        SetYoutubeBroadcastVideoInfo(client->get(), token.c_str(), videoId.c_str(), &video);
    if (result != ResultOk) return ReportFailure("SetYoutubeBroadcastVideoInfo", result);
    Data()["video"] = videoId;
    Say("Video " + videoId + " updated");
    return kExitOk;
}

// The live-broadcast calls send no client ID: the option is still taken from the scripts
// that gave it, and shown nowhere.
const Option kOptionalClientId{"--client-id", "ID", "not used: this call sends no client ID",
                               false, {}, true};

const std::vector<std::string> kFormatWords(std::begin(kStreamFormats), std::end(kStreamFormats));
const std::vector<std::string> kPrivacyWords = {"public", "unlisted", "private"};

}  // namespace

const Family& YoutubeFamily() {
    static const Family family{
        "youtube",
        "YouTube: Google sign-in, the account, live broadcasts and video categories",
        {
            {"device-code", "", 0, 0,
             {kClientId, {"--upload", "", "ask for the upload scopes only", false},
              {"--device-code-out", "FILE",
               "file to write the device code to (created with mode 600), for 'youtube poll'",
               false}},
             "start a Google sign-in and show the user code",
             "Starts Google's device flow (SendYoutubeOauth2Request, or\n"
             "SendYoutubeUploadOauth2Request with --upload) and shows the user code, the\n"
             "address to enter it at, its lifetime and the polling interval. The device code\n"
             "collects the tokens, so it is never shown: --device-code-out writes it to a\n"
             "file for 'vendrel youtube poll'. 'youtube login' runs the whole flow in one.\n",
             "userCode, verificationUrl, expiresIn, interval (seconds), deviceCodeFile",
             DeviceCode},
            {"poll", "", 0, 0,
             {kClientId, kClientSecretFile,
              {"--device-code-file", "FILE|-", "file holding the device code of 'device-code'",
               true},
              kTokenOut,
              {"--refresh-token-out", "FILE",
               "file to write the refresh token to (created with mode 600, replaced)", false},
              {"--interval", "SECONDS", "seconds between checks, default 5", false}},
             "wait for a sign-in that device-code started",
             "Checks (GetYoutubeAccessToken) every interval until the user approves the\n"
             "sign-in whose device code 'vendrel youtube device-code --device-code-out FILE'\n"
             "wrote, then writes the tokens as 'youtube login' does.\n",
             "tokenFile, refreshTokenFile (null when not kept), expiresIn", Poll},
            {"login", "", 0, 0,
             {kClientId, kClientSecretFile, kTokenOut,
              {"--refresh-token-out", "FILE",
               "file to write the refresh token to (created with mode 600, replaced)", false},
              {"--upload", "", "ask for the upload scopes only", false}},
             "sign in with Google's device flow and save the tokens",
             "Requests a user code, shows it with the address to enter it at, and polls\n"
             "(GetYoutubeAccessToken) every interval until the user approves: a line per\n"
             "poll while approval is pending, and five seconds more between polls whenever\n"
             "the service asks to slow down. The tokens are written to --token-out and\n"
             "--refresh-token-out, files only their owner may read; they are never printed.\n"
             "With --json the user code and the polls go to standard error.\n",
             "tokenFile, refreshTokenFile (null when not kept), expiresIn", Login},
            {"refresh", "", 0, 0,
             {kClientId, kClientSecretFile,
              {"--refresh-token-file", "FILE|-",
               "file holding the refresh token; - reads standard input", true},
              kTokenOut},
             "get a new access token from a refresh token",
             "Asks Google for a new access token (RefreshYoutubeAccessToken) and writes it to\n"
             "--token-out, a file only its owner may read.\n",
             "tokenFile, expiresIn", Refresh},
            {"check", "", 0, 0, {kOptionalClientId, kTokenFile},
             "tell whether an access token is accepted",
             "Asks whether the token is good for YouTube (CheckYoutubeAccessTokenValid: Google's\n"
             "token information today, no quota; the YouTube API with the original recipe)\n"
             "and prints true or false; either verdict exits with 0 (a token the service\n"
             "refuses is the verdict false).\n",
             "valid (true or false)", Check},
            {"logout", "", 0, 0,
             {{"--token-file", "FILE|-", "file holding the access token; - reads standard input", false},
              {"--refresh-token-file", "FILE|-", "file holding the refresh token (revoked in its place)", false}},
             "sign out: revoke the token and remove its files",
             "Asks Google to revoke the grant (RevokeYoutubeToken) with the refresh token when\n"
             "--refresh-token-file is given, else with the access token; either ends both. Once\n"
             "Google has revoked it, or no longer knows the token, the files given are removed.\n"
             "Any other failure keeps them, so that the sign-out can be tried again.\n",
             "revoked (false when Google no longer knew the token), removed (the files)", Logout},
            {"health", "", 0, 0,
             {kOptionalClientId, kTokenFile, {"--stream", "ID", "the stream's ID", true}},
             "show a stream's status, health and configuration issues",
             "Reads what YouTube sees of the encoder's stream (GetYoutubeStreamHealth, one\n"
             "quota unit): its status (active while data arrives), its health (good, ok,\n"
             "bad, noData) and the reasons of its configuration issues.\n",
             "streamStatus, healthStatus, issues (a list)", Health},
            {"user", "", 0, 0, {kTokenFile},
             "show the account's name and e-mail address",
             "Reads the account behind the token with GetYoutubeUserInfo.\n",
             "name, email", User},
            {"broadcasts", "", 0, 0, {kOptionalClientId, kTokenFile},
             "list the broadcasts that are not complete",
             "Reads the account's broadcasts (GetYoutubeBroadcastList, GetYoutubeBroadcastInfo)\n"
             "and prints their IDs, life-cycle states, bound streams, privacy, embed and DVR\n"
             "settings and titles. The state of a broadcast bound to a stream is read with\n"
             "GetYoutubeBroadcastEventStatus (two quota units each); one without a stream has\n"
             "not gone past ready.\n",
             "broadcasts: [{id, lifeCycleStatus (null without a stream), boundStreamId (null\n"
             "when none), privacyStatus, enableEmbed, enableDvr, title}]",
             Broadcasts},
            {"create", "", 0, 0,
             {kOptionalClientId, kTokenFile,
              {"--title", "TEXT", "the broadcast's title", true},
              {"--description", "TEXT", "the broadcast's description", false},
              {"--privacy", "WORD", "public, unlisted or private; default private", false,
               kPrivacyWords},
              {"--format", "FORMAT",
               "the stream's video format (240p to 2160p, with _hfr, or variable); default 720p",
               false, kFormatWords},
              {"--category", "ID", "the video category; default 20", false}},
             "create a broadcast with its stream",
             "Creates a broadcast scheduled from now for a year, a stream in the given format,\n"
             "binds them and writes the video's title and category\n"
             "(CreateYoutubeBroadcastEvent), then prints the IDs, the ingest address and the\n"
             "stream name. --privacy and --format are checked before anything is sent. When a\n"
             "later step fails, the failure names the step and what was left behind (the new\n"
             "broadcast), for 'vendrel youtube delete'.\n",
             "broadcast, stream, format, ingestionAddress, streamName, backupIngestionAddress\n"
             "(when there is one); after a failure that left them, broadcast and stream",
             Create},
            {"stream-now", "", 0, 0,
             {kOptionalClientId, kTokenFile,
              {"--title", "TEXT", "the broadcast's title", true},
              {"--description", "TEXT", "the broadcast's description", false},
              {"--privacy", "WORD", "public, unlisted or private; default private", false,
               kPrivacyWords},
              {"--format", "FORMAT", "the stream's video format; default 720p", false,
               kFormatWords},
              {"--category", "ID", "the video category; default 20", false}},
             "ready a broadcast and its stream to go live at once",
             "Readies a broadcast for streaming now (CreateStreamNow) and prints its ID, the\n"
             "stream's ID, the channel, the ingest address and the stream name. With\n"
             "ServiceApi=current (the default) the library keeps one reusable stream per\n"
             "format and one upcoming broadcast bound to it, found again on the next call or\n"
             "made (with auto-start and auto-stop) when there is none; with\n"
             "ServiceApi=original it readies the account's default broadcast and stream,\n"
             "which YouTube stopped making in 2020.\n",
             "broadcast, stream, channel, format, ingestionAddress, streamName,\n"
             "backupIngestionAddress (when there is one)",
             StreamNow},
            {"status", "", 0, 0, {kOptionalClientId, kTokenFile, kBroadcast, kStream},
             "show the states of a broadcast and its stream",
             "Reads both states with GetYoutubeBroadcastEventStatus and prints them in the\n"
             "service's words with the library's numbers.\n",
             "broadcastState, streamState: each {name, number}", Status},
            {"go", "", 0, 0,
             {kOptionalClientId, kTokenFile, kBroadcast,
              {"--stream", "ID", "not used: the move names the broadcast only", false, {}, true},
              {"--to", "STATE", "testing, live or complete", true,
               {"testing", "live", "complete"}}},
             "move a broadcast to testing, live or complete",
             "Moves the broadcast with SetYoutubeLiveStatus. A move to the state the broadcast\n"
             "is already in counts as done.\n"
             "\n"
             "YouTube moves a broadcast to testing or live only while its bound stream receives\n"
             "video (the stream's status is active): start the encoder first. A broadcast that\n"
             "stream-now made (ServiceApi=current) has auto-start and auto-stop: it goes live by\n"
             "itself once the encoder pushes and ends when it stops, so no move is needed. For a\n"
             "broadcast without auto-start, move it to testing, then to live (ready straight to\n"
             "live is refused as invalidTransition while its monitor stream is on, the default),\n"
             "and to complete to end it.\n",
             "broadcast, state", Go},
            {"delete", "", 0, 0, {kOptionalClientId, kTokenFile, kBroadcast, kStream},
             "delete a broadcast and its stream",
             "Deletes both with DeleteYoutubeBroadcastEvent.\n",
             "broadcast, stream", Delete},
            {"stream", "", 0, 0, {kOptionalClientId, kTokenFile, kStream},
             "show a live stream's format and ingest addresses",
             "Reads the stream's settings with GetYoutubeStreamInfo.\n",
             "format, ingestionAddress, streamName, backupIngestionAddress (when there is one)",
             Stream},
            {"set-format", "", 0, 0,
             {kOptionalClientId, kTokenFile, kStream,
              {"--format", "FORMAT", "the video format, e.g. 720p or 1080p_hfr", true,
               kFormatWords}},
             "set a live stream's video format",
             "Writes the stream's format with SetYoutubeStreamInfo; the format is checked\n"
             "before anything is sent.\n",
             "stream, format", SetFormat},
            {"default-stream", "", 0, 0, {kOptionalClientId, kTokenFile},
             "show the default broadcast's stream and ingest address",
             "Finds the default stream with GetDefaultStreamEX and prints its ID, format,\n"
             "ingest address and stream name.\n",
             "broadcast (when there is one), stream, format, ingestionAddress, streamName,\n"
             "backupIngestionAddress (when there is one)",
             DefaultStream},
            {"video", "", 0, 0,
             {kOptionalClientId, kTokenFile, {"--video", "ID", "the video's (broadcast's) ID", true}},
             "show a video's title, tags and category",
             "Reads the video's metadata with GetYoutubeBroadcastVideoInfo.\n",
             "title, tags (a list), categoryId", Video},
            {"set-video", "", 0, 0,
             {kOptionalClientId, kTokenFile,
              {"--video", "ID", "the video's (broadcast's) ID", true},
              {"--title", "TEXT", "the new title", true},
              {"--tags", "LIST", "comma-separated tags", false},
              {"--category", "ID", "the video category; default 20", false}},
             "set a video's title, tags and category",
             "Writes the video's metadata with SetYoutubeBroadcastVideoInfo; its description\n"
             "is kept.\n",
             "video", SetVideo},
            {"categories", "", 0, 0,
             {kOptionalClientId, kTokenFile,
              {"--region", "CODE", "the region, e.g. JP", true},
              {"--language", "CODE", "the language of the titles; default en", false}},
             "list the video categories a region allows",
             "Reads the region's assignable video categories with GetYoutubeCategoryListEx.\n",
             "region, categories: [{id, title}]", Categories},
        },
    };
    return family;
}

}  // namespace vendrel::cli
