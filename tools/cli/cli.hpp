#pragma once
// The pieces every command of `vendrel` shares: how a command describes itself (so that the
// parser, the dispatcher and the help texts all read the same description), the parsed
// arguments it receives, and the small helpers for secrets, tables, numbers and reports.
// The program talks to the library through the public header only, as a host does.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "exit_codes.hpp"
#include "vendrel.h"

namespace vendrel::cli {

// A mistake in how the program was called. main() prints it with a pointer to --help (and
// the nearest name, when a name was mistyped) and exits with kExitUsage.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message, std::string suggestion = "")
        : std::runtime_error(message), suggestion_(std::move(suggestion)) {}
    // The name that was probably meant; empty when none is near.
    const std::string& suggestion() const { return suggestion_; }

private:
    std::string suggestion_;
};

// The candidate nearest to a mistyped `word` (by edit distance, or one that holds the word
// whole), or "" when none is near enough to be a likely meaning.
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates);

// A usage error for an unknown name, with the nearest of `candidates` suggested.
UsageError UnknownName(const std::string& message, const std::string& word,
                       const std::vector<std::string>& candidates);

// One option of a command. A flag has no value name.
struct Option {
    std::string name;       // "--client-id"
    std::string valueName;  // "ID"; empty for a flag
    std::string help;
    bool required = false;
    // The values it takes, when they are few: checked by the parser, offered by completion.
    std::vector<std::string> choices = {};
    // Still accepted, for the scripts that gave it, but shown nowhere: it never changed
    // what the command does.
    bool hidden = false;
};

class Arguments;
using Runner = int (*)(const Arguments&);

// One command: `vendrel <family> <name> <operands> <options>`.
struct Command {
    std::string name;      // "ingests"; empty when the family is itself the command
    std::string operands;  // operand names for the usage line, e.g. "ADDRESS PORT"
    std::size_t minOperands = 0;
    std::size_t maxOperands = 0;
    std::vector<Option> options;
    std::string summary;   // one line, for the command lists
    std::string details;   // the body of the command's --help
    std::string fields;    // the "data" fields of its --json answer, for the --help
    Runner run = nullptr;
};

// A group of commands under one word: one family per service (and one per library topic).
struct Family {
    std::string name;
    std::string summary;
    std::vector<Command> commands;
};

// Every family in the order of the help text, the program's own (help, completion) last.
const std::vector<const Family*>& AllFamilies();

// The families, one per source file.
const Family& HelloFamily();
const Family& ProxyFamily();
const Family& CdnFamily();
const Family& TwitchFamily();
const Family& HitboxFamily();
const Family& NicoFamily();
const Family& YoutubeFamily();
const Family& UStreamFamily();
const Family& SettingsFamily();
const Family& ServicesFamily();

// What the parser hands a command: its operands and the options given.
class Arguments {
public:
    Arguments(std::string commandPath, std::vector<std::string> operands,
              std::map<std::string, std::string> options)
        : commandPath_(std::move(commandPath)),
          operands_(std::move(operands)),
          options_(std::move(options)) {}

    // "vendrel twitch ping", for messages.
    const std::string& commandPath() const { return commandPath_; }
    const std::vector<std::string>& operands() const { return operands_; }
    const std::string& Operand(std::size_t index) const { return operands_.at(index); }
    bool Has(const std::string& option) const { return options_.count(option) != 0; }
    // The value of an option the parser has made sure of (a required one).
    const std::string& Value(const std::string& option) const { return options_.at(option); }
    std::string ValueOr(const std::string& option, const std::string& fallback) const {
        const auto found = options_.find(option);
        return found == options_.end() ? fallback : found->second;
    }

private:
    std::string commandPath_;
    std::vector<std::string> operands_;
    std::map<std::string, std::string> options_;
};

// ---- Result codes and failures ----------------------------------------------------------

// "-5 (ResultUnauthorized: the service refused the credentials)", in the library's words.
std::string DescribeResult(int code);
// Reports the failure of the export `function` that has just returned `code`, from the
// library's call report of that call: "<function> failed: <why> (<code> <name>)" on standard
// error, or the failure fields of the JSON answer. Returns the exit status for the code.
int ReportFailure(const char* function, int code);
// A failure that the program words itself (`message`), with `code` as its result code.
int ReportFailureText(const char* function, int code, const std::string& message);

// ---- The answer ----------------------------------------------------------------------------

