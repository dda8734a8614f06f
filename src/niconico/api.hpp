#pragma once
// What the NicoNico calls share: the reading of the reason an answer gives for a refusal.
#include <string_view>

#include "core/exchange.hpp"

namespace vendrel::niconico {

// Notes in the call report why NicoNico refused, when the XML answer's root holds an
// <error>: its <code> ("1", "notlogin") as the reason and its <description> as the
// message. The login and the publish status answer a refusal with 200 and status="fail".
void NoteRefusal(std::string_view body);

// The same when `result` is a failure and an answer came; returns `result`.
int NoteRefusal(const Answer& answer, int result);

}  // namespace vendrel::niconico
