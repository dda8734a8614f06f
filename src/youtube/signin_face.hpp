#pragma once
// Google sign-in in the two faces the library speaks: the original recipes (the accounts
// host's legacy device flow, the out-of-band authorization code, the token check through
// the live broadcast list), and Google's documented endpoints of today under
// GoogleOAuthHost. The exports in oauth.cpp are written once over what the two share and
// take the face of their call from SigninFaceOfCall.
#include <string>

#include "core/exchange.hpp"

namespace vendrel::youtube {

// The request of a sign-in export whose answer is being read.
enum class SigninStep { DeviceCode, Poll, Refresh };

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
    // The result of a completed answer other than 200 that the poll's reading of pending and
    // slow-down left undecided.
    int (*refused)(const Answer& answer, SigninStep step);
    // 0, or ResultBufferTooSmall (each short capacity given what it needs) when the poll's
    // buffers could not take the tokens Google hands out only once; checked before any request.
    int (*pollRoom)(unsigned int* accessTokenSize, unsigned int* refreshTokenSize);
    // Whether Google accepts an access token for YouTube.
    int (*checkToken)(const char* accessToken, int* valid);
    // Revokes a token (and the grant behind it).
    int (*revoke)(const char* token);
};

// The face of the calling thread's call, as the settings pinned for it say.
const SigninFace& SigninFaceOfCall();

// The two faces (each in its own file).
extern const SigninFace kOriginalSignin;
extern const SigninFace kCurrentSignin;

}  // namespace vendrel::youtube
