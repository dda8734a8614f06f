// `vendrel services check`: whether each service still answers as the library expects, from
// the user's own network, with the settings and proxy the other commands would use. Each
// probe is one of the library's own exports, called with credentials no service knows, so
// that it changes nothing and needs no account; what counts is how the service answers.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli.hpp"
#include "failure_text.hpp"
#include "vendrel.h"

namespace vendrel::cli {

namespace {

// A client ID and token that no service hands out.
constexpr const char kProbeClientId[] = "vendrel-services-check";
constexpr const char kProbeGoogleClient[] = "vendrel-services-check.apps.googleusercontent.com";
constexpr const char kProbeToken[] = "vendrel-services-check-invalid-token";

enum class Expect {
    Success,          // the call succeeds (a list that needs no account)
    Refusal,          // the service refuses the made-up credentials
};

struct Probe {
    std::string family;   // the --only word
    std::string service;  // as the table shows it
    std::string asks;     // what is asked, in a few words
    bool spokenToday;     // a service that ServiceApi=current speaks
    const char* function;
    Expect expect;
    std::function<int()> call;
    // Releases what the call handed out, once its report has been read (a free starts a
    // report of its own).
    std::function<void()> release = [] {};
};

std::vector<Probe> Probes() {
    auto client = [] {
        YoutubeOauth2Client record{};
        std::snprintf(record.clientId, sizeof record.clientId, "%s", kProbeGoogleClient);
        return record;
    };
    const auto list = std::make_shared<UStreamChannelEntry*>(nullptr);
    return {
        {"google", "Google sign-in", "a device code for an unknown client", true,
         "SendYoutubeOauth2Request", Expect::Refusal,
         [] {
             YoutubeDeviceCode code{};
             return SendYoutubeOauth2Request(kProbeGoogleClient, &code);
         }},
        {"youtube", "YouTube Data API", "the video categories with an invalid token", true,
         "GetYoutubeCategoryListEx", Expect::Refusal,
         [client] {
             YoutubeOauth2Client record = client();
             YoutubeCategory categories[4] = {};
             int count = 0;
             return GetYoutubeCategoryListEx(&record, kProbeToken, "US", "en", categories, 4,
                                             &count);
         }},
        {"twitch", "Twitch ingest list", "the ingest servers (no account needed)", true,
         "GetTwitchIngestServerCount", Expect::Success,
         [] {
             int count = 0;
             const int result = GetTwitchIngestServerCount(&count);
             return result == ResultOk && count <= 0 ? ResultValueMissing : result;
         }},
        {"twitch", "Twitch API", "the channel with an invalid token", true,
         "GetTwitchChannelInfo", Expect::Refusal,
         [] {
             char name[256], status[256], game[256];
             unsigned int nameSize = sizeof name, statusSize = sizeof status,
                          gameSize = sizeof game;
             return GetTwitchChannelInfo(kProbeToken, name, &nameSize, status, &statusSize, game,
                                         &gameSize);
         }},
        {"twitch", "Twitch sign-in", "the validation of an invalid token", true,
         "CheckTwitchAccessToken", Expect::Refusal,
         [] {
             char login[256], id[64], scopes[512];
             unsigned int loginSize = sizeof login, idSize = sizeof id, scopesSize = sizeof scopes;
             int expiresIn = 0;
             return CheckTwitchAccessToken(kProbeToken, login, &loginSize, id, &idSize, scopes,
                                           &scopesSize, &expiresIn);
         }},
        {"hitbox", "Hitbox", "the ingest servers (no account needed)", false,
         "GetHITBOXIngestServerCount", Expect::Success,
         [] {
             int count = 0;
             const int result = GetHITBOXIngestServerCount(&count);
             return result == ResultOk && count <= 0 ? ResultValueMissing : result;
         }},
        {"ustream", "UStream", "the channels with an invalid token", false,
         "GetUStreamChannelList", Expect::Refusal,
         [list] {
             int count = 0;
             return GetUStreamChannelList(kProbeToken, &count, list.get());
         },
         [list] {
             if (*list) FreeUStreamChannelList(list.get());
         }},
    };
}

enum class Verdict { Expected, Different, Gone, Unreachable };

const char* VerdictWord(Verdict verdict) {
    switch (verdict) {
        case Verdict::Expected: return "expected";
        case Verdict::Different: return "different";
        case Verdict::Gone: return "gone";
        case Verdict::Unreachable: return "unreachable";
    }
    return "different";
}

const char* VerdictText(Verdict verdict) {
    switch (verdict) {
        case Verdict::Expected: return "answers as expected";
        case Verdict::Different: return "answers differently";
        case Verdict::Gone: return "gone";
        case Verdict::Unreachable: return "cannot be reached";
    }
    return "answers differently";
}

struct Outcome {
    Verdict verdict = Verdict::Different;
    int result = ResultOk;
    int httpStatus = 0;
    std::string detail;
};

// The first few words of what the service said, for a person to recognise the answer.
std::string FirstWords(const std::string& text, std::size_t words = 12) {
    std::string out;
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size() && count < words;) {
        const std::size_t blank = std::min(text.find(' ', at), text.size());
        if (blank > at) {
            out += (out.empty() ? "" : " ") + text.substr(at, blank - at);
            ++count;
        }
        at = blank + 1;
    }
    return count >= words ? out + " ..." : out;
}

Outcome CheckOne(const Probe& probe) {
    Outcome outcome;
    outcome.result = probe.call();
    VendrelCallReport report{};
    GetVendrelLastCallReport(&report);
    probe.release();
    outcome.httpStatus = report.httpStatus;
    const std::string said = FirstWords(
        ReportField(report.serviceReason) +
        (report.serviceMessage[0] && ReportField(report.serviceMessage) !=
                                         ReportField(report.serviceReason)
             ? " " + ReportField(report.serviceMessage)
             : ""));
    if (report.transportCode != 0 || outcome.result == ResultTransportFailed ||
        outcome.result == ResultClientUnavailable) {
        outcome.verdict = Verdict::Unreachable;
        outcome.detail = FailureText(report, ProxyInUse());
        if (outcome.detail.empty()) outcome.detail = VendrelResultText(outcome.result);
        return outcome;
    }
    if (report.httpStatus == 404 || report.httpStatus == 410) {
        outcome.verdict = Verdict::Gone;
        outcome.detail = "HTTP " + std::to_string(report.httpStatus) + (said.empty() ? "" : " " + said);
        return outcome;
    }
    const bool refused = outcome.result == ResultUnauthorized ||
                         report.httpStatus == 400 || report.httpStatus == 401 ||
                         report.httpStatus == 403;
    const bool expected = probe.expect == Expect::Success ? outcome.result == ResultOk
                                                          : outcome.result != ResultOk && refused;
    outcome.verdict = expected ? Verdict::Expected : Verdict::Different;
    if (report.httpStatus != 0) outcome.detail = "HTTP " + std::to_string(report.httpStatus);
    if (!said.empty()) outcome.detail += (outcome.detail.empty() ? "" : " ") + said;
    if (outcome.detail.empty()) {
        outcome.detail = outcome.result == ResultOk ? "ok" : VendrelResultText(outcome.result);
    }
    return outcome;
}

std::vector<std::string> FamilyWords() {
    std::vector<std::string> words;
    for (const auto& probe : Probes()) {
        if (std::find(words.begin(), words.end(), probe.family) == words.end()) {
            words.push_back(probe.family);
        }
    }
    return words;
}

int Check(const Arguments& arguments) {
    std::vector<std::string> only;
    if (arguments.Has("--only")) {
        const std::string list = arguments.Value("--only");
        for (std::size_t at = 0; at <= list.size();) {
            const std::size_t comma = std::min(list.find(',', at), list.size());
            const std::string word = list.substr(at, comma - at);
            if (!word.empty()) {
                const auto known = FamilyWords();
                if (word == "nico" || word == "niconico") {
                    // Named on purpose, so say why it is not there rather than "no such family".
                    throw UsageError("--only: NicoNico has no harmless probe: its one call signs "
                                     "in with a login and password, so 'services check' leaves it "
                                     "out; try 'vendrel nico stream' with a test account");
                }
                if (std::find(known.begin(), known.end(), word) == known.end()) {
                    throw UnknownName("--only: no service family '" + word + "'", word, known);
                }
                only.push_back(word);
            }
            at = comma + 1;
        }
        if (only.empty()) throw UsageError("--only needs a comma-separated list of families");
    }
    // The Twitch calls of today send a client ID; a made-up one is enough to be refused.
    SetTwitchClientId(kProbeClientId);

    Table table("services", {{"SERVICE", "service"},
                             {"ASKED", "asked"},
                             {"VERDICT", "verdict"},
                             {"DECIDES", "decides"},
                             {"ANSWER", "answer"}});
    bool allExpected = true;
    bool onlyUnreached = true;
    for (const auto& probe : Probes()) {
        const bool named = std::find(only.begin(), only.end(), probe.family) != only.end();
        if (!only.empty() && !named) continue;
        const bool decides = only.empty() ? probe.spokenToday : true;
        const Outcome outcome = CheckOne(probe);
        if (decides && outcome.verdict != Verdict::Expected) {
            allExpected = false;
            onlyUnreached = onlyUnreached && outcome.verdict == Verdict::Unreachable;
        }
        table.Add({probe.service, probe.asks,
                   Cell(VerdictText(outcome.verdict), VerdictWord(outcome.verdict)),
                   Cell(decides),
                   Cell(outcome.detail, nlohmann::json{{"result", outcome.result},
                                                       {"resultName", VendrelResultName(outcome.result)},
                                                       {"httpStatus", outcome.httpStatus},
                                                       {"detail", outcome.detail}})});
    }
    table.Emit();
    Data()["allExpected"] = allExpected;
    if (allExpected) {
        Say("every service that decides answers as the library expects");
        return kExitOk;
    }
    const std::string message = "not every service that decides answers as the library expects";
    // The verdict is the program's own; the last probe's report does not decide it.
    ReportFailureText("services check", onlyUnreached ? ResultTransportFailed : ResultFailed,
                      message);
    return onlyUnreached ? kExitUnreachable : kExitFailed;
}

}  // namespace