// Whether the answer is one JSON object on standard output (--json) instead of text.
bool JsonMode();
void SetJsonMode(bool json);
// The "data" object of the JSON answer; commands fill it where the text form prints.
nlohmann::json& Data();
// One line of the text answer on standard output (control characters shown as '?'); in
// JSON mode it is left out, the data fields saying the same.
void Say(const std::string& text);
// Progress meant for the person at the terminal (a user code to enter, a poll): standard
// output in text mode, standard error in JSON mode so that standard output stays one object.
void Note(const std::string& text);

// Writes the JSON answer, once, at the end: the envelope (command, ok, exitCode, the result
// code with its name and text, the call report), the failure when there was one (`error`,
// with `suggestion` for a mistyped name) and the data the command gathered.
// The shape of the JSON answers: the same fields with the same meaning for every 1.x of
// this number; a field is only ever added within it. A change that renames, removes or
// retypes a field raises it.
inline constexpr int kJsonSchemaVersion = 1;

// The JSON answer's report is the current one of the calls so far, not the last call's: for a
// command whose later calls only read what this one fetched.
void KeepDecidingReport();

void EmitJsonAnswer(const std::string& command, int exitStatus, const std::string& error,
                    const std::string& suggestion);

// While a command runs, a line on standard error tells how long it has waited since its last
// output, when standard error is a terminal and the answer is not JSON.
class WaitIndicator {
public:
    WaitIndicator();
    ~WaitIndicator();
    WaitIndicator(const WaitIndicator&) = delete;
    WaitIndicator& operator=(const WaitIndicator&) = delete;
    // Clears the line before other output; the waiting counts from now.
    static void Clear();
    // No line while a prompt waits for the person (for as long as the object lives).
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };
};

// ---- Secrets -----------------------------------------------------------------------------

// A token or password: never printed, wiped from memory when it goes.
class Secret {
public:
    Secret() = default;
    explicit Secret(std::string text) : text_(std::move(text)) {}
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { Wipe(); }

    const char* c_str() const { return text_.c_str(); }
    bool empty() const { return text_.empty(); }

private:
    void Wipe() noexcept;
    std::string text_;
};

// The content of a secret file, or of standard input for "-", without its trailing line
// break; when "-" is a terminal, the secret is asked for with `prompt`, without echo. `what`
// names the source in messages ("--token-file"). An unreadable, empty or oversized file is
// a usage error.
Secret ReadSecretFile(const std::string& pathOrDash, const std::string& what,
                      const std::string& prompt);

// The token of a command's --token-file option.
Secret ReadToken(const Arguments& arguments);

// A password: from --password-file when given, else from standard input, asked for without
// echo when standard input is a terminal.
Secret ReadPassword(const Arguments& arguments, const std::string& prompt);

// Writes a secret the program has received (a token) to `path`, readable by its owner
// only (mode 600 where files have modes), replacing what was there; `what` names the
// option in messages. Standard output ("-") is refused: the secret would be shown.
void WriteSecretFile(const std::string& path, const std::string& what, const char* secret);
// The same refusal, made before anything is asked of a service.
void RequireSecretFile(const std::string& path, const std::string& what);
// Removes the token files a sign-out made useless, saying which went (the data's "removed");
// an empty name and standard input ("-") are no files.
void ForgetTokenFiles(const std::vector<std::string>& files);

// An export that signs in with a login and a password and writes the token it receives.
using PasswordSignIn = int(VENDREL_CALL*)(const char* login, const char* password, char* token,
                                          unsigned int* tokenSize);

// The sign-in of a `login` command: the password as ReadPassword reads it, the sign-in
// through `signIn` (reported under `function` when it fails), and the token written to the
// --token-out file, which is checked before anything is asked. `tokenName` names the token
// in the closing line ("access token"). The exit status.
int SignInToTokenFile(const Arguments& arguments, const std::string& login,
                      PasswordSignIn signIn, const char* function, const std::string& tokenName);

// The proxy the requests go through (the --proxy address, without credentials), so that a
// failure to connect names the proxy rather than the service behind it.
void SetProxyInUse(const std::string& address);
const std::string& ProxyInUse();

// A device sign-in in progress: where the user goes, the code to enter there, and the
// service's interval and lifetime in seconds (0 when it names none).
struct DeviceSignIn {
    std::string url;
    std::string userCode;
    int interval = 0;
    int expiresIn = 0;
};

