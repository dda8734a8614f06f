// Google sign-in as the recipes first wrote it: the accounts host's legacy paths, the
// device grant's code named "code" with the grant type of the DeviceGrantType setting, the
// out-of-band authorization code sent as asked, and the token check through the YouTube
// API. Frozen: every request byte for byte.
#include "core/call_report.hpp"
#include "core/exchange.hpp"
#include "core/text.hpp"
#include "vendrel.h"
#include "youtube/api.hpp"
#include "youtube/signin_face.hpp"

namespace vendrel::youtube {
namespace {

std::string DeviceCodeUrl() { return HttpsUrl(Setting::GoogleAccountsHost, "/o/oauth2/device/code"); }

std::string TokenUrl() { return HttpsUrl(Setting::GoogleAccountsHost, "/o/oauth2/token"); }

std::string DeviceGrantForm(const std::string& id, const std::string& secret,
                            const std::string& escapedCode) {
    return Format("client_id=%s&client_secret=%s&code=%s&grant_type=%s", id.c_str(),
                  secret.c_str(), escapedCode.c_str(),
                  GetSetting(Setting::DeviceGrantType).c_str());
}

int AuthorizationCodeGrant() { return 0; }

// Anything but 200 is a failure, whatever the body says.
int Refused(const Answer&, SigninStep) { return ResultFailed; }

// The tokens are asked for whatever room the caller has.
int PollRoom(unsigned int*, unsigned int*) { return ResultOk; }

// The status alone tells; the body is never read. A status other than 401 and 403 is a
// verdict, not a failure.
int CheckToken(const char* accessToken, int* valid) {
    const Answer answer = Exchange(WithWriteHead(
        Request::Get(ApiUrl("/youtube/v3/liveBroadcasts?part=id&mine=true")), accessToken));
    if (!answer.Completed()) return answer.code();
    *valid = answer.status() == 200 ? 1 : 0;
    return ApiStatusResult(answer, ResultOk);
}

int Revoke(const char*) {
    report::Refusal("the original recipes have no sign-out; set ServiceApi to current");
    return ResultInvalidArgument;
}

}  // namespace

const SigninFace kOriginalSignin = {DeviceCodeUrl, TokenUrl, DeviceGrantForm, AuthorizationCodeGrant,
                                    Refused,       PollRoom, CheckToken,      Revoke};

}  // namespace vendrel::youtube
