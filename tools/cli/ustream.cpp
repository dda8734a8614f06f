// UStream: sign-in with the OAuth password grant, the user's channels, the streaming address
// of a channel, and the same by user name and password without a token.
#include <cstdio>
#include <string>

#include "cli.hpp"
#include "vendrel.h"

namespace vendrel::cli {

namespace {

// First buffers; every call here writes the size it needs when a value is longer.
constexpr std::size_t kValueCapacity = 1024;

// Used by the commands that work by user name. Those handlers read it with Value and no default,
// which relies on the option being required here.
const Option kUser{"--user", "NAME", "the account's user name", true};
// Not required: without it ReadPassword and the sign-in helper get the password another way, by
// prompt or from standard input. The token file below has no such fallback in its declaration and
// is required.
const Option kPasswordFile{"--password-file", "FILE|-",
                           "file holding the password; - reads standard input", false};
const Option kTokenFile{"--token-file", "FILE|-",
                        "file holding the access token; - reads standard input", true};

// The whole sign-in is left to a shared helper, which gets the library function to call, its name
// for failure messages and the word for what is saved. The user name is passed in, while the
// password and output options are found by the helper in the arguments.
int Login(const Arguments& arguments) {
    return SignInToTokenFile(arguments, arguments.Value("--user"), GetUStreamAccessToken,
                             "GetUStreamAccessToken", "access token");
}

int Channels(const Arguments& arguments) {
    const Secret token = ReadToken(arguments);
    int count = 0;
    UStreamChannelEntry* list = nullptr;
    const int result = GetUStreamChannelList(token.c_str(), &count, &list);
    if (result != ResultOk) {
        // Reported before the list is freed: the free starts a report of its own.
        const int status = ReportFailure("GetUStreamChannelList", result);
        FreeUStreamChannelList(&list);
        return status;
    }
    Data()["channels"] = nlohmann::json::array();
    if (count <= 0 || !list) {
        FreeUStreamChannelList(&list);
        Say("the account has no channels");
        return kExitOk;
    }
    Table table("channels", {{"INDEX", "index"}, {"TITLE", "title"}, {"KEY", "key"}, {"PAGE", "page"}});
    for (int i = 0; i < count; ++i) {
        const UStreamChannelEntry& entry = list[i];
        TextBuffer<> page(kValueCapacity);
        const int got = CallGrowing(
            [&] { return GetUStreamChannelUrl(token.c_str(), entry.key, page.data(), page.size()); },
            page);
        table.Add({i, entry.title, entry.key,
                   got == ResultOk ? Cell(page.text())
                                   : Cell("(" + std::string(VendrelResultName(got)) + ")",
                                          nullptr)});
    }
    FreeUStreamChannelList(&list);
    table.Emit();
    return kExitOk;
}

int StreamUrl(const Arguments& arguments) {
    const std::string& title = arguments.Value("--title");
    const std::string suffix = arguments.ValueOr("--suffix", "");
    const Secret token = ReadToken(arguments);
    TextBuffer<> url(kValueCapacity);
    TextBuffer<> stream(kValueCapacity);
    const int result = CallGrowing(
        [&] {
            return GetUStreamUrlStream(token.c_str(), title.c_str(), suffix.c_str(), url.data(),
                                       url.size(), stream.data(), stream.size());
        },
        url, stream);
    if (result == ResultValueMissing) {
        // Without a refusal from the service, the channel list held no such title.
        VendrelCallReport report{};
        GetVendrelLastCallReport(&report);
        if (report.httpStatus < 400 && report.serviceReason[0] == '\0') {
            return ReportFailureText("GetUStreamUrlStream", result,
                                     "no channel titled '" + title +
                                         "' (see 'vendrel ustream channels')");
        }
    }
    if (result != ResultOk) return ReportFailure("GetUStreamUrlStream", result);
    Table table;
    table.Add("RTMP address", "rtmpAddress", url.text());
    table.Add("Stream", "stream", stream.text());
    table.Emit();
    return kExitOk;
}

// Needs only a user name: first the number of channels, then one call per index from 0 to the
// count less one. Nothing is allocated by the library here, so the early returns have nothing to
// release.
int ThirdPartyChannels(const Arguments& arguments) {
    const std::string& user = arguments.Value("--user");
    int count = 0;
    const int result = GetUStreamChannelCountBy3rdParty(user.c_str(), &count);
    if (result != ResultOk) return ReportFailure("GetUStreamChannelCountBy3rdParty", result);
    Data()["user"] = user;
    Data()["channels"] = nlohmann::json::array();
    // Zero channels is a success, and the user and the empty array are already recorded by then.
    if (count <= 0) {
        Say(user + " has no channels");
        return kExitOk;
    }
    Table table("channels", {{"INDEX", "index"}, {"URL NAME", "urlName"}});
    for (int i = 0; i < count; ++i) {
        TextBuffer<> name(kValueCapacity);
        const int got = CallGrowing(
            [&] {
                return GetUStreamChannelNameBy3rdParty(user.c_str(), i, name.data(), name.size());
            },
            name);
        // A failed name ends the command before the table is printed, so no shortened list can be
        // taken for the full one.
        if (got != ResultOk) return ReportFailure("GetUStreamChannelNameBy3rdParty", got);
        table.Add({i, name.text()});
    }
    table.Emit();
    return kExitOk;
}

// Does in one call what otherwise takes a token from Login and then StreamUrl. The password is
// asked for once and reused if the call has to be repeated with larger buffers.
int ThirdPartyStreamUrl(const Arguments& arguments) {
    const std::string& user = arguments.Value("--user");
    const std::string& channel = arguments.Value("--channel");
    const Secret password = ReadPassword(arguments, "Password for " + user + ": ");
    TextBuffer<int> url(kValueCapacity);
    TextBuffer<int> channelToken(kValueCapacity);
    const int result = CallGrowing(
        [&] {
            return GetUStreamUrlStreamBy3rdParty(user.c_str(), password.c_str(), channel.c_str(),
                                                 url.data(), url.size(), channelToken.data(),
                                                 channelToken.size());
        },
        url, channelToken);
    if (result != ResultOk) return ReportFailure("GetUStreamUrlStreamBy3rdParty", result);
    Table table;
    table.Add("RTMP address", "rtmpAddress", url.text());
    // The channel token is put out under the same "stream" field as in StreamUrl, so a script can
    // read the result of either command in the same way.
    table.Add("Stream", "stream", channelToken.text());
    table.Emit();
    return kExitOk;
}

}  // namespace

const Family& UStreamFamily() {
    static const Family family{
        "ustream",
        "UStream: sign-in, channels and streaming addresses",
        {
            {"login", "", 0, 0,
             {kUser, kPasswordFile,
              {"--token-out", "FILE",
               "file to write the access token to (created with mode 600, replaced)", true}},
             "sign in and save the access token",
             "Signs in with user name and password (GetUStreamAccessToken) and writes the\n"
             "access token to --token-out, a file only its owner may read; the token is never\n"
             "printed. Without --password-file the password is read from a prompt that does\n"
             "not echo when standard input is a terminal, else from standard input.\n",
             "login, tokenFile", Login},
            {"channels", "", 0, 0, {kTokenFile},
             "list the account's channels",
             "Reads the account's channels (GetUStreamChannelList) and the page address of\n"
             "each (GetUStreamChannelUrl), and prints their titles, keys and pages.\n",
             "channels: [{index, title, key, page (null when it could not be read)}]", Channels},
            {"stream-url", "", 0, 0,
             {kTokenFile,
              {"--title", "TEXT", "the title of the channel", true},
              {"--suffix", "TEXT", "appended to the stream name", false}},
             "show the RTMP address and stream name of a channel",
             "Finds the channel with the given title and reads its broadcasting authorization\n"
             "(GetUStreamUrlStream): the RTMP address with its streaming key, and the stream\n"
             "name.\n",
             "rtmpAddress (with the streaming key), stream", StreamUrl},
            {"third-party channels", "", 0, 0, {kUser},
             "list a user's channels without a token",
             "Reads the number of the user's channels (GetUStreamChannelCountBy3rdParty) and\n"
             "the URL name of each (GetUStreamChannelNameBy3rdParty).\n",
             "user, channels: [{index, urlName}]", ThirdPartyChannels},
            {"third-party stream-url", "", 0, 0,
             {kUser, {"--channel", "NAME", "the channel's URL name", true}, kPasswordFile},
             "show a channel's RTMP address and token by password",
             "Signs in through the gateway with the user name and the password's digest and\n"
             "prints the streaming server's address and the channel token\n"
             "(GetUStreamUrlStreamBy3rdParty). Without --password-file the password is read\n"
             "from a prompt that does not echo when standard input is a terminal, else from\n"
             "standard input.\n"
             "Warning: the gateway is asked over plain HTTP. The digest it is sent is as good\n"
             "as the password there: anyone on the path or at a proxy can read it and replay\n"
             "it.\n",
             "rtmpAddress, stream (the channel token)", ThirdPartyStreamUrl},
        },
    };
    return family;
}

}  // namespace vendrel::cli