// Shows the address and the code, then calls `poll` at the interval until it gives
// something other than ResultPending or ResultSlowDown, or the code expires: kExitOk once
// approved, else the failure reported (under `function`) and its exit status.
int WaitForApproval(const DeviceSignIn& signIn, const char* function,
                    const std::function<int()>& poll);

// Shows a proxy address with the password of its user part masked.
std::string MaskProxyPassword(const std::string& proxy);

// ---- Settings ----------------------------------------------------------------------------

// The names of the library's settings, for the help and for suggestions.
const std::vector<std::string>& SettingNames();
// Whether the library marks the setting as a credential (kept out of command lines).
bool IsCredentialSetting(const std::string& name);
// The credential settings, comma-separated, as the library lists them.
std::string CredentialSettingList();

// Where a setting comes from: a credential setting is refused from the command line, where
// the process list would show it.
enum class SettingSource { File, CommandLine };

// What the library's report says of the value its last call refused (the rule it broke),
// or "" when it says nothing.
std::string LibraryRefusalWords();

// Applies one "Name=Value" text with SetVendrelSetting; `where` says where it came from in
// messages ("--setting", "settings file x, line 3"). A malformed text or a setting the
// library refuses is a usage error (with the nearest name for an unknown one); the value
// itself is never echoed (it may be a credential).
void ApplySetting(const std::string& nameValue, const std::string& where,
                  SettingSource source = SettingSource::File);
// Applies every line of a settings file: Name=Value, '#' comment lines, blank lines.
void ApplySettingsFile(const std::string& path);

// ---- Completion --------------------------------------------------------------------------

// A bash completion script for every family, command and option of the command table, and
// the given global options.
std::string BashCompletion(const std::vector<std::string>& globalValueOptions,
                           const std::vector<std::string>& globalFlags);
// The same for zsh (through its bash completion layer) and for fish.
std::string ZshCompletion(const std::vector<std::string>& globalValueOptions,
                          const std::vector<std::string>& globalFlags);
std::string FishCompletion(const std::vector<std::string>& globalValueOptions,
                           const std::vector<std::string>& globalFlags);

// ---- Numbers -----------------------------------------------------------------------------

// A decimal (or 0x hexadecimal) integer within [min, max]; else a usage error naming `what`.
long long ParseInteger(const std::string& text, const std::string& what, long long min,
                       long long max);

// ---- Caller buffers ----------------------------------------------------------------------

// A character buffer and the size variable that goes with it, as the exports take them.
// The size type follows the export: unsigned int for most, int for a few.
template <class Size = unsigned int>
class TextBuffer {
public:
    explicit TextBuffer(std::size_t capacity)
        : bytes_(capacity, '\0'), size_(static_cast<Size>(capacity)) {}
    // A buffer may have held a token: it is cleared before it goes.
    ~TextBuffer() { Wipe(); }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    char* data() { return bytes_.data(); }
    Size* size() { return &size_; }
    // The text up to its terminating zero (or the whole buffer, should there be none).
    std::string text() const {
        std::size_t length = 0;
        while (length < bytes_.size() && bytes_[length] != '\0') ++length;
        return std::string(bytes_.data(), length);
    }
    // After -6 from an export that writes the size it needs: a buffer of that size, and the
    // size variable set to the capacity again. False when nothing larger was asked for, so
    // that a retry would gain nothing.
    bool PrepareRetry() {
        const long long wanted = static_cast<long long>(size_);
        const bool grows = wanted > static_cast<long long>(bytes_.size()) && wanted <= kMaxRetry;
        if (grows) {
            Wipe();
            bytes_.assign(static_cast<std::size_t>(size_), '\0');
        }
        size_ = static_cast<Size>(bytes_.size());
        return grows;
    }

private:
    void Wipe() noexcept {
        volatile char* bytes = bytes_.data();
        for (std::size_t i = 0; i < bytes_.size(); ++i) bytes[i] = '\0';
    }
    static constexpr long long kMaxRetry = 16 * 1024 * 1024;
    std::vector<char> bytes_;
    Size size_;
};

// Calls `call` (which passes the buffers to an export) and, when it answers -6 having
// written a larger size it needs for any of them, once more with each buffer grown to the
// size written for it. The forms that write nothing on -6 are called only once.
template <class Call, class... Buffers>
int CallGrowing(Call call, Buffers&... buffers) {
    static_assert(sizeof...(Buffers) > 0, "CallGrowing needs the buffers the call fills");
    int result = call();
    if (result == ResultBufferTooSmall) {
        // Every buffer takes its own size (and has its size variable reset), grown or not.
        const bool grows[] = {buffers.PrepareRetry()...};
        bool anyGrows = false;
        for (const bool each : grows) anyGrows = anyGrows || each;
        if (anyGrows) result = call();
    }
    return result;
}

