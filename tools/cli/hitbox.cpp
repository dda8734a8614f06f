// Hitbox: sign-in and token exchange, the user behind a token, whether a token is valid and
// whether a user is a broadcaster, the ingest list and the stream name with its key.
#include <cstdio>
#include <string>

#include "cli.hpp"
#include "vendrel.h"

namespace vendrel::cli {

namespace {

// A verdict is "true" or "false": six bytes with the terminating zero.
constexpr std::size_t kVerdictCapacity = 8;
// Tokens, names and stream names are short; the calls that write nothing on -6 (all but
// the sign-in) get a roomy buffer.
constexpr std::size_t kValueCapacity = 4096;

// Shared by the commands that act for a signed-in user. ReadToken looks the option up by this
// exact name, so a renamed option needs the same change there.
const Option kTokenFile{"--token-file", "FILE|-",
                        "file holding the authentication token; - reads standard input", true};
// Shared by login and exchange, which both look it up by this name and refuse "-", so a token
// cannot be sent to standard output this way.
const Option kTokenOut{"--token-out", "FILE",
                       "file to write the token to (created with mode 600, replaced)", true};

using VerdictCall = int (*)(const char*, char*, int*);

// Runs a yes/no question; the verdict text on success, else the failure is reported.
int AskVerdict(VerdictCall call, const char* function, const char* subject, bool& verdict) {
    // These exports take the buffer size as int*, hence TextBuffer<int>. The longest verdict,
    // "false" with its zero, takes 6 of the 8 bytes, so the call is made once and without
    // CallGrowing.
    TextBuffer<int> answer(kVerdictCapacity);
    const int result = call(subject, answer.data(), answer.size());
    // On failure `verdict` keeps the caller's value, so callers must look at the returned status
    // before they use it.
    if (result != ResultOk) return ReportFailure(function, result);
    // The comparison is exact: an answer other than "true" in lower case counts as false.
    verdict = answer.text() == "true";
    return kExitOk;
}

// The verdict and the exit status are separate: a token that Hitbox calls invalid still gives
// kExitOk, and only a failed call gives another status. On failure no "valid" field is recorded,
// so a script cannot mistake an error for a no.
int CheckToken(const Arguments& arguments) {
    const Secret token = ReadToken(arguments);
    bool valid = false;
    const int status =
        AskVerdict(GetHITBOXCheckAccessToken, "GetHITBOXCheckAccessToken", token.c_str(), valid);
    if (status == kExitOk) {
        Data()["valid"] = valid;
        Say(std::string("token valid: ") + (valid ? "true" : "false"));
    }
    return status;
}

// Works like CheckToken but needs no token, since the question is asked with the user's name
// alone. The name is recorded beside the verdict so that the JSON result stands by itself.
int CheckUser(const Arguments& arguments) {
    const std::string& user = arguments.Operand(0);
    bool broadcaster = false;
    const int status = AskVerdict(GetHITBOXCheckUserAccess, "GetHITBOXCheckUserAccess",
                                  user.c_str(), broadcaster);
    if (status == kExitOk) {
        Data()["user"] = user;
        Data()["broadcaster"] = broadcaster;
        Say(user + " is a broadcaster: " + (broadcaster ? "true" : "false"));
    }
    return status;
}

// The steps are in SignInToTokenFile; this adds the export to call and its name as text, under
// which a failure is reported.
int Login(const Arguments& arguments) {
    return SignInToTokenFile(arguments, arguments.Value("--login"), GetHitBoxAccessTokenByAccount,
                             "GetHitBoxAccessTokenByAccount", "authentication token");
}

// Follows the same order as SignInToTokenFile, with a request token in place of login and
// password, so the token reaches only the file and the messages carry just its path.
int Exchange(const Arguments& arguments) {
    const std::string& tokenOut = arguments.Value("--token-out");
    // Comes first so that an unfit target is refused before the request token is read or sent.
    RequireSecretFile(tokenOut, "--token-out");
    const Secret requestToken = ReadSecretFile(arguments.Value("--request-token-file"),
                                               "--request-token-file", "Request token: ");
    TextBuffer<> token(kValueCapacity);
    const int result = CallGrowing(
        [&] { return GetHitBoxAccessToken(requestToken.c_str(), token.data(), token.size()); },
        token);
    // Returns before the output file is opened, so a failed exchange leaves an earlier token file
    // intact.
    if (result != ResultOk) return ReportFailure("GetHitBoxAccessToken", result);
    // Held as a Secret so that this copy is wiped when the function ends, also when writing the
    // file throws.
    const Secret accessToken(token.text());
    WriteSecretFile(tokenOut, "--token-out", accessToken.c_str());
    Data()["tokenFile"] = tokenOut;
    Say("Access token written to " + tokenOut);
    return kExitOk;
}

// The name is the whole output line, without a label, so that a script can take it as it is. The
// token is read before the call and appears in neither the output nor the recorded data.
int User(const Arguments& arguments) {
    const Secret token = ReadToken(arguments);
    TextBuffer<> name(kValueCapacity);
    const int result = CallGrowing(
        [&] { return GetHitBoxUserName(token.c_str(), name.data(), name.size()); }, name);
    if (result != ResultOk) return ReportFailure("GetHitBoxUserName", result);
    Data()["user"] = name.text();
    Say(name.text());
    return kExitOk;
}

// Needs no token and ignores its arguments. Each export travels with its name as text, because a
// function pointer cannot be turned back into a name when a failure is reported.
int Ingests(const Arguments&) {
    return PrintIngestList("Hitbox", GetHITBOXIngestServerCount, "GetHITBOXIngestServerCount",
                           GetHITBOXIngestServer, "GetHITBOXIngestServer");
}

// Unlike login and exchange, this command shows what it receives: the key is part of the stream
// name and goes into both the printed line and the recorded data. Its output must be handled as a
// secret.
int StreamKey(const Arguments& arguments) {
    const std::string& channel = arguments.Value("--channel");
    const Secret token = ReadToken(arguments);
    TextBuffer<> key(kValueCapacity);
    const int result = CallGrowing(
        [&] {
            // The token goes before the channel. Both are plain C strings, so a swap would compile
            // and only fail at the service.
            return GetHitBoxStreamKey(token.c_str(), channel.c_str(), key.data(), key.size());
        },
        key);
    if (result != ResultOk) return ReportFailure("GetHitBoxStreamKey", result);
    Data()["streamName"] = key.text();
    Say(key.text());
    return kExitOk;
}

}  // namespace

// The table ties each command's name, options and help to the function that runs it. The text just
// before the function lists the result fields and must match the Data() keys set there, such as
// "login, tokenFile" for Login.
const Family& HitboxFamily() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. It copies kTokenFile and kTokenOut, so it should not be called while other files'
    // globals are still being initialised.
    static const Family family{
        "hitbox",
        "Hitbox: sign-in, tokens, user, ingest servers, stream key and checks",
        {
            {"login", "", 0, 0,
             {{"--login", "NAME", "the account's login", true},
              {"--password-file", "FILE|-", "file holding the password; - reads standard input",
               false},
              kTokenOut},
             "sign in and save the authentication token",
             "Signs in with login and password (GetHitBoxAccessTokenByAccount) and writes the\n"
             "authentication token to --token-out, a file only its owner may read, ready for\n"
             "the --token-file of the other commands; the token is never printed. Without\n"
             "--password-file the password is read from a prompt that does not echo when\n"
             "standard input is a terminal, else from standard input.\n",
             "login, tokenFile", Login},
            {"exchange", "", 0, 0,
             {{"--request-token-file", "FILE|-",
               "file holding the request token; - reads standard input", true},
              kTokenOut},
             "exchange a request token for an access token",
             "Exchanges the request token of Hitbox's app authorization for an access token\n"
             "(GetHitBoxAccessToken, with the HitboxAppToken and HitboxAppHash settings) and\n"
             "writes it to --token-out, a file only its owner may read.\n",
             "tokenFile", Exchange},
            {"user", "", 0, 0, {kTokenFile},
             "print the user name behind a token",
             "Asks Hitbox for the user of the authentication token (GetHitBoxUserName) and\n"
             "prints the name alone on one line.\n",
             "user", User},
            {"ingests", "", 0, 0, {},
             "list Hitbox's ingest servers",
             "Refreshes the library's ingest list (GetHITBOXIngestServerCount) and prints\n"
             "every entry (GetHITBOXIngestServer): its index, name and RTMP base URL.\n",
             "ingests: [{index, name, url}]", Ingests},
            {"stream-key", "", 0, 0,
             {{"--channel", "NAME", "the channel's name", true}, kTokenFile},
             "print the stream name with its key",
             "Reads the channel's stream key (GetHitBoxStreamKey) and prints the stream name\n"
             "\"<channel>?key=<key>\" alone on one line, ready for a script.\n",
             "streamName (with its key)", StreamKey},
            {"check-token", "", 0, 0,
             {{"--token-file", "FILE|-",
               "file holding the authentication token; - reads standard input", true}},
             "tell whether an authentication token is valid",
             "Asks Hitbox with GetHITBOXCheckAccessToken and prints its verdict, true or\n"
             "false. An invalid token is an answer, not a failure: the exit status is 0.\n",
             "valid (true or false)", CheckToken},
            {"check-user", "NAME", 1, 1, {},
             "tell whether a user is a broadcaster",
             "Asks Hitbox with GetHITBOXCheckUserAccess and prints its verdict, true or\n"
             "false. The exit status is 0 for either verdict.\n",
             "user, broadcaster (true or false)", CheckUser},
        },
    };
    return family;
}

}  // namespace vendrel::cli
