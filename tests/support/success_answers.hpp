#pragma once
// A success answer for every request of every service, by method and path, for tests that
// run every export against one HTTPS and one plain fake server (the third-party UStream XML
// and the gateway over plain HTTP, like NicoNico's live host and Twitch's web host). Twitch's
// identity service answers as dev.twitch.tv/docs/authentication/getting-tokens-oauth/ (the
// device code grant flow) and dev.twitch.tv/docs/authentication/validate-tokens/ show.
#include <string>

#include "fake_server/fake_server.hpp"

namespace vendrel::test {

inline std::string TwitchIngests() {
    std::string body = "{\"ingests\":[";
    for (int i = 0; i < 3; ++i) {
        if (i) body += ",";
        body += "{\"_id\":" + std::to_string(i) + ",\"name\":\"Twitch " + std::to_string(i) +
                "\",\"url_template\":\"rtmp://t" + std::to_string(i) + ".example/app/{stream_key}\"}";
    }
    return body + "]}";
}

inline std::string HitboxIngests() {
    std::string body = "{\"list\":[";
    for (int i = 0; i < 3; ++i) {
        if (i) body += ",";
        body += "{\"ingest_location\":\"Hitbox " + std::to_string(i) +
                "\",\"ingest_url\":\"rtmp:\\/\\/h" + std::to_string(i) + ".example\\/push\"}";
    }
    return body + "]}";
}

inline std::string UStreamChannel(const std::string& key, const std::string& title) {
    return "<array key=\"" + key + "\"><id>1</id><title>" + title + "</title><url>http://u/" + key +
           "</url><broadcast_urls><array>rtmp://f/" + key + "</array></broadcast_urls></array>";
}

inline const std::string kUStreamChannels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml><channels>" + UStreamChannel("k1", "First") +
    UStreamChannel("k2", "Second &amp; more") + UStreamChannel("k3", "Third") + "</channels></xml>";

inline std::string Broadcast(const std::string& id, const std::string& lifeCycle) {
    return "{\"kind\":\"youtube#liveBroadcast\",\"id\":\"" + id + "\",\"snippet\":{\"channelId\":\"ch-1\","
           "\"title\":\"T " + id + "\",\"description\":\"D " + id + "\"},\"status\":{\"lifeCycleStatus\":\"" +
           lifeCycle + "\",\"privacyStatus\":\"unlisted\"},\"contentDetails\":{\"boundStreamId\":\"s1\","
           "\"enableEmbed\": true,\"enableDvr\": false,\"recordFromStart\":true}}";
}

inline const std::string kBroadcasts =
    "{\"kind\":\"youtube#liveBroadcastListResponse\",\"pageInfo\":{\"totalResults\":3,"
    "\"resultsPerPage\":50},\"items\":[" + Broadcast("b1", "ready") + "," + Broadcast("b2", "testing") + "," +
    Broadcast("b3", "live") + "]}";

inline const std::string kStream =
    "{\"items\":[{\"id\":\"s1\",\"snippet\":{\"channelId\":\"ch-1\"},\"cdn\":{\"format\":\"1080p\","
    "\"ingestionType\":\"rtmp\",\"ingestionInfo\":{\"streamName\":\"key-1\",\"ingestionAddress\":"
    "\"rtmp:\\/\\/a.rtmp.youtube.com\\/live2\",\"backupIngestionAddress\":"
    "\"rtmp:\\/\\/b.rtmp.youtube.com\\/live2?backup=1\"}},\"status\":{\"streamStatus\":\"active\"}}]}";

inline const std::string kVideo =
    "{\"items\":[{\"id\":\"v1\",\"snippet\":{\"channelId\":\"c\",\"title\":\"Old title\","
    "\"description\":\"It's \\\"new\\\"\\nline\",\"tags\":[\"x\",\"y\"],\"categoryId\":\"20\"}}]}";

inline const std::string kCategories =
    "{\"items\":[{\"id\":\"1\",\"snippet\":{\"title\":\"Film\",\"assignable\": true}},"
    "{\"id\":\"2\",\"snippet\":{\"title\":\"Autos\",\"assignable\": false}},"
    "{\"id\":\"10\",\"snippet\":{\"title\":\"Music\",\"assignable\": true}}]}";

inline fake::ScriptedAnswer SuccessAnswer(const fake::ReceivedRequest& request) {
    std::string t = request.target;
    if (t.rfind("http://", 0) == 0) t.erase(0, t.find('/', 7));
    const std::string path = t.substr(0, t.find('?'));
    const std::string key = request.method + " " + path;
    const auto starts = [&](const char* prefix) { return path.rfind(prefix, 0) == 0; };
    // Twitch
    if (starts("/kraken/ingests")) return fake::ScriptedAnswer::Ok(TwitchIngests());
    if (key == "GET /kraken/channel") {
        return fake::ScriptedAnswer::Ok("{\"_id\":1,\"display_name\":\"Streamer\",\"status\":\"Live now\","
                                  "\"game\":\"Chess\",\"stream_key\":1,\"stream_key\":\"live_1_key\"}");
    }
    if (starts("/kraken/channels/")) return fake::ScriptedAnswer::Ok("{\"status\":\"s\",\"game\":\"g\"}");
    if (starts("/live/stream_key")) return fake::ScriptedAnswer::Ok("live_123_key");
    // Twitch as it answers today: the ingest host, Helix, and the identity service (whose
    // token endpoint shares its path with UStream's; Twitch's forms name their grant)
    if (key == "GET /ingests") return fake::ScriptedAnswer::Ok(TwitchIngests());
    if (key == "GET /helix/users") {
        return fake::ScriptedAnswer::Ok("{\"data\":[{\"id\":\"141981764\",\"login\":\"streamer\",\"display_name\":\"Streamer\"}]}");
    }
    if (key == "GET /helix/streams/key") return fake::ScriptedAnswer::Ok("{\"data\":[{\"stream_key\":\"live_1_key\"}]}");
    if (key == "GET /helix/channels") {
        return fake::ScriptedAnswer::Ok("{\"data\":[{\"broadcaster_id\":\"141981764\",\"game_name\":\"Chess\",\"title\":\"Live now\"}]}");
    }
    if (key == "GET /helix/games") return fake::ScriptedAnswer::Ok("{\"data\":[{\"id\":\"743\",\"name\":\"Chess\"}]}");
    if (key == "PATCH /helix/channels") return fake::ScriptedAnswer::Status(204);
    if (key == "GET /helix/search/categories") {
        return fake::ScriptedAnswer::Ok("{\"data\":[{\"box_art_url\":\"https://static-cdn.jtvnw.net/ttv-boxart/743-52x72.jpg\","
                                        "\"name\":\"Chess\",\"id\":\"743\"}],\"pagination\":{}}");
    }
    if (key == "GET /helix/streams") {
        return fake::ScriptedAnswer::Ok("{\"data\":[{\"id\":\"40952121085\",\"user_id\":\"141981764\",\"user_login\":\"streamer\","
                                        "\"game_name\":\"Chess\",\"type\":\"live\",\"title\":\"Live now\",\"viewer_count\":78365,"
                                        "\"started_at\":\"2021-03-10T15:04:21Z\"}],\"pagination\":{}}");
    }
    if (key == "POST /oauth2/revoke") return fake::ScriptedAnswer::Status(200);
    if (key == "POST /oauth2/device") {
        return fake::ScriptedAnswer::Ok("{\"device_code\":\"tw-device\",\"expires_in\":1800,\"interval\":5,\"user_code\":\"ABCDEFGH\","
                                        "\"verification_uri\":\"https://www.twitch.tv/activate?public=true&device-code=ABCDEFGH\"}");
    }
    if (key == "POST /oauth2/token" && (request.body.find("grant_type=urn") != std::string::npos ||
                                        request.body.find("grant_type=refresh_token") != std::string::npos)) {
        return fake::ScriptedAnswer::Ok("{\"access_token\":\"tw-access\",\"expires_in\":14124,\"refresh_token\":\"tw-refresh\","
                                        "\"scope\":[\"channel:read:stream_key\"],\"token_type\":\"bearer\"}");
    }
    if (key == "GET /oauth2/validate") {
        return fake::ScriptedAnswer::Ok("{\"client_id\":\"c\",\"login\":\"streamer\",\"scopes\":[\"channel:read:stream_key\","
                                        "\"channel:manage:broadcast\"],\"user_id\":\"141981764\",\"expires_in\":5520838}");
    }
    // Hitbox
    if (starts("/auth/valid/desktop")) return fake::ScriptedAnswer::Ok("{\"success\":true,\"error\":false,}");
    if (starts("/user/")) return fake::ScriptedAnswer::Ok("{\"user_is_broadcaster\":true}");
    if (starts("/ingests/default_list")) return fake::ScriptedAnswer::Ok(HitboxIngests());
    if (starts("/auth/token")) return fake::ScriptedAnswer::Ok("{\"authToken\":\"hitbox-auth\"}");
    if (starts("/oauth/exchange")) return fake::ScriptedAnswer::Ok("{\"access_token\":\"hitbox-access\"}");
    if (starts("/userfromtoken/")) return fake::ScriptedAnswer::Ok("{\"user_name\":\"caster\"}");
    if (starts("/mediakey/")) return fake::ScriptedAnswer::Ok("{\"streamKey\":\"abcdef\"}");
    // UStream
    if (starts("/oauth2/token")) return fake::ScriptedAnswer::Ok("{\"access_token\":\"ustream-access\"}");
    if (starts("/users/self/channels.xml")) return fake::ScriptedAnswer::Ok(kUStreamChannels);
    if (starts("/channels/")) {
        return fake::ScriptedAnswer::Ok("<?xml version=\"1.0\"?><xml><id>1</id><streaming_key>SK-1</streaming_key></xml>");
    }
    if (starts("/xml/user/")) {
        return fake::ScriptedAnswer::Ok(
            "<?xml version=\"1.0\"?><xml><results>"
            "<array><id>7</id><title>T</title><urlTitleName>first-show</urlTitleName></array>"
            "<array><id>8</id><title>T</title><urlTitleName>second-show</urlTitleName></array>"
            "<array><id>9</id><title>T</title><urlTitleName>third-show</urlTitleName></array>"
            "</results></xml>");
    }
    if (starts("/json.php/")) {
        return fake::ScriptedAnswer::Ok("{\"results\":{\"serverRtmpUrl\":\"rtmp:\\/\\/r.example\\/ustream\","
                                  "\"channelToken\":\"tok-1\",\"success\":true},\"msg\":null}");
    }
    // NicoNico
    if (starts("/secure/login")) {
        return fake::ScriptedAnswer::Ok("<?xml version=\"1.0\"?><nicovideo_user_response status=\"ok\">"
                                  "<ticket>nico-ticket</ticket></nicovideo_user_response>");
    }
    if (starts("/api/getpublishstatus")) {
        return fake::ScriptedAnswer::Ok("<?xml version=\"1.0\"?><getpublishstatus status=\"ok\"><rtmp is_fms=\"1\">"
                                  "<url>rtmp://nico.example/live</url><stream>lv1</stream>"
                                  "<ticket>t</ticket><bitrate>900</bitrate></rtmp></getpublishstatus>");
    }
    // Google
    if (key == "POST /o/oauth2/device/code") {
        return fake::ScriptedAnswer::Ok("{\"device_code\":\"dc-1\",\"user_code\":\"UC-1\",\"verification_url\":"
                                  "\"https:\\/\\/www.google.com\\/device\",\"expires_in\":1800,\"interval\":5}");
    }
    // Google's revocation and token information endpoints (GoogleOAuthHost)
    if (key == "POST /revoke") return fake::ScriptedAnswer::Ok("");
    if (key == "POST /tokeninfo") {
        return fake::ScriptedAnswer::Ok("{\"azp\":\"google-client\",\"aud\":\"google-client\",\"scope\":"
                                        "\"https://www.googleapis.com/auth/youtube\",\"exp\":\"1893456000\","
                                        "\"expires_in\":3599,\"access_type\":\"offline\"}");
    }
    if (key == "POST /o/oauth2/token") {
        return fake::ScriptedAnswer::Ok("{\"access_token\":\"ya29.token\",\"expires_in\":3599,"
                                  "\"refresh_token\":\"1//refresh\",\"token_type\":\"Bearer\"}");
    }
    if (starts("/oauth2/v2/userinfo")) {
        return fake::ScriptedAnswer::Ok("{\"name\":\"Some Name\",\"email\":\"some@example.com\"}");
    }
    if (key == "GET /youtube/v3/liveBroadcasts") return fake::ScriptedAnswer::Ok(kBroadcasts);
    if (key == "GET /youtube/v3/liveStreams") return fake::ScriptedAnswer::Ok(kStream);
    if (key == "GET /youtube/v3/videos") return fake::ScriptedAnswer::Ok(kVideo);
    if (key == "GET /youtube/v3/videoCategories") return fake::ScriptedAnswer::Ok(kCategories);
    if (key == "POST /youtube/v3/liveBroadcasts") return fake::ScriptedAnswer::Ok(Broadcast("new-b", "created"));
    if (key == "POST /youtube/v3/liveStreams") return fake::ScriptedAnswer::Ok(kStream);
    if (starts("/youtube/v3/liveBroadcasts/")) return fake::ScriptedAnswer::Ok(Broadcast("b1", "testing"));
    if (request.method == "PUT") return fake::ScriptedAnswer::Ok(key == "PUT /youtube/v3/videos" ? kVideo : "{}");
    if (request.method == "DELETE") return fake::ScriptedAnswer::Status(204);
    return fake::ScriptedAnswer::Status(404);
}

}  // namespace vendrel::test
