#include "twitch/face.hpp"

#include "core/settings.hpp"

namespace vendrel::twitch {

const Face& CallFace() { return SpeaksCurrentApi() ? kCurrentFace : kOriginalFace; }

}  // namespace vendrel::twitch
