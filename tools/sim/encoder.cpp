#include "sim/encoder.hpp"

namespace vendrel::sim {

void EncoderBoard::SetKeyCheck(std::function<bool(const std::string& key)> check) {
    std::lock_guard<std::mutex> lock(mutex_);
    check_ = std::move(check);
}

bool EncoderBoard::Start(const std::string& key, const std::string& health) {
    std::function<bool(const std::string&)> check;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        check = check_;
    }
    // Asked without the lock: the service takes its own to look the key up, and reads the
    // board under it.
    if (!check || !check(key)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    feeds_[key] = Feed{Feed::State::Sending, health};
    return true;
}

bool EncoderBoard::Stop(const std::string& key) {
    std::function<bool(const std::string&)> check;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        check = check_;
    }
    if (!check || !check(key)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    feeds_[key].state = Feed::State::Stopped;
    return true;
}

EncoderBoard::Feed EncoderBoard::FeedOf(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = feeds_.find(key);
    return found == feeds_.end() ? Feed{} : found->second;
}

void EncoderBoard::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    feeds_.clear();
}

}  // namespace vendrel::sim
