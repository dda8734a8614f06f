/*
 * The public header as a C host sees it: it must compile as plain C (C99 and later, with
 * pedantic warnings as errors), every export must carry the signature hosts are written
 * against, and the records must have the layout hosts allocate.
 *
 * The signatures are checked in unevaluated contexts only, so this program references no
 * export at link time; whether the library defines and exports each one is checked
 * against the shared library's symbol table separately, and that this list names every export
 * the header declares by tests/check_header.cmake.
 */
#include "vendrel.h"

#include <stddef.h>
#include <stdio.h>

#ifdef VENDREL_HEADER_C_FALSE_ASSERT
/* Built only by the check that a failing layout assertion stops the compilation. */
VENDREL_STATIC_ASSERT(sizeof(YoutubeCategory) == 1, deliberately_false);
#endif

/* The host's view of every export. A mismatch with the header (argument type, order,
   result type or calling convention) is a compile error: C11 finds no matching
   association, and C99 rejects the comparison of distinct pointer types. */
#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define SIGNATURE_CHECK(name) _Generic(&name, name##_host_view: 1)
#else
#define SIGNATURE_CHECK(name) sizeof(&name == (name##_host_view)0)
#endif
#define EXPECT_SIGNATURE(name, result, parameters)                 \
    typedef result(VENDREL_CALL* name##_host_view) parameters;      \
    typedef char name##_signature_matches[SIGNATURE_CHECK(name)]

EXPECT_SIGNATURE(SetVendrelProxy, int, (const char*));
EXPECT_SIGNATURE(GetVendrelProxy, int, (char*, int*));
EXPECT_SIGNATURE(HelloWorld, int, (void));
EXPECT_SIGNATURE(SetVendrelSetting, int, (const char*, const char*));
EXPECT_SIGNATURE(GetVendrelSetting, int, (const char*, char*, unsigned int*));
EXPECT_SIGNATURE(GetVendrelSettingInfo, int, (int, char*, int, int*));
EXPECT_SIGNATURE(VendrelResultName, const char*, (int));
EXPECT_SIGNATURE(VendrelResultText, const char*, (int));
EXPECT_SIGNATURE(GetVendrelVersion, const char*, (int*, int*, int*));
EXPECT_SIGNATURE(GetVendrelLastCallReport, int, (VendrelCallReport*));
EXPECT_SIGNATURE(GetVendrelLastCallRetryAfter, int, (int*));

EXPECT_SIGNATURE(SetTwitchClientId, int, (const char*));
EXPECT_SIGNATURE(GetTwitchIngestServerCount, int, (int*));
EXPECT_SIGNATURE(GetTwitchIngestServer, int,
                 (unsigned int, char*, unsigned int*, char*, unsigned int*));
EXPECT_SIGNATURE(GetTwitchStreamKeybyImplicitGrant, int, (const char*, char*, unsigned int*));
EXPECT_SIGNATURE(GetTwitchChannelInfo, int,
                 (const char*, char*, unsigned int*, char*, unsigned int*, char*,
                  unsigned int*));
EXPECT_SIGNATURE(SetTwitchChannelInfo, int,
                 (const char*, const char*, const char*, const char*));
EXPECT_SIGNATURE(SearchTwitchCategories, int, (const char*, const char*, TwitchCategory*, int*));
EXPECT_SIGNATURE(GetTwitchStreamStatus, int, (const char*, const char*, TwitchStreamStatus*));
EXPECT_SIGNATURE(GetJustinTVStreamKey, int,
                 (const char*, const char*, char*, unsigned int*));
EXPECT_SIGNATURE(SendTwitchDeviceCodeRequest, int, (const char*, const char*, TwitchDeviceCode*));
EXPECT_SIGNATURE(GetTwitchDeviceAccessToken, int,
                 (const char*, const char*, const char*, char*, unsigned int*, char*,
                  unsigned int*, int*));
EXPECT_SIGNATURE(RefreshTwitchAccessToken, int,
                 (const char*, const char*, const char*, char*, unsigned int*, char*,
                  unsigned int*, int*));
EXPECT_SIGNATURE(CheckTwitchAccessToken, int,
                 (const char*, char*, unsigned int*, char*, unsigned int*, char*, unsigned int*,
                  int*));
EXPECT_SIGNATURE(RevokeTwitchToken, int, (const char*, const char*));
EXPECT_SIGNATURE(InitPingService, PingService*, (const char*, const char*));
EXPECT_SIGNATURE(TwitchPing, int, (const char*, const char*, int*));
EXPECT_SIGNATURE(DoTwitchPing, int, (PingService*, int*, int*, double*));
EXPECT_SIGNATURE(ClosePingService, int, (PingService*));

EXPECT_SIGNATURE(GetHITBOXCheckAccessToken, int, (const char*, char*, int*));
EXPECT_SIGNATURE(GetHITBOXCheckUserAccess, int, (const char*, char*, int*));
EXPECT_SIGNATURE(GetHitBoxAccessTokenByAccount, int,
                 (const char*, const char*, char*, unsigned int*));
EXPECT_SIGNATURE(GetHitBoxAccessToken, int, (const char*, char*, unsigned int*));
EXPECT_SIGNATURE(GetHitBoxUserName, int, (const char*, char*, unsigned int*));
EXPECT_SIGNATURE(GetHITBOXIngestServerCount, int, (int*));
EXPECT_SIGNATURE(GetHITBOXIngestServer, int,
                 (int, char*, unsigned int*, char*, unsigned int*));
EXPECT_SIGNATURE(GetHitBoxStreamKey, int,
                 (const char*, const char*, char*, unsigned int*));

EXPECT_SIGNATURE(GetUStreamAccessToken, int,
                 (const char*, const char*, char*, unsigned int*));
EXPECT_SIGNATURE(GetUStreamChannelCount, int, (const char*, int*));
EXPECT_SIGNATURE(GetUStreamChannelInfo, int,
                 (const char*, int, char*, unsigned int*, char*, unsigned int*));
EXPECT_SIGNATURE(GetUStreamChannelUrl, int,
                 (const char*, const char*, char*, unsigned int*));
EXPECT_SIGNATURE(GetUStreamChannelList, int, (const char*, int*, UStreamChannelEntry**));
EXPECT_SIGNATURE(FreeUStreamChannelList, int, (UStreamChannelEntry**));
EXPECT_SIGNATURE(GetUStreamChannelCountBy3rdParty, int, (const char*, int*));
EXPECT_SIGNATURE(GetUStreamChannelNameBy3rdParty, int,
                 (const char*, int, char*, unsigned int*));
EXPECT_SIGNATURE(GetUStreamUrlStreamBy3rdParty, int,
                 (const char*, const char*, const char*, char*, int*, char*, int*));
EXPECT_SIGNATURE(GetUStreamUrlStream, int,
                 (const char*, const char*, const char*, char*, unsigned int*, char*,
                  unsigned int*));

EXPECT_SIGNATURE(GetNicoNicoStreamURLandURL, int,
                 (const char*, const char*, char*, unsigned int*, char*, unsigned int*,
                  int*));

EXPECT_SIGNATURE(SendYoutubeOauth2Request, int, (const char*, YoutubeDeviceCode*));
EXPECT_SIGNATURE(SendYoutubeUploadOauth2Request, int, (const char*, YoutubeDeviceCode*));
EXPECT_SIGNATURE(GetYoutubeAccessToken, int,
                 (const YoutubeOauth2Client*, const char*, char*, unsigned int*, int*, char*,
                  unsigned int*));
EXPECT_SIGNATURE(RefreshYoutubeAccessToken, int,
                 (const YoutubeOauth2Client*, const char*, char*, unsigned int*, int*));
EXPECT_SIGNATURE(CheckYoutubeAccessTokenValid, int,
                 (const YoutubeOauth2Client*, const char*, int*));
EXPECT_SIGNATURE(RevokeYoutubeToken, int, (const char*));
EXPECT_SIGNATURE(GetYoutubeUserInfo, int,
                 (const char*, char*, unsigned int*, char*, unsigned int*));
EXPECT_SIGNATURE(GetYoutubeUserName, int, (const char*, char*, unsigned int*));

EXPECT_SIGNATURE(GetYoutubeBroadcastList, YoutubeBroadcastList*,
                 (const YoutubeOauth2Client*, const char*, int*));
EXPECT_SIGNATURE(GetYoutubeBroadcastInfo, int,
                 (const YoutubeBroadcastList*, unsigned int, YoutubeBroadcastInfo*));
EXPECT_SIGNATURE(FreeYoutubeBroadcastList, int, (YoutubeBroadcastList*));
EXPECT_SIGNATURE(SetYoutubeBroadcastInfo, int,
                 (const YoutubeOauth2Client*, const char*, const YoutubeBroadcastInfo*));
EXPECT_SIGNATURE(GetYoutubeStreamInfo, int,
                 (const YoutubeOauth2Client*, const char*, const char*, YoutubeStreamInfo*));
EXPECT_SIGNATURE(GetYoutubeStreamHealth, int,
                 (const YoutubeOauth2Client*, const char*, const char*, YoutubeStreamHealth*));
EXPECT_SIGNATURE(SetYoutubeStreamInfo, int,
                 (const YoutubeOauth2Client*, const char*, const char*, const char*));
EXPECT_SIGNATURE(GetDefaultStreamEX, int,
                 (const YoutubeOauth2Client*, const char*, YoutubeBroadcastInfo*,
                  YoutubeStreamInfo*));
EXPECT_SIGNATURE(CreateStreamNow, int,
                 (const YoutubeOauth2Client*, const char*, YoutubeBroadcastInfo*,
                  YoutubeStreamInfo*, const YoutubeVideoInfo*, char*));
EXPECT_SIGNATURE(SetYoutubeLiveStatus, int,
                 (const YoutubeOauth2Client*, const char*, const char*, int));
EXPECT_SIGNATURE(GetYoutubeBroadcastEventStatus, int,
                 (const YoutubeOauth2Client*, const char*, const char*, const char*, int*,
                  int*));
EXPECT_SIGNATURE(DeleteYoutubeBroadcastEvent, int,
                 (const YoutubeOauth2Client*, const char*, const char*, const char*));
EXPECT_SIGNATURE(StartYoutubeStreaming, int, (void));
EXPECT_SIGNATURE(GetYoutubeBroadcastVideoInfo, int,
                 (const YoutubeOauth2Client*, const char*, const char*, YoutubeVideoInfo*));
EXPECT_SIGNATURE(SetYoutubeBroadcastVideoInfo, int,
                 (const YoutubeOauth2Client*, const char*, const char*,
                  const YoutubeVideoInfo*));
EXPECT_SIGNATURE(GetYoutubeCategoryList, int,
                 (const YoutubeOauth2Client*, const char*, const char*, const char*,
                  YoutubeCategory*, int*));
EXPECT_SIGNATURE(GetYoutubeCategoryListEx, int,
                 (const YoutubeOauth2Client*, const char*, const char*, const char*,
                  YoutubeCategory*, int, int*));
EXPECT_SIGNATURE(CreateYoutubeBroadcastEvent, int,
                 (const YoutubeOauth2Client*, const char*, YoutubeBroadcastInfo*,
                  YoutubeStreamInfo*, const YoutubeVideoInfo*, int));
EXPECT_SIGNATURE(CreateYoutubeBroadcastEventEx, int,
                 (const YoutubeOauth2Client*, const char*, YoutubeBroadcastEvent*,
                  YoutubeStreamInfo*, const YoutubeVideoInfo*));

EXPECT_SIGNATURE(GetCdnSupportVideoFormat, int, (unsigned int, int*));
EXPECT_SIGNATURE(GetCdnRecommendationList, int,
                 (unsigned int, int, CdnRecommendationList**, int*));
EXPECT_SIGNATURE(GetCdnRecommendation, int,
                 (const CdnRecommendationList*, unsigned int, CdnRecommendationItem*));
EXPECT_SIGNATURE(FreeCdnRecommendationList, int, (CdnRecommendationList*));

/* Result codes as the host switches on them: constant expressions with these values. */
static int IsKnownResult(int code) {
    switch (code) {
    case ResultSlowDown: return code == 2;
    case ResultPending: return code == 1;
    case ResultOk: return code == 0;
    case ResultFailed: return code == -1;
    case ResultInvalidArgument: return code == -2;
    case ResultTransportFailed: return code == -3;
    case ResultValueMissing: return code == -4;
    case ResultUnauthorized: return code == -5;
    case ResultBufferTooSmall: return code == -6;
    case ResultForbidden: return code == -8;
    case ResultLoginTicketMissing: return code == -9;
    case ResultClientUnavailable: return code == -10;
    case ResultOutOfMemory: return code == -11;
    case ResultStartTimeRejected: return code == -13;
    case ResultEndTimeRejected: return code == -14;
    case ResultValueRejected: return code == -15;
    case ResultStreamKeyMissing: return code == -16;
    case ResultEmbedSettingRejected: return code == -17;
    default: return 0;
    }
}

/* Sizes and offsets that hosts hard-code when they allocate records. */
struct Layout {
    const char* what;
    size_t actual;
    size_t expected;
};

int main(void) {
    static const int results[] = {2, 1, 0, -1, -2, -3, -4, -5, -6, -8, -9, -10, -11,
                                  -13, -14, -15, -16, -17};
    static const struct Layout layouts[] = {
        {"IngestServerEntry", sizeof(IngestServerEntry), 256},
        {"UStreamChannelEntry", sizeof(UStreamChannelEntry), 276},
        {"YoutubeOauth2Client", sizeof(YoutubeOauth2Client), 772},
        {"YoutubeOauth2Client.flowKind", offsetof(YoutubeOauth2Client, flowKind), 768},
        {"YoutubeDeviceCode", sizeof(YoutubeDeviceCode), 540},
        {"YoutubeDeviceCode.verificationUrl", offsetof(YoutubeDeviceCode, verificationUrl), 276},
        {"YoutubeDeviceCode.interval", offsetof(YoutubeDeviceCode, interval), 536},
        {"YoutubeBroadcastInfo", sizeof(YoutubeBroadcastInfo), 11032},
        {"YoutubeBroadcastInfo.privacyStatus", offsetof(YoutubeBroadcastInfo, privacyStatus), 11008},
        {"YoutubeBroadcastInfo.enableEmbed", offsetof(YoutubeBroadcastInfo, enableEmbed), 11020},
        {"YoutubeBroadcastInfo.recordFromStart", offsetof(YoutubeBroadcastInfo, recordFromStart), 11028},
        {"YoutubeStreamInfo", sizeof(YoutubeStreamInfo), 3082},
        {"YoutubeStreamInfo.backupIngestionAddress", offsetof(YoutubeStreamInfo, backupIngestionAddress), 2058},
        {"YoutubeVideoInfo", sizeof(YoutubeVideoInfo), 522},
        {"YoutubeCategory", sizeof(YoutubeCategory), 266},
        {"YoutubeBroadcastEvent", sizeof(YoutubeBroadcastEvent), 11288},
        {"YoutubeBroadcastEvent.scheduledEndTime", offsetof(YoutubeBroadcastEvent, scheduledEndTime), 11146},
        {"YoutubeBroadcastEvent.enableEmbed", offsetof(YoutubeBroadcastEvent, enableEmbed), 11276},
        {"CdnRecommendationItem", sizeof(CdnRecommendationItem), 140},
        {"CdnRecommendationItem.valueType", offsetof(CdnRecommendationItem, valueType), 132},
        {"CdnRecommendationList.items", offsetof(CdnRecommendationList, items), sizeof(void*)},
        {"YoutubeBroadcastList.items", offsetof(YoutubeBroadcastList, items), sizeof(void*)},
        {"VendrelCallReport", sizeof(VendrelCallReport), 1684},
        {"VendrelCallReport.httpStatus", offsetof(VendrelCallReport, httpStatus), 392},
        {"VendrelCallReport.serviceMessage", offsetof(VendrelCallReport, serviceMessage), 912},
        {"VendrelCallReport.result", offsetof(VendrelCallReport, result), 1680},
    };
    int failures = 0;
    size_t i;
    for (i = 0; i < sizeof(results) / sizeof(results[0]); ++i) {
        if (!IsKnownResult(results[i])) {
            printf("result code %d has the wrong name\n", results[i]);
            ++failures;
        }
    }
    if (IsKnownResult(-7) || IsKnownResult(-12)) {
        printf("-7 and -12 must not be result codes\n");
        ++failures;
    }
    for (i = 0; i < sizeof(layouts) / sizeof(layouts[0]); ++i) {
        if (layouts[i].actual != layouts[i].expected) {
            printf("%s: %lu, expected %lu\n", layouts[i].what, (unsigned long)layouts[i].actual,
                   (unsigned long)layouts[i].expected);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
