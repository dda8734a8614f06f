# Build-time defaults of the library's settings. Every one can be changed at run time through
# SetVendrelSetting; an empty value there restores the default chosen here. Credentials have
# no default: pass them with -D when a build should carry them.
set(VENDREL_DEFAULT_SETTINGS
  GoogleAccountsHost   "accounts.google.com"
  GoogleApisHost       "www.googleapis.com"
  TwitchApiHost        "api.twitch.tv"
  TwitchWebHost        "www.justin.tv"
  HitboxApiHost        "api.hitbox.tv"
  UStreamWebHost       "www.ustream.tv"
  UStreamApiHost       "api.ustream.tv"
  UStreamGatewayHost   "rgw.ustream.tv"
  NicoSecureHost       "secure.nicovideo.jp"
  NicoLiveHost         "live.nicovideo.jp"
  TwitchIngestHost     "ingest.twitch.tv"
  TwitchIdHost         "id.twitch.tv"
  GoogleOAuthHost      "oauth2.googleapis.com"
  NicoSecurePort       "443"
  NicoLivePort         "80"
  DeviceGrantType      "http://oauth.net/grant_type/device/1.0"
  UStreamClientId      ""
  UStreamClientCredential ""
  HitboxAppToken       ""
  HitboxAppHash        ""
  CaBundle             ""
  ServiceApi           "current"
  TlsRevocation        "best-effort"
  IngestProtocol       "rtmp"
  YoutubeLatency       "low"
  YoutubeMadeForKids   "unset"
)

set(VENDREL_DEFAULT_DEFINITIONS)
list(LENGTH VENDREL_DEFAULT_SETTINGS _count)
math(EXPR _last "${_count} - 1")
foreach(_i RANGE 0 ${_last} 2)
  math(EXPR _j "${_i} + 1")
  list(GET VENDREL_DEFAULT_SETTINGS ${_i} _name)
  list(GET VENDREL_DEFAULT_SETTINGS ${_j} _value)
  set(VENDREL_DEFAULT_${_name} "${_value}" CACHE STRING "Default of the ${_name} setting")
  list(APPEND VENDREL_DEFAULT_DEFINITIONS "VENDREL_DEFAULT_${_name}=\"${VENDREL_DEFAULT_${_name}}\"")
endforeach()
