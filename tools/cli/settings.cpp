// `vendrel settings show`: the library's settings as the requests will use them, after the
// global options have been applied, read back through the library itself.
#include <string>
#include <vector>

#include "cli.hpp"
#include "vendrel.h"

namespace vendrel::cli {

namespace {

// Host values and file names are short; a longer one is asked again with the size named.
constexpr std::size_t kSettingCapacity = 256;

int Show(const Arguments& arguments) {
    std::vector<std::string> names = arguments.operands();
    for (const auto& name : names) {
        bool known = false;
        for (const auto& each : SettingNames()) known = known || each == name;
        if (!known) throw UnknownName("unknown setting " + name, name, SettingNames());
    }
    if (names.empty()) names = SettingNames();
    Table table("settings", {{"NAME", "name"}, {"VALUE", "value"}, {"CREDENTIAL", "credential"}});
    for (const auto& name : names) {
        TextBuffer<> value(kSettingCapacity);
        const int result = CallGrowing(
            [&] { return GetVendrelSetting(name.c_str(), value.data(), value.size()); }, value);
        if (result != ResultOk) return ReportFailure("GetVendrelSetting", result);
        const bool credential = IsCredentialSetting(name);
        table.Add({name, value.text().empty() ? Cell("(empty)", "") : Cell(value.text()),
                   Cell(credential)});
    }
    table.Emit();
    return kExitOk;
}

}  // namespace

const Family& SettingsFamily() {
    static const Family family{
        "settings",
        "The library's settings, as the requests will use them",
        {{"show", "[NAME...]", 0, 64, {},
          "show the library's settings (GetVendrelSetting)",
          "Shows each setting's value in force once the global options have been applied\n"
          "(--settings-file, --setting): the build's default where none was set. The\n"
          "settings the library marks as credentials (CREDENTIAL yes; --setting refuses\n"
          "them) show as *** when they hold a value. With NAMEs, only those.\n",
          "settings: [{name, value, credential}]", Show}},
    };
    return family;
}

}  // namespace vendrel::cli
