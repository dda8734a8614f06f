#pragma once
// The simulator's control interface: JSON over plain HTTP on a loopback port of its own.
//
//   GET    /journal    {"entries": [{"sequence", "time", "service", "method", "path",
//                       "status", "latencyMs", "fault", "quotaUnits", "connection"}, ...]}
//                       (quotaUnits: what a YouTube request cost, null for the other services;
//                       connection: the number of the connection that carried it)
//   POST   /reset      services, faults, journal and quota figures back to the start:
//                       {"reset": true}
//   GET    /faults     {"faults": [{"id", "service", "path", "kind", "status", "ms", "chunk",
//                       "seconds", "times", "origin"}, ...]}
//   POST   /faults     {"service", "path", "kind", "status", "body", "contentType", "ms",
//                       "chunk", "seconds", "times"} -> {"id": N}; the kind "ratelimit" answers
//                       429 as the service does, "seconds" (default 60) until it is over
//   DELETE /faults     every fault and scenario cleared: {"cleared": N}
//   DELETE /faults/ID  one fault cleared: {"cleared": 1}, or 404
//   POST   /scenario   {"name", "polls"} -> {"scenario": NAME, "faults": [ids], "replaced": N}:
//                       in place of any scenario in force on the same routes
//   GET    /scenarios  {"scenarios": [{"name", "description", "faults": [...]}, ...]}: those
//                       in force
//   POST   /verify     {"method", "path", "count"} -> {"method", "path", "matched", "expected",
//                       "verified", "closest"}: does the journal hold such requests (exactly
//                       "count" of them, or at least one)?
//   GET    /quota      the YouTube quota spent since the start or the last reset:
//                       {"budget", "total", "remaining", "requests", "methods": {"liveBroadcasts.list": units,
//                       ...}, "calls": {"liveBroadcasts.list": requests, ...}}
//   POST   /quota/reset the figures back to zero (the budget stays): the report as above
//   POST   /encoder/start {"streamKey", "health": "good|ok|bad"}: an encoder sends to the YouTube
//                       stream of that key (it shows active, with that health) -> {"streamStatus"}
//   POST   /encoder/stop  {"streamKey"}: it stops (the stream shows inactive); 404 for an
//                       unknown key
//   GET    /           the mode, the routes, the services' labels and the scenario names
//
// A refused request gets 400 (or 404, 405) with {"error": "what was wrong"}, naming the
// closest known name for a misspelt one. A fault for a service or path that no site serves
// is refused.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/http.hpp"

namespace vendrel::sim {

// The scenarios by name, each with what it does, for the index and --help.
struct ScenarioInfo {
    const char* name;
    const char* description;
};
const std::vector<ScenarioInfo>& Scenarios();

// The control routes over the hub; `reset` makes the services anew.
Router ControlRoutes(Hub& hub, std::function<void()> reset);

}  // namespace vendrel::sim
