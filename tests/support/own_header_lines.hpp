#pragma once
// The header lines that a call sets itself, picked out of what the fake server received.
#include <string>
#include <vector>

#include "fake_server/fake_server.hpp"

namespace vendrel::test {

// The lines of `request` that start with one of `names` (given as "Name:", or a prefix of
// names such as "X-"; compared as sent), in the order the request carried them.
inline std::vector<std::string> OwnHeaderLines(const fake::ReceivedRequest& request,
                                               const std::vector<std::string>& names) {
    std::vector<std::string> ours;
    for (const auto& line : request.headerLines) {
        for (const auto& name : names) {
            if (line.rfind(name, 0) == 0) ours.push_back(line);
        }
    }
    return ours;
}

}  // namespace vendrel::test
