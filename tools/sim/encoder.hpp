#pragma once
// The encoders pushing to the simulated ingest servers, by stream key: a tester (or a host's
// CI) says through the control interface that an encoder started or stopped sending, and the
// service that handed out the key shows its stream active or inactive, as YouTube does once
// data arrives (https://developers.google.com/youtube/v3/live/docs/liveStreams#status.streamStatus).
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace vendrel::sim {

class EncoderBoard {
public:
    // What the encoder of a key sends: nothing yet, a feed (with the health the ingest server
    // sees: "good", "ok" or "bad"), or nothing any more.
    struct Feed {
        enum class State { None, Sending, Stopped } state = State::None;
        std::string health = "good";
    };

    // Whether a key is one a service handed out; set by that service, replaced by its
    // successor after a reset.
    void SetKeyCheck(std::function<bool(const std::string& key)> check);

    // False when no service knows the key.
    bool Start(const std::string& key, const std::string& health);
    bool Stop(const std::string& key);
    Feed FeedOf(const std::string& key) const;
    // Every encoder back to not sending.
    void Clear();

private:
    mutable std::mutex mutex_;
    std::function<bool(const std::string&)> check_;
    std::map<std::string, Feed> feeds_;
};

}  // namespace vendrel::sim
