// The YouTube Data API's live-broadcasting side.
#include "sim/json.hpp"
#include "sim/service.hpp"

namespace vendrel::sim {

void AddYoutubeRoutes(Router&) {}

}  // namespace vendrel::sim
