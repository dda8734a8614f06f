// JsonListItems on any bytes: no crash or undefined behaviour, and an answer the tokenizer
// rejects is never taken whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "parse/json_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vendrel;
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    std::vector<JsonListItem> items;
    const JsonResult listed = JsonListItems(answer, "data", items);
    const JsonResult walked = JsonWalkStrings(answer, [](std::string_view, std::size_t) {});
    // A walk the tokenizer refused is refused by the list too.
    if (walked == JsonResult::Rejected && listed == JsonResult::Accepted) std::abort();
    if (listed == JsonResult::Empty && !items.empty()) std::abort();
    for (const JsonListItem& item : items) {
        // Every value is read through the map; the lookups must hold for any name.
        (void)item.Get("id");
        (void)item.IsTrue("default");
    }
    return 0;
}
