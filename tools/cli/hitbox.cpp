// Hitbox: whether a token is valid and whether a user is a broadcaster.
#include <cstdio>
#include <string>

#include "cli.hpp"
#include "vendrel.h"

namespace vendrel::cli {

namespace {

// A verdict is "true" or "false": six bytes with the terminating zero.
constexpr std::size_t kVerdictCapacity = 8;

using VerdictCall = int (*)(const char*, char*, int*);

// Runs a yes/no question; the verdict text on success, else the failure is reported.
int AskVerdict(VerdictCall call, const char* function, const char* subject, bool& verdict) {
    TextBuffer<int> answer(kVerdictCapacity);
    const int result = call(subject, answer.data(), answer.size());
    if (result != ResultOk) return ReportFailure(function, result);
    verdict = answer.text() == "true";
    return kExitOk;
}

int CheckToken(const Arguments& arguments) {
    const Secret token = ReadToken(arguments);
    bool valid = false;
    const int status =
        AskVerdict(GetHITBOXCheckAccessToken, "GetHITBOXCheckAccessToken", token.c_str(), valid);
    if (status == kExitOk) std::printf("token valid: %s\n", valid ? "true" : "false");
    return status;
}

int CheckUser(const Arguments& arguments) {
    const std::string& user = arguments.Operand(0);
    bool broadcaster = false;
    const int status = AskVerdict(GetHITBOXCheckUserAccess, "GetHITBOXCheckUserAccess",
                                  user.c_str(), broadcaster);
    if (status == kExitOk) {
        PrintLine(user + " is a broadcaster: " + (broadcaster ? "true" : "false"));
    }
    return status;
}

}  // namespace

const Family& HitboxFamily() {
    static const Family family{
        "hitbox",
        "Hitbox: token and broadcaster checks",
        {
            {"check-token", "", 0, 0,
             {{"--token-file", "FILE|-",
               "file holding the authentication token; - reads standard input", true}},
             "tell whether an authentication token is valid",
             "Asks Hitbox with GetHITBOXCheckAccessToken and prints its verdict, true or\n"
             "false. An invalid token is an answer, not a failure: the exit status is 0.\n",
             CheckToken},
            {"check-user", "NAME", 1, 1, {},
             "tell whether a user is a broadcaster",
             "Asks Hitbox with GetHITBOXCheckUserAccess and prints its verdict, true or\n"
             "false. The exit status is 0 for either verdict.\n",
             CheckUser},
        },
    };
    return family;
}

}  // namespace vendrel::cli
