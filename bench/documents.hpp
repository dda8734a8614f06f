// The documents the benchmarks read, generated in code so that every run reads the same
// bytes: answers shaped like the services' own.
#pragma once

#include <cstdint>
#include <string>

namespace vendrel::bench {

// A small deterministic generator (xorshift), so that texts vary without a seed file.
class Sequence {
public:
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    std::string Token(std::size_t length) {
        static const char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string out;
        out.reserve(length);
        for (std::size_t i = 0; i < length; ++i) out += kAlphabet[Next() % 64];
        return out;
    }
    std::string Words(std::size_t count) {
        static const char* const kWords[] = {"live", "stream", "tonight", "with", "the",
                                             "team", "playing", "ranked", "games", "and",
                                             "talking", "about", "the", "new", "season",
                                             "music", "chat", "questions", "welcome", "all"};
        std::string out;
        for (std::size_t i = 0; i < count; ++i) {
            if (i) out += ' ';
            out += kWords[Next() % 20];
        }
        return out;
    }

private:
    std::uint32_t state_ = 2463534242u;
};

// A liveBroadcasts list page: 50 items, pretty-printed with two-space indentation as the
// API sends it, about 118 KB. Its last member is "nextPageToken"; "totalResults" comes
// just before it.
inline std::string YouTubeBroadcastPage() {
    Sequence seq;
    std::string b = "{\n  \"kind\": \"youtube#liveBroadcastListResponse\",\n  \"etag\": \"" +
                    seq.Token(27) + "\",\n  \"items\": [\n";
    for (int i = 0; i < 50; ++i) {
        const std::string id = seq.Token(11);
        auto thumb = [&](const char* name, int w, int h, bool last) {
            return std::string("          \"") + name + "\": {\n            \"url\": \"https://i.ytimg.com/vi/" +
                   id + "/" + name + "_live.jpg\",\n            \"width\": " + std::to_string(w) +
                   ",\n            \"height\": " + std::to_string(h) + "\n          }" +
                   (last ? "\n" : ",\n");
        };
        b += "    {\n      \"kind\": \"youtube#liveBroadcast\",\n      \"etag\": \"" + seq.Token(27) +
             "\",\n      \"id\": \"" + id + "\",\n      \"snippet\": {\n" +
             "        \"publishedAt\": \"2024-03-0" + std::to_string(i % 9 + 1) + "T12:34:56Z\",\n" +
             "        \"channelId\": \"UC" + seq.Token(22) + "\",\n" +
             "        \"title\": \"" + seq.Words(8) + " #" + std::to_string(i) + "\",\n" +
             "        \"description\": \"" + seq.Words(2) + "\\n\\nFollow us: https://example.com/" +
             seq.Token(8) + " \\u2014 \\\"thanks\\\" for watching\",\n" +
             "        \"thumbnails\": {\n" + thumb("default", 120, 90, false) +
             thumb("medium", 320, 180, false) + thumb("high", 480, 360, false) +
             thumb("maxres", 1280, 720, true) +
             "        },\n        \"scheduledStartTime\": \"2024-04-01T18:00:00Z\",\n" +
             "        \"actualStartTime\": \"2024-04-01T18:01:12Z\",\n" +
             "        \"isDefaultBroadcast\": false,\n        \"liveChatId\": \"" + seq.Token(40) +
             "\"\n      },\n      \"status\": {\n        \"lifeCycleStatus\": \"" +
             (i % 3 ? "ready" : "live") + "\",\n        \"privacyStatus\": \"public\",\n" +
             "        \"recordingStatus\": \"notRecording\",\n        \"madeForKids\": false,\n" +
             "        \"selfDeclaredMadeForKids\": false\n      },\n      \"contentDetails\": {\n" +
             "        \"boundStreamId\": \"" + seq.Token(26) + "\",\n" +
             "        \"boundStreamLastUpdateTimeMs\": \"2024-04-01T17:59:00Z\",\n" +
             "        \"monitorStream\": {\n          \"enableMonitorStream\": true,\n" +
             "          \"broadcastStreamDelayMs\": 0,\n          \"embedHtml\": \"\\u003ciframe width=\\\"425\\\" " +
             "height=\\\"344\\\" src=\\\"https://www.youtube.com/embed/" + id +
             "?autoplay=1&livemonitor=1\\\" frameborder=\\\"0\\\" allowfullscreen\\u003e\\u003c/iframe\\u003e\"\n" +
             "        },\n        \"enableEmbed\": true,\n        \"enableDvr\": true,\n" +
             "        \"enableContentEncryption\": false,\n        \"startWithSlate\": false,\n" +
             "        \"recordFromStart\": true,\n        \"enableClosedCaptions\": false,\n" +
             "        \"closedCaptionsType\": \"closedCaptionsDisabled\",\n" +
             "        \"enableLowLatency\": false,\n        \"latencyPreference\": \"normal\",\n" +
             "        \"projection\": \"rectangular\",\n        \"enableAutoStart\": true,\n" +
             "        \"enableAutoStop\": true\n      }\n    }" + (i < 49 ? ",\n" : "\n");
    }
    b += "  ],\n  \"pageInfo\": {\n    \"resultsPerPage\": 50,\n    \"totalResults\": 1234\n  },\n"
         "  \"nextPageToken\": \"" + seq.Token(12) + "\"\n}\n";
    return b;
}

// An OAuth token answer with a long access token and an ID token, about 3 KB, compact.
// Its last members are "expires_in" and "token_type".
inline std::string OAuthTokenAnswer() {
    Sequence seq;
    return "{\"access_token\":\"ya29." + seq.Token(1200) + "\",\"refresh_token\":\"1//" +
           seq.Token(100) + "\",\"scope\":\"https://www.googleapis.com/auth/youtube "
           "https://www.googleapis.com/auth/youtube.force-ssl openid\",\"id_token\":\"eyJ" +
           seq.Token(1500) + "\",\"expires_in\":3599,\"token_type\":\"Bearer\"}";
}

// An ingest server list of about 5 MB, compact, as the ingest API sends it. It ends in
// "_total" and a "_links" object with "self".
inline std::string IngestList() {
    Sequence seq;
    std::string b = "{\"ingests\":[";
    int count = 0;
    while (b.size() < 5u * 1000 * 1000) {
        if (count) b += ',';
        const std::string city = seq.Words(2);
        b += "{\"_id\":" + std::to_string(24 + count) + ",\"availability\":1.0,\"default\":" +
             (count == 0 ? "true" : "false") + ",\"name\":\"" + city + " (" + std::to_string(count) +
             ")\",\"url_template\":\"rtmp://live-" + seq.Token(6) +
             ".twitch.tv/app/{stream_key}\",\"url_template_secure\":\"rtmps://live-" + seq.Token(6) +
             ".twitch.tv:443/app/{stream_key}\",\"priority\":" + std::to_string(count % 7) + "}";
        ++count;
    }
    b += "],\"_total\":" + std::to_string(count) +
         ",\"_links\":{\"self\":\"https://api.twitch.tv/kraken/ingests\"}}";
    return b;
}

// An XML answer of about 1 MB: a channel list with attributes, nested elements, entities
// and a CDATA section per item.
inline std::string XmlChannelList() {
    Sequence seq;
    std::string b = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml>\n  <results>\n";
    int i = 0;
    while (b.size() < 1000 * 1000) {
        b += "    <channel id=\"" + std::to_string(10000 + i) + "\" status=\"" +
             (i % 2 ? "live" : "offline") + "\">\n      <title>" + seq.Words(5) +
             " &amp; friends</title>\n      <url>http://www.example.tv/" + seq.Token(10) +
             "</url>\n      <description><![CDATA[" + seq.Words(20) +
             " <b>bold</b>]]></description>\n      <owner user=\"" + seq.Token(8) +
             "\" verified=\"true\"/>\n      <tags><tag>music</tag><tag>chat</tag><tag>" +
             seq.Words(1) + "</tag></tags>\n      <streamKey>" + seq.Token(32) +
             "</streamKey>\n    </channel>\n";
        ++i;
    }
    b += "  </results>\n  <total>" + std::to_string(i) + "</total>\n</xml>\n";
    return b;
}

}  // namespace vendrel::bench
