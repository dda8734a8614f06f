// Google sign-in as Google documents it today
// (developers.google.com/identity/protocols/oauth2/limited-input-device): the device flow's
// endpoints under GoogleOAuthHost, the device code named "device_code" with the registered
// grant type, and no out-of-band authorization code (blocked for every client).
#include "core/call_report.hpp"
#include "core/exchange.hpp"
#include "core/text.hpp"
#include "vendrel.h"
#include "youtube/signin_face.hpp"

namespace vendrel::youtube {
namespace {

// The grant type of the documented device flow (RFC 8628).
constexpr const char* kDeviceGrantType = "urn:ietf:params:oauth:grant-type:device_code";

constexpr const char* kOutOfBandBlocked =
    "Google blocks the authorization code grant with the out-of-band redirect "
    "(urn:ietf:wg:oauth:2.0:oob) for every client since 31 January 2023; use the device "
    "grant (flowKind 0)";

std::string DeviceCodeUrl() { return HttpsUrl(Setting::GoogleOAuthHost, "/device/code"); }

std::string TokenUrl() { return HttpsUrl(Setting::GoogleOAuthHost, "/token"); }

std::string DeviceGrantForm(const std::string& id, const std::string& secret,
                            const std::string& escapedCode) {
    return Format("client_id=%s&client_secret=%s&device_code=%s&grant_type=%s", id.c_str(),
                  secret.c_str(), escapedCode.c_str(), kDeviceGrantType);
}

// Asking would only spend the user's code.
int AuthorizationCodeGrant() {
    report::Step("authorization code grant");
    report::ServiceError("", kOutOfBandBlocked);
    return ResultInvalidArgument;
}

}  // namespace

const SigninFace kCurrentSignin = {DeviceCodeUrl, TokenUrl, DeviceGrantForm,
                                   AuthorizationCodeGrant};

}  // namespace vendrel::youtube