// Copies a value into a fixed field of a record shared with the library; a value that
// does not fit whole is a usage error naming `what`.
template <std::size_t N>
void CopyField(char (&field)[N], std::string_view value, const std::string& what) {
    if (value.size() >= N) {
        throw UsageError(what + " is longer than " + std::to_string(N - 1) + " characters");
    }
    std::memcpy(field, value.data(), value.size());
    field[value.size()] = '\0';
}

// ---- Output ------------------------------------------------------------------------------

// A value of a table: the text it shows and the JSON value it stands for ("(none)" shown,
// null in JSON; a number shown as digits, a number in JSON).
struct Cell {
    Cell(std::string shown) : text(shown), value(std::move(shown)) {}
    Cell(const char* shown) : Cell(std::string(shown)) {}
    Cell(int number) : text(std::to_string(number)), value(number) {}
    Cell(long long number) : text(std::to_string(number)), value(number) {}
    Cell(bool flag) : text(flag ? "yes" : "no"), value(flag) {}
    Cell(std::string shown, nlohmann::json json) : text(std::move(shown)), value(std::move(json)) {}
    std::string text;
    nlohmann::json value;
};

// A column of a list: its header in the text, its key in the JSON objects.
struct Column {
    std::string header;
    std::string key;
};

// Left-aligned columns, two blanks apart; the last column is not padded. A list (made with
// a key and columns) is an array of objects under that key in the JSON answer; a table of
// labelled values gives a field per value. Control characters in the cells are shown as '?'.
class Table {
public:
    Table() = default;
    Table(std::string listKey, std::vector<Column> columns);
    // A row of a list, or a text row (label and value) of a help table.
    void Add(std::vector<Cell> row) { rows_.push_back(std::move(row)); }
    // A labelled value: `label` in the text, `key` in the JSON answer.
    void Add(const std::string& label, const std::string& key, Cell value);
    // The text form, always (help texts use it).
    void Print(std::FILE* out = stdout) const;
    // The answer: the text form on standard output, or the table's fields in JSON mode.
    void Emit() const;

private:
    std::string listKey_;
    std::vector<Column> columns_;
    std::vector<std::string> keys_;  // the JSON key of each labelled row
    std::vector<std::vector<Cell>> rows_;
};

// Text from outside (a service's answer) with its control characters shown as '?', so that
// it cannot move the cursor or recolour the terminal.
std::string Printable(const std::string& text);

// ---- Ingest lists ------------------------------------------------------------------------

// The ingest entries hold at most 127 characters; a longer one is asked again with the
// sizes the library writes.
constexpr std::size_t kIngestFieldCapacity = 128;

// Prints a service's ingest list as Twitch and Hitbox keep it: `count` refreshes the list
// and gives its length, `entry` copies one entry; every entry's index, name and RTMP base
// URL, in the library's order. The names of the exports are for the failure messages.
template <class Index>
int PrintIngestList(const char* service, int(VENDREL_CALL* count)(int*), const char* countName,
                    int(VENDREL_CALL* entry)(Index, char*, unsigned int*, char*, unsigned int*),
                    const char* entryName) {
    int total = 0;
    const int result = count(&total);
    if (result != ResultOk) return ReportFailure(countName, result);
    KeepDecidingReport();  // the entries only read the list this call fetched
    Data()["ingests"] = nlohmann::json::array();
    if (total == 0) {
        Say(std::string(service) + " lists no ingest servers");
        return kExitOk;
    }
    Table table("ingests", {{"INDEX", "index"}, {"NAME", "name"}, {"URL", "url"}});
    for (int i = 0; i < total; ++i) {
        TextBuffer<> name(kIngestFieldCapacity);
        TextBuffer<> url(kIngestFieldCapacity);
        const auto index = static_cast<Index>(i);
        const int got = CallGrowing(
            [&] { return entry(index, name.data(), name.size(), url.data(), url.size()); },
            name, url);
        if (got != ResultOk) return ReportFailure(entryName, got);
        table.Add({i, name.text(), url.text()});
    }
    table.Emit();
    return kExitOk;
}

}  // namespace vendrel::cli
