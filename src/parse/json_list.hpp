#pragma once
// The objects of a list answer: the objects of the array that one member of the answer's
// top object holds ({"data":[{...}, {...}]}, {"ingests":[...]}), each read into the first
// value of each of its members by the member's own name, wherever the member sits inside the
// object (a nested member counts under its own name). Strings are decoded up to their first
// zero byte; true, false, null and numbers are kept as their JSON text; arrays of plain
// values are passed over.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "parse/json_extract.hpp"

namespace vendrel {

class JsonListItem {
public:
    // The member's value, empty when the object has none.
    std::string_view Get(std::string_view name) const;
    bool Has(std::string_view name) const;
    bool IsTrue(std::string_view name) const { return Get(name) == "true"; }
    void Set(std::string_view name, std::string_view value);  // the first value stays

private:
    std::map<std::string, std::string, std::less<>> values_;
};

// Reads the objects of the array under `arrayMember` into `items`, in the answer's order.
// Only objects that closed are kept, so an answer that breaks off mid-object keeps the
// objects before it. The walk's result (Accepted, Rejected, Empty; out of memory throws),
// with an answer whose top object never closes (cut off) counted as Rejected.
JsonResult JsonListItems(std::string_view answer, std::string_view arrayMember,
                         std::vector<JsonListItem>& items);

}  // namespace vendrel
