#pragma once
// What the Hitbox calls share: the reading of the reason an answer gives for a refusal.
#include "core/exchange.hpp"

namespace vendrel::hitbox {

// Notes in the call report why Hitbox refused, when `result` is a failure and an answer
// came: its "error_msg" ("auth_failed", "invalid_token"; its "error" is a flag) and a
// "message" when it has one. Returns `result`.
int NoteRefusal(const Answer& answer, int result);

}  // namespace vendrel::hitbox
