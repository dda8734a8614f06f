// The objects of a list answer: which objects are the list's, what each member reads as, and
// what an answer that breaks off leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/json_list.hpp"

using namespace vendrel;

namespace {

std::vector<JsonListItem> Items(const std::string& answer, JsonResult expected = JsonResult::Accepted) {
    std::vector<JsonListItem> items;
    EXPECT_EQ(JsonListItems(answer, "data", items), expected) << answer;
    return items;
}

TEST(JsonList, MembersOfEachObjectOfTheNamedList) {
    const auto items = Items(
        R"({"total":2, "other":[{"id":"no"}], "data":[)"
        R"({"id":"1","n":12,"live":true,"gone":null,"tags":["a","b"],"inner":{"id":"deep","name":"Nested"}},)"
        R"( {"id" : "2\u00e9\"q" , "n" : -3.5e2 })"
        R"(], "pagination":{"cursor":"c"}})");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Get("id"), "1");  // the first value of a name stays
    EXPECT_EQ(items[0].Get("n"), "12");
    EXPECT_TRUE(items[0].IsTrue("live"));
    EXPECT_EQ(items[0].Get("gone"), "null");
    EXPECT_EQ(items[0].Get("name"), "Nested");  // a nested member under its own name
    EXPECT_FALSE(items[0].Has("a"));            // strings of an array are no members
    EXPECT_FALSE(items[0].Has("cursor"));
    EXPECT_EQ(items[1].Get("id"), "2\xc3\xa9\"q");
    EXPECT_EQ(items[1].Get("n"), "-3.5e2");
    EXPECT_FALSE(items[1].Has("live"));
}

TEST(JsonList, EmptyMissingAndBrokenLists) {
    EXPECT_TRUE(Items(R"({"data":[],"pagination":{}})").empty());
    EXPECT_TRUE(Items(R"({"error":"Not Found","status":404})").empty());
    // Cut off inside the second object: the first is kept, the answer is not taken whole.
    const auto cut = Items(R"({"data":[{"id":"1"},{"id":"2","name":"x)", JsonResult::Rejected);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].Get("id"), "1");
    // Cut off after the last object but before the top object closes.
    EXPECT_EQ(Items(R"({"data":[{"id":"1"}])", JsonResult::Rejected).size(), 1u);
    // Not JSON at all.
    EXPECT_TRUE(Items("<html>portal</html>", JsonResult::Rejected).empty());
    EXPECT_TRUE(Items("", JsonResult::Empty).empty());
}

}  // namespace
