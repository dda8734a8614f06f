#pragma once
// The resources of a YouTube list answer ({"nextPageToken": ..., "items": [{...}, ...]}),
// read one page at a time, and the walk over all pages of a list.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/exchange.hpp"

namespace vendrel::youtube {

// One resource of a list: the first value of each member, by the member's own name,
// wherever it sits inside the resource (snippet.title is "title", cdn.ingestionInfo.
// streamName is "streamName"). Strings are decoded; true, false and numbers are kept as
// their JSON text. The members read here have one name each within a live stream or a
// broadcast.
class ListItem {
public:
    // The member's value, empty when the resource has none.
    std::string_view Get(std::string_view name) const;
    bool Has(std::string_view name) const;
    bool IsTrue(std::string_view name) const { return Get(name) == "true"; }
    void Set(std::string_view name, std::string_view value);

private:
    std::map<std::string, std::string, std::less<>> values_;
};

struct ListPage {
    std::vector<ListItem> items;
    std::string nextPageToken;  // empty on the last page
    // The body was one whole JSON object that names itself a list ("kind" or "items" at its
    // top): not an HTML page, an empty or cut-off body, nor a bare null.
    bool readable = false;
};

// Reads one page. Reading stops at the first byte that is not JSON, keeping what came
// before it (the page is then not readable).
ListPage ReadListPage(std::string_view body);

// The page of a list answer: the usual status mapping, then ResultFailed (the call report
// saying why) for a page that is not readable, else 0 with `page` read.
int ReadListAnswer(const Answer& answer, ListPage& page);

// The most pages a list walk asks for.
inline constexpr int kMaxListPages = 20;

// Asks for the pages of `pathAndQuery` (which carries its own query) with the access token,
// handing each resource to `visit` until it returns true, the last page has been read, or
// 20 pages have been asked for. The first failing page's result (the usual status
// mapping; -1 for a page that is not readable, its reason in the call report), else 0.
// `visited` tells whether `visit` said true.
int WalkList(const char* accessToken, const std::string& pathAndQuery,
             const std::function<bool(const ListItem&)>& visit, bool& visited);

}  // namespace vendrel::youtube
