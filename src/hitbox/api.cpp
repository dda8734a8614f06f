// The reason a Hitbox answer gives for a refusal.
#include "hitbox/api.hpp"

#include "core/call_report.hpp"
#include "parse/json_error.hpp"
#include "vendrel.h"

namespace vendrel::hitbox {

int NoteRefusal(const Answer& answer, int result) {
    if (result == ResultOk || !answer.Completed()) return result;
    const JsonErrorText error = JsonErrorMembers(answer.body(), "error_msg", "message");
    report::ServiceError(error.reason, error.message);
    return result;
}

}  // namespace vendrel::hitbox