const Family& ServicesFamily() {
    static const Family family{
        "services",
        "Whether the services still answer as the library expects",
        {{"check", "", 0, 0,
          {{"--only", "LIST",
            "comma-separated families to check and decide by: google, youtube, twitch, hitbox, "
            "ustream",
            false}},
          "ask each service one harmless question",
          "Sends each service one request that changes nothing and needs no account, through\n"
          "the library's own exports with credentials no service knows (a made-up client ID\n"
          "and token), so that the settings and the proxy are those of every other command:\n"
          "Google's device-code endpoint, the YouTube Data API, Twitch's ingest list, its API\n"
          "and its token validation, Hitbox's ingest list and UStream's channel list. Each is\n"
          "shown as answering as the library expects, answering differently (with the HTTP\n"
          "status and the first words of the answer), gone (404 or 410) or out of reach.\n"
          "The exit status is 0 only when every service that decides answers as expected:\n"
          "by default those that ServiceApi=current speaks (Google, YouTube, Twitch); the\n"
          "services that have closed are listed but decide only when named in --only, which\n"
          "also leaves out those not named. 3 when the only trouble is reaching them.\n",
          "services: [{service, asked, verdict (expected, different, gone, unreachable),\n"
          "decides, answer: {result, resultName, httpStatus, detail}}], allExpected",
          Check}},
    };
    return family;
}

}  // namespace vendrel::cli
