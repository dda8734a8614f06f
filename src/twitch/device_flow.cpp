// Twitch's device code grant: the device code, the token poll, the refresh and the token
// validation, at the TwitchIdHost setting.
#include "core/call_frame.hpp"
#include "vendrel.h"

using namespace vendrel;

extern "C" {

VENDREL_API int VENDREL_CALL SendTwitchDeviceCodeRequest(const char* clientId, const char* scopes,
                                                         TwitchDeviceCode* code) {
    return ReportedCall("SendTwitchDeviceCodeRequest", [&]() -> int {
        if (!clientId || !scopes || !code) return ResultInvalidArgument;
        return ResultFailed;
    });
}

VENDREL_API int VENDREL_CALL GetTwitchDeviceAccessToken(const char* clientId, const char* scopes,
                                                        const char* deviceCode, char* accessToken,
                                                        unsigned int* accessTokenSize,
                                                        char* refreshToken,
                                                        unsigned int* refreshTokenSize,
                                                        int* expiresIn) {
    return ReportedCall("GetTwitchDeviceAccessToken", [&]() -> int {
        if (!clientId || !scopes || !deviceCode || !accessToken || !accessTokenSize ||
            !refreshToken || !refreshTokenSize || !expiresIn) {
            return ResultInvalidArgument;
        }
        return ResultFailed;
    });
}

VENDREL_API int VENDREL_CALL RefreshTwitchAccessToken(const char* clientId, const char* clientSecret,
                                                      const char* refreshToken, char* accessToken,
                                                      unsigned int* accessTokenSize,
                                                      char* newRefreshToken,
                                                      unsigned int* newRefreshTokenSize,
                                                      int* expiresIn) {
    return ReportedCall("RefreshTwitchAccessToken", [&]() -> int {
        (void)clientSecret;
        if (!clientId || !refreshToken || !accessToken || !accessTokenSize || !newRefreshToken ||
            !newRefreshTokenSize || !expiresIn) {
            return ResultInvalidArgument;
        }
        return ResultFailed;
    });
}

VENDREL_API int VENDREL_CALL CheckTwitchAccessToken(const char* accessToken, char* login,
                                                    unsigned int* loginSize, char* userId,
                                                    unsigned int* userIdSize, char* scopes,
                                                    unsigned int* scopesSize, int* expiresIn) {
    return ReportedCall("CheckTwitchAccessToken", [&]() -> int {
        if (!accessToken || !login || !loginSize || !userId || !userIdSize || !scopes ||
            !scopesSize || !expiresIn) {
            return ResultInvalidArgument;
        }
        return ResultFailed;
    });
}

}  // extern "C"
