// The reason and message of a JSON error answer: the first member of each name whose value
// is a string, whatever else carries the name.
#include <gtest/gtest.h>

#include "parse/json_error.hpp"

using namespace vendrel;

namespace {

TEST(JsonErrorMembers, TakesTheFirstStringMemberOfEachName) {
    const struct {
        const char* answer;
        const char* reasonKey;
        const char* messageKey;
        const char* reason;
        const char* message;
    } cases[] = {
        {R"({"error":"invalid_grant","error_description":"Bad code"})", "error", "error_description",
         "invalid_grant", "Bad code"},
        // A member of the name that holds an object, a flag or a number is passed over.
        {R"({"error":{"errors":[{"reason":"r"}],"code":4}})", "error", "message", "", ""},
        {R"({"success":false,"error":true,"error_msg":"auth_failed"})", "error", "error_msg", "",
         "auth_failed"},
        {R"({"error":7,"x":{"error" : "late"}})", "error", nullptr, "late", ""},
        // The name as a value is no member; white space around the colon is fine.
        {R"({"kind":"error","error"  :  "real","message":"error"})", "error", "message", "real",
         "error"},
        {R"({"message":"m","error":"e"})", "error", "message", "e", "m"},
        {"<html>error</html>", "error", "message", "", ""},
        // Malformed after the values: what came before counts.
        {R"({"error":"e","message":"m"]garbage)", "error", "message", "e", "m"},
        {R"({"error":"e\u0041\"q"})", "error", nullptr, "eA\"q", ""},
        {"", "error", "message", "", ""},
    };
    for (const auto& c : cases) {
        const JsonErrorText found = JsonErrorMembers(c.answer, c.reasonKey, c.messageKey);
        EXPECT_EQ(found.reason, c.reason) << c.answer;
        EXPECT_EQ(found.message, c.message) << c.answer;
    }
}

// Google's error answers are read once for both their OAuth and their API forms: each key
// takes the first string member of its name, wherever it stands, whatever order they come in.
TEST(JsonStringMembers, ReadsEveryKeyInOneWalk) {
    const char* const keys[] = {"error", "error_description", "reason", "message"};
    std::string values[4];
    JsonStringMembers(
        R"({"error":{"errors":[{"message":"first","reason":"invalid"}],"message":"second"},"x":"error"})",
        keys, values, 4);
    EXPECT_EQ(values[0], "");
    EXPECT_EQ(values[1], "");
    EXPECT_EQ(values[2], "invalid");
    EXPECT_EQ(values[3], "first");

    std::string oauth[4];
    JsonStringMembers(R"({"error_description":"Bad code","error":"invalid_grant"})", keys, oauth, 4);
    EXPECT_EQ(oauth[0], "invalid_grant");
    EXPECT_EQ(oauth[1], "Bad code");
}

}  // namespace
