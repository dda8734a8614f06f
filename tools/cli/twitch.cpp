// Twitch: ingest servers, stream keys, channel title and game, and the latency probe.
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli.hpp"
#include "vendrel.h"

namespace vendrel::cli {

namespace {

// Room for any value the channel answers hold; these calls write no needed size, so the
// first buffer is the only one.
constexpr std::size_t kValueCapacity = 4096;
// The legacy key page is asked again with the size it needs when its key is longer.
constexpr std::size_t kLegacyKeyCapacity = 256;

const Option kClientId{"--client-id", "ID", "the application's Twitch client ID", true};
const Option kTokenFile{"--token-file", "FILE|-",
                        "file holding the OAuth access token; - reads standard input", true};

void ApplyClientId(const Arguments& arguments) {
    const std::string& clientId = arguments.Value("--client-id");
    if (clientId.empty()) throw UsageError("--client-id must not be empty");
    const int result = SetTwitchClientId(clientId.c_str());
    if (result != ResultOk) {
        throw UsageError("--client-id: the library refused it (over 255 characters?): "
                         "SetTwitchClientId returned " + DescribeResult(result));
    }
}

// Whether the calls speak to today's services (ServiceApi=current), as the settings say.
bool SpeaksTodaysApi() {
    char mode[32] = "";
    unsigned size = sizeof mode;
    return GetVendrelSetting("ServiceApi", mode, &size) != ResultOk || std::string(mode) != "original";
}

int Ingests(const Arguments& arguments) {
    // Today's ingest list is public; the original API asked for a client ID.
    if (arguments.Has("--client-id") || !SpeaksTodaysApi()) {
        if (!arguments.Has("--client-id")) {
            throw UsageError("missing option --client-id ID (ServiceApi=original asks for one)");
        }
        ApplyClientId(arguments);
    }
    return PrintIngestList("Twitch", GetTwitchIngestServerCount, "GetTwitchIngestServerCount",
                           GetTwitchIngestServer, "GetTwitchIngestServer");
}

int StreamKey(const Arguments& arguments) {
    ApplyClientId(arguments);
    const Secret token = ReadToken(arguments);
    TextBuffer<> key(kValueCapacity);
    const int result = GetTwitchStreamKeybyImplicitGrant(token.c_str(), key.data(), key.size());
    if (result != ResultOk) return ReportFailure("GetTwitchStreamKeybyImplicitGrant", result);
    Data()["streamKey"] = key.text();
    Say(key.text());
    return kExitOk;
}

Cell OrNotSet(const std::string& value) {
    return value.empty() ? Cell("(not set)", "") : Cell(value);
}

int Channel(const Arguments& arguments) {
    ApplyClientId(arguments);
    const Secret token = ReadToken(arguments);
    TextBuffer<> displayName(kValueCapacity);
    TextBuffer<> status(kValueCapacity);
    TextBuffer<> game(kValueCapacity);
    const int result =
        GetTwitchChannelInfo(token.c_str(), displayName.data(), displayName.size(),
                             status.data(), status.size(), game.data(), game.size());
    if (result != ResultOk) return ReportFailure("GetTwitchChannelInfo", result);
    Table table;
    table.Add("Display name", "displayName", OrNotSet(displayName.text()));
    table.Add("Status", "status", OrNotSet(status.text()));
    table.Add("Game", "game", OrNotSet(game.text()));
    table.Emit();
    return kExitOk;
}

int SetChannel(const Arguments& arguments) {
    ApplyClientId(arguments);
    const Secret token = ReadToken(arguments);
    const std::string& channel = arguments.Value("--channel");
    const std::string& status = arguments.Value("--status");
    const std::string& game = arguments.Value("--game");
    const int result =
        SetTwitchChannelInfo(token.c_str(), channel.c_str(), status.c_str(), game.c_str());
    if (result != ResultOk) return ReportFailure("SetTwitchChannelInfo", result);
    Data()["channel"] = channel;
    Say("Channel " + channel + " updated");
    Table table;
    if (status.empty()) {
        // An empty status leaves the title as it was: what the channel holds now is read
        // back rather than shown as the empty text given.
        TextBuffer<> name(kValueCapacity), now(kValueCapacity), nowGame(kValueCapacity);
        const int read = GetTwitchChannelInfo(token.c_str(), name.data(), name.size(), now.data(),
                                              now.size(), nowGame.data(), nowGame.size());
        if (read != ResultOk) return ReportFailure("GetTwitchChannelInfo", read);
        table.Add("Status", "status", OrNotSet(now.text()));
        table.Add("Game", "game", OrNotSet(nowGame.text()));
    } else {
        table.Add("Status", "status", status);
        table.Add("Game", "game", OrNotSet(game));
    }
    table.Emit();
    return kExitOk;
}

const Option kTokenOut{"--token-out", "FILE",
                       "file to write the access token to (created with mode 600, replaced)",
                       true};

// The two files a Twitch sign-in or refresh writes, checked before anything is asked.
// Twitch's refresh tokens rotate, so the refresh token is always kept.
struct TokenFiles {
    std::string access;
    std::string refresh;
};

TokenFiles CheckedTokenFiles(const Arguments& arguments) {
    TokenFiles files{arguments.Value("--token-out"), arguments.Value("--refresh-token-out")};
    RequireSecretFile(files.access, "--token-out");
    RequireSecretFile(files.refresh, "--refresh-token-out");
    if (files.access == files.refresh) {
        throw UsageError("--token-out and --refresh-token-out must be two files");
    }
    return files;
}

// Writes both tokens, the refresh token first: it is the one that cannot be had again
// without a sign-in.
void KeepTokens(const TokenFiles& files, const Secret& access, const Secret& refresh,
                int expiresIn) {
    WriteSecretFile(files.refresh, "--refresh-token-out", refresh.c_str());
    WriteSecretFile(files.access, "--token-out", access.c_str());
    Data()["tokenFile"] = files.access;
    Data()["refreshTokenFile"] = files.refresh;
    Data()["expiresIn"] = expiresIn;
}

const std::string& ClientIdOf(const Arguments& arguments) {
    const std::string& clientId = arguments.Value("--client-id");
    if (clientId.empty()) throw UsageError("--client-id must not be empty");
    return clientId;
}

// Polls for the tokens of `deviceCode` until the user approves, then keeps both.
int WaitAndKeepTokens(const std::string& clientId, const std::string& scopes,
                      const char* deviceCode, const DeviceSignIn& signIn, const TokenFiles& files) {
    TextBuffer<> access(VENDREL_TWITCH_TOKEN_CAPACITY);
    TextBuffer<> refresh(VENDREL_TWITCH_TOKEN_CAPACITY);
    int expiresIn = 0;
    const int approved = WaitForApproval(signIn, "GetTwitchDeviceAccessToken", [&] {
        return CallGrowing(
            [&] {
                return GetTwitchDeviceAccessToken(clientId.c_str(), scopes.c_str(), deviceCode,
                                                  access.data(), access.size(), refresh.data(),
                                                  refresh.size(), &expiresIn);
            },
            access, refresh);
    });
    if (approved != kExitOk) return approved;
    KeepTokens(files, Secret(access.text()), Secret(refresh.text()), expiresIn);
    Say("Approved; access token (valid " + std::to_string(expiresIn) + " s) written to " +
        files.access + ", refresh token to " + files.refresh);
    return kExitOk;
}

int RequestDeviceCode(const std::string& clientId, const std::string& scopes, TwitchDeviceCode& device) {
    const int asked = SendTwitchDeviceCodeRequest(clientId.c_str(), scopes.c_str(), &device);
    return asked == ResultOk ? kExitOk : ReportFailure("SendTwitchDeviceCodeRequest", asked);
}

// Twitch's device sign-in: the code shown, the polls until the user approves, both tokens
// to their files.
int Login(const Arguments& arguments) {
    const std::string& clientId = ClientIdOf(arguments);
    const TokenFiles files = CheckedTokenFiles(arguments);
    const std::string scopes = arguments.ValueOr("--scopes", "");
    TwitchDeviceCode device{};
    if (const int status = RequestDeviceCode(clientId, scopes, device)) return status;
    return WaitAndKeepTokens(clientId, scopes, device.deviceCode,
                             {device.verificationUri, device.userCode, device.interval, device.expiresIn},
                             files);
}

// The first half of a sign-in for a host that shows the code itself: the device code to a
// file of the owner's (it collects the tokens, so it is never shown), the code to enter.
int DeviceCode(const Arguments& arguments) {
    const std::string& clientId = ClientIdOf(arguments);
    const std::string& codeOut = arguments.Value("--device-code-out");
    RequireSecretFile(codeOut, "--device-code-out");
    TwitchDeviceCode device{};
    if (const int status = RequestDeviceCode(clientId, arguments.ValueOr("--scopes", ""), device)) {
        return status;
    }
    WriteSecretFile(codeOut, "--device-code-out", device.deviceCode);
    Data()["deviceCodeFile"] = codeOut;
    Table table;
    table.Add("User code", "userCode", device.userCode);
    table.Add("Verification URL", "verificationUrl", device.verificationUri);
    table.Add("Expires in", "expiresIn", Cell(std::to_string(device.expiresIn) + " s", device.expiresIn));
    table.Add("Poll interval", "interval", Cell(std::to_string(device.interval) + " s", device.interval));
    table.Emit();
    Say("Device code written to " + codeOut + "; 'vendrel twitch poll --device-code-file " + codeOut +
        "' waits for the approval");
    return kExitOk;
}

// The waiting half of a sign-in that 'twitch device-code' started.
int Poll(const Arguments& arguments) {
    const std::string& clientId = ClientIdOf(arguments);
    const TokenFiles files = CheckedTokenFiles(arguments);
    const Secret deviceCode = ReadSecretFile(arguments.Value("--device-code-file"),
                                             "--device-code-file", "Device code: ");
    const int interval = static_cast<int>(
        ParseInteger(arguments.ValueOr("--interval", "5"), "--interval", 1, 3600));
    return WaitAndKeepTokens(clientId, arguments.ValueOr("--scopes", ""), deviceCode.c_str(),
                             {"", "", interval, 0}, files);
}

int Refresh(const Arguments& arguments) {
    const std::string& clientId = ClientIdOf(arguments);
    const TokenFiles files = CheckedTokenFiles(arguments);
    const Secret refreshToken = ReadSecretFile(arguments.Value("--refresh-token-file"),
                                               "--refresh-token-file", "Refresh token: ");
    const Secret clientSecret =
        arguments.Has("--client-secret-file")
            ? ReadSecretFile(arguments.Value("--client-secret-file"), "--client-secret-file",
                             "Client secret: ")
            : Secret();
    TextBuffer<> access(VENDREL_TWITCH_TOKEN_CAPACITY);
    TextBuffer<> refresh(VENDREL_TWITCH_TOKEN_CAPACITY);
    int expiresIn = 0;
    const int result = RefreshTwitchAccessToken(
        clientId.c_str(), clientSecret.c_str(), refreshToken.c_str(), access.data(),
        access.size(), refresh.data(), refresh.size(), &expiresIn);
    if (result != ResultOk) return ReportFailure("RefreshTwitchAccessToken", result);
    KeepTokens(files, Secret(access.text()), Secret(refresh.text()), expiresIn);
    Say("New access token (valid " + std::to_string(expiresIn) + " s) written to " +
        files.access + ", the next refresh token to " + files.refresh);
    return kExitOk;
}

int Check(const Arguments& arguments) {
    const Secret token = ReadToken(arguments);
    TextBuffer<> login(kValueCapacity);
    TextBuffer<> userId(kValueCapacity);
    TextBuffer<> scopes(kValueCapacity);
    int expiresIn = 0;
    const int result = CallGrowing(
        [&] {
            return CheckTwitchAccessToken(token.c_str(), login.data(), login.size(), userId.data(),
                                          userId.size(), scopes.data(), scopes.size(),
                                          &expiresIn);
        },
        login, userId, scopes);
    // A token Twitch refuses is the verdict "false", not a failure of the check.
    if (result == ResultUnauthorized) {
        Data()["valid"] = false;
        Say("token valid: false");
        return kExitOk;
    }
    if (result != ResultOk) return ReportFailure("CheckTwitchAccessToken", result);
    nlohmann::json scopeList = nlohmann::json::array();
    const std::string scopeText = scopes.text();
    for (std::size_t start = 0; start < scopeText.size();) {
        const std::size_t blank = std::min(scopeText.find(' ', start), scopeText.size());
        if (blank > start) scopeList.push_back(scopeText.substr(start, blank - start));
        start = blank + 1;
    }
    Data()["valid"] = true;
    Say("token valid: true");
    Table table;
    table.Add("Login", "login", login.text());
    table.Add("User ID", "userId", userId.text());
    table.Add("Scopes", "scopes", Cell(scopeText.empty() ? "(none)" : scopeText, scopeList));
    table.Add("Expires in", "expiresIn", Cell(std::to_string(expiresIn) + " s", expiresIn));
    table.Emit();
    return kExitOk;
}

// Signs the user out: Twitch revokes the access token, then its file goes (and the refresh
// token's, which is of no use without a sign-in). A token Twitch no longer takes leaves
// nothing to revoke: the files go too; any other failure keeps them for another try.
int Logout(const Arguments& arguments) {
    const std::string& clientId = ClientIdOf(arguments);
    const Secret token = ReadToken(arguments);
    const int result = RevokeTwitchToken(clientId.c_str(), token.c_str());
    if (result != ResultOk && result != ResultUnauthorized) return ReportFailure("RevokeTwitchToken", result);
    Data()["revoked"] = result == ResultOk;
    Say(result == ResultOk ? "Signed out: Twitch revoked the token"
                           : "Twitch no longer takes the token: nothing left to revoke");
    ForgetTokenFiles({arguments.Value("--token-file"), arguments.ValueOr("--refresh-token-file", "")});
    return kExitOk;
}

// Twitch's categories for a query, to find the exact name set-channel takes.
int Categories(const Arguments& arguments) {
    ApplyClientId(arguments);
    const Secret token = ReadToken(arguments);
    const long long wanted = ParseInteger(arguments.ValueOr("--first", "20"), "--first", 1, 100);
    std::vector<TwitchCategory> found(static_cast<std::size_t>(wanted));
    int count = static_cast<int>(wanted);
    const int result = SearchTwitchCategories(token.c_str(), arguments.Operand(0).c_str(), found.data(), &count);
    if (result != ResultOk) return ReportFailure("SearchTwitchCategories", result);
    Data()["categories"] = nlohmann::json::array();
    if (count == 0) {
        Say("no category matches");
        return kExitOk;
    }
    Table table("categories", {{"ID", "id"}, {"NAME", "name"}});
    for (int i = 0; i < count; ++i) table.Add({found[static_cast<std::size_t>(i)].id, found[static_cast<std::size_t>(i)].name});
    table.Emit();
    return kExitOk;
}

// Whether a channel is live now, and with what.
int StreamStatus(const Arguments& arguments) {
    ApplyClientId(arguments);
    const Secret token = ReadToken(arguments);
    TwitchStreamStatus status{};
    const int result = GetTwitchStreamStatus(token.c_str(), arguments.Operand(0).c_str(), &status);
    if (result != ResultOk) return ReportFailure("GetTwitchStreamStatus", result);
    Table table;
    table.Add("Live", "live", Cell(status.live != 0));
    if (status.live) {
        table.Add("Viewers", "viewerCount", Cell(status.viewerCount));
        table.Add("Started at", "startedAt", status.startedAt);
        table.Add("Title", "title", status.title);
        table.Add("Category", "gameName", OrNotSet(status.gameName));
    }
    table.Emit();
    return kExitOk;
}

int LegacyKey(const Arguments& arguments) {
    const std::string& login = arguments.Value("--login");
    const Secret password = ReadPassword(arguments, "Password for " + login + ": ");
    TextBuffer<> key(kLegacyKeyCapacity);
    const int result = CallGrowing(
        [&] {
            return GetJustinTVStreamKey(login.c_str(), password.c_str(), key.data(), key.size());
        },
        key);
    if (result != ResultOk) {
        const int status = ReportFailure("GetJustinTVStreamKey", result);
        if (result == ResultValueMissing && !JsonMode()) {
            std::fprintf(stderr, "(the page knows no key for this login and password)\n");
        }
        return status;
    }
    Data()["streamKey"] = key.text();
    Say(key.text());
    return kExitOk;
}

// The probe takes a dotted IPv4 address, without name lookup.
bool IsDottedIPv4(const std::string& text) {
    std::size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t end = part < 3 ? text.find('.', start) : text.size();
        if (end == std::string::npos) return false;
        const std::string digits = text.substr(start, end - start);
        if (digits.empty() || digits.size() > 3 ||
            digits.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(digits) > 255) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

void PrintRound(long long round, long long rounds, int lastMs, int averageMs, double deviation) {
    Data()["rounds"].push_back({{"round", round},
                                {"connected", true},
                                {"lastMs", lastMs},
                                {"meanMs", averageMs},
                                {"deviationMs", deviation}});
    char line[160];
    std::snprintf(line, sizeof line, "round %lld/%lld: last %d ms, mean %d ms, deviation %.2f ms",
                  round, rounds, lastMs, averageMs, deviation);
    Say(line);
}

void PrintMissedRound(long long round, long long rounds) {
    Data()["rounds"].push_back({{"round", round}, {"connected", false}});
    Say("round " + std::to_string(round) + "/" + std::to_string(rounds) + ": no connection");
}

int Ping(const Arguments& arguments) {
    const std::string& address = arguments.Operand(0);
    if (!IsDottedIPv4(address)) {
        throw UsageError("ADDRESS must be an IPv4 address such as 192.0.2.10, not '" + address +
                         "'");
    }
    const std::string port =
        std::to_string(ParseInteger(arguments.Operand(1), "PORT", 1, 65535));
    const long long rounds = ParseInteger(arguments.ValueOr("--rounds", "4"), "--rounds", 1,
                                          1000000);
    const long long intervalMs = ParseInteger(arguments.ValueOr("--interval-ms", "1000"),
                                              "--interval-ms", 0, 3600000);

    Data()["address"] = address;
    Data()["port"] = std::stoi(port);
    Data()["rounds"] = nlohmann::json::array();
    Say("Probing " + address + ":" + port + ", " + std::to_string(rounds) + " round" +
        (rounds == 1 ? "" : "s") +
        (rounds > 1 ? ", " + std::to_string(intervalMs) + " ms apart" : ""));

    if (rounds == 1) {
        int latencyMs = 0;
        const int result = TwitchPing(address.c_str(), port.c_str(), &latencyMs);
        if (result != ResultOk) return ReportFailure("TwitchPing", result);
        PrintRound(1, 1, latencyMs, latencyMs, 0.0);
        return kExitOk;
    }

    PingService* service = InitPingService(address.c_str(), port.c_str());
    if (!service) {
        return ReportFailureText("InitPingService", ResultFailed,
                                 "InitPingService failed: no probe for " + address + ":" + port);
    }
    long long failed = 0;
    int lastFailure = ResultOk;
    for (long long round = 1; round <= rounds; ++round) {
        if (round > 1) std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        int lastMs = 0;
        int averageMs = 0;
        double deviation = 0.0;
        const int result = DoTwitchPing(service, &lastMs, &averageMs, &deviation);
        if (result == ResultOk) {
            PrintRound(round, rounds, lastMs, averageMs, deviation);
        } else {
            ++failed;
            lastFailure = result;
            PrintMissedRound(round, rounds);
        }
    }
    if (failed == 0) {
        ClosePingService(service);
        return kExitOk;
    }
    // A round without a connection is a service out of reach, whatever code the probe gives.
    // Reported before the probe is closed, which starts a report of its own.
    ReportFailureText("DoTwitchPing", lastFailure,
                      "DoTwitchPing failed in " + std::to_string(failed) + " of " +
                          std::to_string(rounds) + " rounds: " + DescribeResult(lastFailure));
    ClosePingService(service);
    return kExitUnreachable;
}

}  // namespace

const Family& TwitchFamily() {
    static const Family family{
        "twitch",
        "Twitch: ingest servers, stream keys, channel title and game, latency probe",
        {
            {"ingests", "", 0, 0, {{"--client-id", "ID", "the application's Twitch client ID (only with ServiceApi=original)", false}},
             "list Twitch's ingest servers",
             "Sets the client ID when given (SetTwitchClientId; today's list takes none),\n"
             "refreshes the library's ingest list\n"
             "(GetTwitchIngestServerCount) and prints every entry (GetTwitchIngestServer):\n"
             "its index, name and RTMP base URL, in the library's order.\n",
             "ingests: [{index, name, url}]", Ingests},
            {"stream-key", "", 0, 0, {kClientId, kTokenFile},
             "print the stream key of the token's channel",
             "Reads the channel's stream key with GetTwitchStreamKeybyImplicitGrant and\n"
             "prints it alone on one line, ready for a script. The access token comes from\n"
             "Twitch's implicit grant; it is read from --token-file and never printed.\n",
             "streamKey", StreamKey},
            {"channel", "", 0, 0, {kClientId, kTokenFile},
             "show the channel's display name, status and game",
             "Reads the channel behind the access token with GetTwitchChannelInfo.\n",
             "displayName, status, game (\"\" when not set)", Channel},
            {"set-channel", "", 0, 0,
             {kClientId, kTokenFile,
              {"--channel", "NAME", "the channel's name", true},
              {"--status", "TEXT", "the new title (status) of the channel", true},
              {"--game", "TEXT", "the new game of the channel", true}},
             "set the status (title) and game of a channel",
             "Sets the channel's status and game with SetTwitchChannelInfo.\n",
             "channel, status, game", SetChannel},
            {"login", "", 0, 0,
             {kClientId, kTokenOut,
              {"--refresh-token-out", "FILE",
               "file to write the refresh token to (created with mode 600, replaced)", true},
              {"--scopes", "LIST",
               "space-separated scopes; default those the Twitch commands need", false}},
             "sign in with Twitch's device flow and save the tokens",
             "Asks Twitch for a device code (SendTwitchDeviceCodeRequest), shows the address\n"
             "and the code to enter there, and checks (GetTwitchDeviceAccessToken) at the\n"
             "interval Twitch names until the user approves, five seconds more between\n"
             "checks whenever Twitch asks to slow down. The access token goes to --token-out,\n"
             "the refresh token to --refresh-token-out, files only their owner may read; they\n"
             "are never printed. Both files are checked before Twitch is asked. Twitch's\n"
             "refresh tokens change with each refresh: 'vendrel twitch refresh' writes the\n"
             "next one. With --json the waiting goes to standard error, the address and the\n"
             "code into the answer as well.\n",
             "verificationUrl, userCode, tokenFile, refreshTokenFile, expiresIn", Login},
            {"device-code", "", 0, 0,
             {kClientId,
              {"--device-code-out", "FILE",
               "file to write the device code to (created with mode 600), for 'twitch poll'", true},
              {"--scopes", "LIST",
               "space-separated scopes; default those the Twitch commands need", false}},
             "start a Twitch sign-in and show the user code",
             "Asks Twitch for a device code (SendTwitchDeviceCodeRequest) and shows the user\n"
             "code, the address to enter it at, its lifetime and the polling interval. The\n"
             "device code collects the tokens, so it is never shown: it goes to\n"
             "--device-code-out for 'vendrel twitch poll'. 'twitch login' runs both in one.\n",
             "userCode, verificationUrl, expiresIn, interval (seconds), deviceCodeFile",
             DeviceCode},
            {"poll", "", 0, 0,
             {kClientId,
              {"--device-code-file", "FILE|-", "file holding the device code of 'device-code'", true},
              {"--scopes", "LIST", "the scopes 'device-code' asked for, if not the default", false},
              kTokenOut,
              {"--refresh-token-out", "FILE",
               "file to write the refresh token to (created with mode 600, replaced)", true},
              {"--interval", "SECONDS", "seconds between checks, default 5", false}},
             "wait for a sign-in that device-code started",
             "Checks (GetTwitchDeviceAccessToken) every interval until the user approves the\n"
             "sign-in whose device code 'vendrel twitch device-code' wrote, then writes the\n"
             "tokens as 'twitch login' does.\n",
             "tokenFile, refreshTokenFile, expiresIn", Poll},
            {"refresh", "", 0, 0,
             {kClientId,
              {"--refresh-token-file", "FILE|-",
               "file holding the refresh token; - reads standard input", true},
              {"--client-secret-file", "FILE|-",
               "file holding the client secret, for a confidential client", false},
              kTokenOut,
              {"--refresh-token-out", "FILE",
               "file to write the next refresh token to (may be --refresh-token-file)", true}},
             "get a new access token from a refresh token",
             "Asks Twitch for a new access token (RefreshTwitchAccessToken). Twitch hands out\n"
             "a new refresh token with it and the old one may stop working: it is written to\n"
             "--refresh-token-out (which may be the file the old one came from), the access\n"
             "token to --token-out, both readable by their owner only.\n",
             "tokenFile, refreshTokenFile, expiresIn", Refresh},
            {"check", "", 0, 0, {kTokenFile},
             "tell whether an access token is valid, and whose it is",
             "Asks Twitch whether it takes the token (CheckTwitchAccessToken) and prints the\n"
             "verdict, and for a valid token its login, user ID, scopes and the seconds it\n"
             "has left. Either verdict exits with 0 (a token Twitch refuses is the verdict\n"
             "false).\n",
             "valid, and for a valid token login, userId, scopes (a list), expiresIn", Check},
            {"logout", "", 0, 0,
             {kClientId, kTokenFile,
              {"--refresh-token-file", "FILE", "the sign-in's refresh token file, removed with it", false}},
             "sign out: revoke the access token and remove its files",
             "Asks Twitch to revoke the access token (RevokeTwitchToken). Once Twitch has\n"
             "revoked it, or no longer takes it, the token file (and --refresh-token-file) is\n"
             "removed; any other failure keeps them, so that the sign-out can be tried again.\n",
             "revoked (false when Twitch no longer took the token), removed (the files)", Logout},
            {"categories", "QUERY", 1, 1,
             {kClientId, kTokenFile, {"--first", "N", "at most N categories, 1 to 100, default 20", false}},
             "search Twitch's categories (games) by name",
             "Searches Twitch's categories (SearchTwitchCategories, the first page) and prints\n"
             "each one's ID and name. 'twitch set-channel --game' takes a name exactly as\n"
             "listed here.\n",
             "categories: [{id, name}]", Categories},
            {"stream-status", "CHANNEL", 1, 1, {kClientId, kTokenFile},
             "tell whether a channel is live, with its viewers, title and category",
             "Reads the channel's stream (GetTwitchStreamStatus): live or not, and while live\n"
             "its viewer count, start time, title and category.\n",
             "live, and while live viewerCount, startedAt, title, gameName", StreamStatus},
            {"legacy-key", "", 0, 0,
             {{"--login", "NAME", "the account's login", true},
              {"--password-file", "FILE|-", "file holding the password; - reads standard input",
               false}},
             "print the stream key from the legacy stream-key page",
             "Asks the legacy stream-key page with login and password (GetJustinTVStreamKey)\n"
             "and prints the key alone on one line. Without --password-file the password is\n"
             "read from a prompt that does not echo when standard input is a terminal, else\n"
             "from standard input. The page has been gone since 2014; this is for the test\n"
             "servers that still play it.\n"
             "Warning: the page is asked over plain HTTP with the login and the password in\n"
             "the address: anyone on the path or at a proxy can read them and replay them.\n",
             "streamKey", LegacyKey},
            {"ping", "ADDRESS PORT", 2, 2,
             {{"--rounds", "N", "number of probes, default 4", false},
              {"--interval-ms", "MS", "pause between probes, default 1000", false}},
             "measure the TCP connect time to an ingest server",
             "Opens a TCP connection to ADDRESS (dotted IPv4, no name lookup) and PORT and\n"
             "closes it again, once per round, and prints after each round the newest time,\n"
             "the mean and the standard deviation over the last 100 probes\n"
             "(InitPingService, DoTwitchPing, ClosePingService; one round uses TwitchPing).\n"
             "A round without a connection is reported and the probing goes on; the exit\n"
             "status is 3 when any round failed.\n",
             "address, port, rounds: [{round, connected, lastMs, meanMs, deviationMs}]", Ping},
        },
    };
    return family;
}

}  // namespace vendrel::cli
