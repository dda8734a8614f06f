#include "youtube/list_items.hpp"

#include <cstddef>

#include "core/call_report.hpp"
#include "core/exchange.hpp"
#include "core/text.hpp"
#include "parse/json_extract.hpp"
#include "youtube/api.hpp"

namespace vendrel::youtube {

std::string_view ListItem::Get(std::string_view name) const {
    const auto found = values_.find(name);
    return found == values_.end() ? std::string_view() : std::string_view(found->second);
}

bool ListItem::Has(std::string_view name) const { return values_.find(name) != values_.end(); }

void ListItem::Set(std::string_view name, std::string_view value) {
    values_.emplace(std::string(name), std::string(value));  // the first value stays
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t SkipSpace(std::string_view body, std::size_t at) {
    while (at < body.size() && IsSpace(body[at])) ++at;
    return at;
}

// The nesting of a list answer: the page's object, its "items" array, one resource.
constexpr int kPageDepth = 1;
constexpr int kItemDepth = 3;

}  // namespace

ListPage ReadListPage(std::string_view body) {
    // The walk hands over strings only; the structure between two strings (which holds no
    // quote) is read from the body itself: brackets for the depth, a colon after a string
    // for a member name, and the literal after the colon for a value that is no string.
    ListPage page;
    std::size_t scanned = 0;  // everything before it has been looked at
    int depth = 0;
    std::string name;          // the member whose string value comes next
    bool valueNext = false;
    bool namesList = false;
    // Reads the structure up to the next string's opening quote (or the end).
    const auto scanToString = [&]() {
        for (; scanned < body.size() && body[scanned] != '"'; ++scanned) {
            const char c = body[scanned];
            if (c == '{' || c == '[') {
                ++depth;
                if (c == '{' && depth == kItemDepth) page.items.emplace_back();
            } else if (c == '}' || c == ']') {
                --depth;
            }
        }
    };
    const JsonResult walked = JsonWalkStrings(body, [&](std::string_view text, std::size_t quote) {
        scanToString();
        scanned = quote + 1;  // past the string's closing quote
        if (valueNext) {
            valueNext = false;
            if (depth == kPageDepth && name == "nextPageToken") page.nextPageToken = text;
            if (depth >= kItemDepth && !page.items.empty()) page.items.back().Set(name, text);
            return;
        }
        std::size_t at = SkipSpace(body, quote + 1);
        if (at >= body.size() || body[at] != ':') return;  // a string in an array
        at = SkipSpace(body, at + 1);
        if (at >= body.size()) return;
        if (depth == kPageDepth && (text == "kind" || text == "items")) namesList = true;
        if (body[at] == '"') {
            name.assign(text);
            valueNext = true;
            return;
        }
        if (body[at] == '{' || body[at] == '[') return;
        std::size_t end = at;
        while (end < body.size() && !IsSpace(body[end]) && body[end] != ',' && body[end] != '}' &&
               body[end] != ']') {
            ++end;
        }
        if (depth >= kItemDepth && !page.items.empty()) {
            page.items.back().Set(text, body.substr(at, end - at));
        }
    });
    // Whole: every byte taken, nothing after the last string but closing brackets, and the
    // brackets closed again after the first one opened the page.
    scanToString();
    const std::size_t first = SkipSpace(body, 0);
    page.readable = walked == JsonResult::Accepted && first < body.size() && body[first] == '{' &&
                    depth == 0 && namesList;
    return page;
}

int ReadListAnswer(const Answer& answer, ListPage& page) {
    if (const int failed = ApiStatusResult(answer)) return failed;
    page = ReadListPage(answer.body());
    if (!page.readable) {
        report::Refusal("the list answer is not a whole JSON list");
        return ResultFailed;
    }
    return ResultOk;
}

int WalkList(const char* accessToken, const std::string& pathAndQuery,
             const std::function<bool(const ListItem&)>& visit, bool& visited) {
    visited = false;
    std::string pageToken;
    for (int asked = 0; asked < kMaxListPages; ++asked) {
        const std::string target =
            pageToken.empty() ? pathAndQuery : pathAndQuery + "&pageToken=" + UrlEscaped(pageToken);
        ListPage page;
        if (const int failed = ReadListAnswer(ApiGet(accessToken, target), page)) return failed;
        for (const ListItem& item : page.items) {
            if (visit(item)) {
                visited = true;
                return ResultOk;
            }
        }
        if (page.nextPageToken.empty()) break;
        pageToken = std::move(page.nextPageToken);
    }
    return ResultOk;
}

}  // namespace vendrel::youtube
