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

void JsonStringMembers(std::string_view answer, const char* const* keys, std::string* values,
                       std::size_t count) {
    constexpr std::size_t kMostKeys = 8;
    bool read[kMostKeys] = {};
    count = count < kMostKeys ? count : kMostKeys;
    for (std::size_t i = 0; i < count; ++i) read[i] = !keys[i] || !*keys[i];
    std::string* filling = nullptr;  // the text the next string is the value of
    JsonWalkStrings(answer, [&](std::string_view text, std::size_t quote) {
        if (filling) {
            filling->assign(text);
            filling = nullptr;
            return;
        }
        if (!NamesStringMember(answer, quote)) return;
        for (std::size_t i = 0; i < count; ++i) {
            if (!read[i] && text == keys[i]) {
                read[i] = true;
                filling = &values[i];
                return;
            }
        }
    });
}

JsonErrorText JsonErrorMembers(std::string_view answer, const char* reasonKey,
                               const char* messageKey) {
    const char* const keys[] = {reasonKey, messageKey};
    std::string texts[2];
    JsonStringMembers(answer, keys, texts, 2);
    return {std::move(texts[0]), std::move(texts[1])};
}

}  // namespace vendrel
