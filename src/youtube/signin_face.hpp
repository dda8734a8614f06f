#pragma once
// Google sign-in in the two faces the library speaks: the original recipes (the accounts
// host's legacy device flow, the out-of-band authorization code, the token check through
// the live broadcast list), and Google's documented endpoints of today under
// GoogleOAuthHost. The exports in oauth.cpp are written once over what the two share and
// take the face of their call from SigninFaceOfCall.
#include <string>

namespace vendrel::youtube {

struct SigninFace {
    // The device-code endpoint and the token endpoint.
    std::string (*deviceCodeUrl)();
    std::string (*tokenUrl)();
    // The device grant's poll form, from the escaped client ID, secret and device code.
    std::string (*deviceGrantForm)(const std::string& id, const std::string& secret,
                                   const std::string& escapedCode);
    // 0 when the face sends the authorization-code grant with the out-of-band redirect; else
    // the call's result, with the report saying why, before any request.
    int (*authorizationCodeGrant)();
};

// The face of the calling thread's call, as the settings pinned for it say.
const SigninFace& SigninFaceOfCall();

// The two faces (each in its own file).
extern const SigninFace kOriginalSignin;
extern const SigninFace kCurrentSignin;

}  // namespace vendrel::youtube
