// Who is signed in: the Google account's display name and e-mail address from Google's
// user-info endpoint. The token must carry the user-info scopes (the full device-code
// request asks for them, the upload-only one does not).
#include <string>

#include "core/buffer_forms.hpp"
#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/record_fields.hpp"
#include "parse/json_extract.hpp"
#include "vendrel.h"
#include "youtube/api.hpp"

using namespace vendrel;
using namespace vendrel::youtube;

namespace {

struct Account {
    std::string name, email;  // empty when not found
    bool nameFound = false, emailFound = false;

    bool Complete() const { return nameFound && emailFound; }
};

// 0 with what the answer names, or the call's result: the exchange's own code, -5 for
// 401, -8 for 403, -1 for any other status than 200.
int ReadAccount(const char* accessToken, Account& account) {
    const Answer answer = ApiGet(accessToken, "/oauth2/v2/userinfo");
    if (const int failed = ApiStatusResult(answer)) return failed;
    account.emailFound = JsonStringAfterKey(answer.body(), "email", account.email) == JsonResult::Found;
    account.nameFound = JsonStringAfterKey(answer.body(), "name", account.name) == JsonResult::Found;
    return ResultOk;
}

}  // namespace

extern "C" {

VENDREL_API int VENDREL_CALL GetYoutubeUserInfo(const char* accessToken, char* name,
                                                unsigned int* nameSize, char* email,
                                                unsigned int* emailSize) {
    return ReportedCall("GetYoutubeUserInfo", [&]() -> int {
        if (!accessToken || !name || !nameSize || !email || !emailSize) return ResultInvalidArgument;
        Account account;
        if (const int failed = ReadAccount(accessToken, account)) return failed;
        // A missing value counts as empty: it gives -4 only when both buffers could hold
        // what there is, and otherwise both needed sizes are written.
        const OutValue<unsigned int> values[] = {
            {account.name, account.nameFound, name, nameSize},
            {account.email, account.emailFound, email, emailSize},
        };
        if (!AllFit(values)) return WriteAllNeeded(values);
        if (!AllFound(values)) return ResultValueMissing;
        return CopyAll(values, false);
    });
}

VENDREL_API int VENDREL_CALL GetYoutubeUserName(const char* accessToken, char* name,
                                                unsigned int* nameSize) {
    return ReportedCall("GetYoutubeUserName", [&]() -> int {
        if (!accessToken || !name || !nameSize) return ResultInvalidArgument;
        Account account;
        if (const int failed = ReadAccount(accessToken, account)) return failed;
        // The e-mail address is still required, whatever its length.
        if (!account.Complete() && Fits(account.name, *nameSize)) return ResultValueMissing;
        return WriteNeededOnShortfall(account.name, name, nameSize);
    });
}

}  // extern "C"
