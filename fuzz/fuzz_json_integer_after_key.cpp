// JsonIntegerAfterKey against a plain reference reading of the same input.
#include "json_reference.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vendrel;
    fuzz::CompareWithReference(
        data, size,
        [](const char* answer, std::ptrdiff_t length, const char* key, std::string& out) {
            return JsonIntegerAfterKey(answer, length, key, out);
        },
        [](const fuzz::KeyAndAnswer& in, std::string& out) { return fuzz::IntegerAfterKey(in, out); });
    return 0;
}
