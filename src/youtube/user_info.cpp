// Who is signed in: the Google account's display name and e-mail address from Google's
// user-info endpoint. The token must carry the user-info scopes (the full device-code
// request asks for them, the upload-only one does not).
#include <string>

#include "core/buffer_forms.hpp"
#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "parse/json_extract.hpp"
#include "vendrel.h"
#include "youtube/api.hpp"

using namespace vendrel;

namespace {

struct Account {
    std::string name, email;  // empty when not found
    bool nameFound = false, emailFound = false;

    bool Complete() const { return nameFound && emailFound; }
};

// 0 with what the answer names, or the call's result: the exchange's own code, -5 for
// 401, -8 for 403, -1 for any other status than 200.
int ReadAccount(const char* accessToken, Account& account) {
    const Answer answer = Exchange(youtube::WithBearer(
        Request::Get(HttpsUrl(Setting::GoogleApisHost, "/oauth2/v2/userinfo")), accessToken));
    if (!answer) return answer.code();
    if (answer.status() == 401) return ResultUnauthorized;
    if (answer.status() == 403) return ResultForbidden;
    if (answer.status() != 200) return ResultFailed;
    account.emailFound = JsonStringAfterKey(answer.body(), "email", account.email) == kJsonFound;
    account.nameFound = JsonStringAfterKey(answer.body(), "name", account.name) == kJsonFound;
    return ResultOk;
}

bool Fits(const std::string& value, unsigned int capacity) { return value.size() < capacity; }

}  // namespace

extern "C" {

VENDREL_API int VENDREL_CALL GetYoutubeUserInfo(const char* accessToken, char* name,
                                                unsigned int* nameSize, char* email,
                                                unsigned int* emailSize) {
    if (!accessToken || !name || !nameSize || !email || !emailSize) return ResultInvalidArgument;
    return GuardedCall([&]() -> int {
        Account account;
        if (const int failed = ReadAccount(accessToken, account)) return failed;
        // A missing value counts as empty: it gives -4 only when both buffers could hold
        // what there is, and otherwise both needed sizes are written.
        if (!account.Complete() && Fits(account.name, *nameSize) &&
            Fits(account.email, *emailSize)) {
            return ResultValueMissing;
        }
        return WriteTwoValues(account.name, name, nameSize, account.email, email, emailSize);
    });
}

VENDREL_API int VENDREL_CALL GetYoutubeUserName(const char* accessToken, char* name,
                                                unsigned int* nameSize) {
    if (!accessToken || !name || !nameSize) return ResultInvalidArgument;
    return GuardedCall([&]() -> int {
        Account account;
        if (const int failed = ReadAccount(accessToken, account)) return failed;
        // The e-mail address is still required, whatever its length.
        if (!account.Complete() && Fits(account.name, *nameSize)) return ResultValueMissing;
        return WriteNeededOnShortfall(account.name, name, nameSize);
    });
}

}  // extern "C"
