// Google sign-in as the recipes first wrote it: the accounts host's legacy paths, the
// device grant's code named "code" with the grant type of the DeviceGrantType setting, and
// the out-of-band authorization code sent as asked. Frozen: every request byte for byte.
#include "core/exchange.hpp"
#include "core/text.hpp"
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

}  // namespace

const SigninFace kOriginalSignin = {DeviceCodeUrl, TokenUrl, DeviceGrantForm,
                                    AuthorizationCodeGrant};

}  // namespace vendrel::youtube
