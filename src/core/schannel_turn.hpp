#pragma once

// Wine's Schannel (seen in Wine 8.0, 32-bit and 64-bit) keeps its table of credential and
// context handles without a lock, so TLS connections on several threads at once corrupt it:
// calls fail with SEC_E_INTERNAL_ERROR or SEC_E_INVALID_HANDLE, and now and then the process
// crashes inside secur32. Under Wine every use the library makes of Schannel — a transfer, and
// the closing of a handle's connections — takes its turn; on Windows itself and in builds
// whose TLS is not Schannel, a turn costs one test of a flag and never waits.
//
//     { SchannelTurn turn; performed = curl_easy_perform(h); }

namespace vendrel {

class SchannelTurn {
public:
    SchannelTurn();
    ~SchannelTurn();
    SchannelTurn(const SchannelTurn&) = delete;
    SchannelTurn& operator=(const SchannelTurn&) = delete;

private:
    bool held_;
};

// Whether this process takes turns (a Windows build running under Wine).
bool SchannelTakesTurns();

}  // namespace vendrel
