#include "parse/json_error.hpp"

#include "parse/json_extract.hpp"

namespace vendrel {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether the string that closes at `quote` is a member's name whose value is a string:
// a colon follows it, then an opening quote, with only white space between.
bool NamesStringMember(std::string_view answer, std::size_t quote) {
    std::size_t at = quote + 1;
    while (at < answer.size() && IsBlank(answer[at])) ++at;
    if (at >= answer.size() || answer[at] != ':') return false;
    ++at;
    while (at < answer.size() && IsBlank(answer[at])) ++at;
    return at < answer.size() && answer[at] == '"';
}

}  // namespace

JsonErrorText JsonErrorMembers(std::string_view answer, const char* reasonKey,
                               const char* messageKey) {
    JsonErrorText found;
    const std::string_view reason = reasonKey ? reasonKey : "";
    const std::string_view message = messageKey ? messageKey : "";
    bool reasonRead = reason.empty();
    bool messageRead = message.empty();
    std::string* filling = nullptr;  // the text the next string is the value of
    JsonWalkStrings(answer, [&](std::string_view text, std::size_t quote) {
        if (filling) {
            filling->assign(text);
            filling = nullptr;
            return;
        }
        if (!NamesStringMember(answer, quote)) return;
        if (!reasonRead && text == reason) {
            reasonRead = true;
            filling = &found.reason;
        } else if (!messageRead && text == message) {
            messageRead = true;
            filling = &found.message;
        }
    });
    return found;
}

}  // namespace vendrel
