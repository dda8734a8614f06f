// The export table against the header: a row for every export the header declares and none
// for a name it does not, and rows that hold together (a good call for every export that
// needs one, documented codes wherever a result code is returned).
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/export_table.hpp"

namespace {

using namespace vendrel::test;

std::string Header() {
    std::ifstream in(VENDREL_HEADER_PATH);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ExportTable, EveryExportOfTheHeaderHasARowAndEveryRowAnExport) {
    const std::string header = Header();
    const std::vector<std::string> exports = HeaderExports(header);
    ASSERT_GT(exports.size(), 60u) << "the header was not read: " << VENDREL_HEADER_PATH;
    EXPECT_EQ(ExportsWithoutRow(header), std::vector<std::string>{}) << "give each export a row in support/export_table.cpp";
    std::set<std::string> declared(exports.begin(), exports.end()), rows;
    for (const ExportRow& row : ExportTable()) {
        EXPECT_TRUE(declared.count(row.name)) << row.name << " has a row but the header declares no such export";
        EXPECT_TRUE(rows.insert(row.name).second) << row.name << " has two rows";
    }
}

TEST(ExportTable, ANewDeclarationWithoutARowIsFound) {
    const std::string header = Header() +
                               "\nVENDREL_API int VENDREL_CALL SetSomethingNew(const char* value);\n"
                               "VENDREL_API const char* VENDREL_CALL\n    GetSomethingNewer(void);\n";
    EXPECT_EQ(ExportsWithoutRow(header), (std::vector<std::string>{"SetSomethingNew", "GetSomethingNewer"}));
    // The calling-convention macro's own definition is no export.
    EXPECT_EQ(HeaderExports("#  define VENDREL_CALL __cdecl\n#  define VENDREL_CALL\n"), std::vector<std::string>{});
}

// The comment above an export's declaration in the header.
std::string CommentOf(const std::string& header, const std::string& name) {
    const std::regex declaration("VENDREL_CALL\\s+" + name + "\\s*\\(");
    std::smatch found;
    if (!std::regex_search(header, found, declaration)) return "";
    const std::size_t at = static_cast<std::size_t>(found.position(0));
    const std::size_t start = header.rfind("/**", at);
    const std::size_t end = header.rfind("*/", at);
    return start == std::string::npos || end == std::string::npos || end < start ? "" : header.substr(start, end - start);
}

// The codes of a row are the @retval lines of its export's comment, and a comment that
// refers to the common results makes the row admit them.
TEST(ExportTable, DocumentedCodesAreTheHeaders) {
    const std::string header = Header();
    const std::regex retval(R"(@retval\s+(Result\w+))");
    for (const ExportRow& row : ExportTable()) {
        SCOPED_TRACE(row.name);
        const std::string comment = CommentOf(header, row.name);
        std::set<std::string> documented;
        for (auto it = std::sregex_iterator(comment.begin(), comment.end(), retval); it != std::sregex_iterator(); ++it) {
            documented.insert((*it)[1]);
        }
        if (documented.empty() && row.codes.empty()) continue;  // returns no result code
        std::set<std::string> listed;
        for (const int code : row.codes) listed.insert(VendrelResultName(code));
        EXPECT_EQ(listed, documented);
        if (comment.find("vendrel_common_results") != std::string::npos) {
            EXPECT_TRUE(row.common);
        }
    }
}

TEST(ExportTable, RowsHoldTogether) {
    for (const ExportRow& row : ExportTable()) {
        SCOPED_TRACE(row.name);
        // Every export is run with good arguments, by its own row or by the one it names.
        if (row.goodCallOf) {
            EXPECT_FALSE(row.good);
            const ExportRow* other = FindExport(row.goodCallOf);
            ASSERT_NE(other, nullptr);
            EXPECT_TRUE(other->good || other->shapes.size()) << "names a row without a call";
        } else {
            EXPECT_TRUE(row.good || !row.shapes.empty()) << "no call runs it";
        }
        // A row that returns a result code lists the codes its comment gives.
        bool returnsCode = false;
        for (const Shape& shape : row.shapes) returnsCode = returnsCode || !shape.returnsPointer;
        if (returnsCode) {
            EXPECT_FALSE(row.codes.empty()) << "no documented codes";
        }
    }
}

}  // namespace
