// The `vendrel` command line, run as a user runs it: a separate process with arguments,
// standard input and the two output streams, and the fake server standing in for the
// services. What is checked is what a user sees: exit status, messages, tables, and that
// secrets given on standard input or in files reach the service but never the screen.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <deque>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_server/fake_server.hpp"
#include "exit_codes.hpp"
#include "failure_text.hpp"
#include "support/sim_program.hpp"
#include "vendrel.h"

extern char** environ;

namespace {

using namespace vendrel::fake;

struct Outcome {
    int status = -1;  // exit status; 128 + signal number when killed
    std::string out;
    std::string err;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "exit " << o.status << "\n--- stdout\n" << o.out << "--- stderr\n" << o.err;
}

// Runs the program with `args`, feeding `input` to its standard input; `fileSizeLimit` bounds
// what it may write to any one file (RLIMIT_FSIZE, a write past it failing), as a full disk would.
Outcome RunCli(const std::vector<std::string>& args, const std::string& input = "",
               rlim_t fileSizeLimit = RLIM_INFINITY) {
    signal(SIGPIPE, SIG_IGN);  // the program may exit without reading its input
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipes";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> words{VENDREL_CLI_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    if (fileSizeLimit != RLIM_INFINITY) {
        // The child inherits the limit, and SIGXFSZ ignored, from this moment of the parent.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limited{fileSizeLimit, before.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    const int spawned = posix_spawn(&pid, VENDREL_CLI_PATH, &actions, nullptr, argv.data(), environ);
    if (fileSizeLimit != RLIM_INFINITY) {
        setrlimit(RLIMIT_FSIZE, &before);
        signal(SIGXFSZ, SIG_DFL);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << VENDREL_CLI_PATH;
        close(in[1]), close(out[0]), close(err[0]);
        return {};
    }
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
        // The program went away without reading: its outcome tells why.
    }
    close(in[1]);

    Outcome outcome;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(fds, 2, static_cast<int>(left.count())) <= 0) {
            ADD_FAILURE() << "the program did not finish in time";
            kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[4096];
            const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A file in the temporary folder, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string& content) {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/vendrel-cli-XXXXXX";
        const int fd = mkstemp(pattern.data());
        EXPECT_GE(fd, 0);
        path_ = pattern;
        if (fd >= 0) {
            EXPECT_EQ(write(fd, content.data(), content.size()),
                      static_cast<ssize_t>(content.size()));
            close(fd);
        }
    }
    ~TempFile() { unlink(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST(Cli, UsageMistakesExitWithTwoAndSayWhatIsWrong) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "missing command"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"twitch"}, "missing twitch command: one of ingests, stream-key"},
        {{"twitch", "pong"}, "unknown twitch command 'pong'"},
        {{"--setting", "ServiceApi=original", "twitch", "ingests"},
         "missing option --client-id ID (ServiceApi=original asks for one)"},
        {{"twitch", "device-code", "--client-id", "c"}, "missing option --device-code-out FILE"},
        {{"twitch", "poll", "--client-id", "c", "--device-code-file", "/nonexistent/code", "--token-out",
          "/tmp/never-a", "--refresh-token-out", "/tmp/never-b"},
         "--device-code-file: cannot read /nonexistent/code"},
        {{"services", "check", "--only", "nico"}, "--only: NicoNico has no harmless probe"},
        {{"twitch", "ingests", "--client-id"}, "--client-id needs a value ID"},
        {{"twitch", "ingests", "--client-id="}, "--client-id must not be empty"},
        {{"twitch", "ingests", "--client-id", "a", "--client-id", "b"}, "--client-id is given twice"},
        {{"twitch", "stream-key", "--client-id", "c", "--token", "t"}, "unknown option --token"},
        {{"cdn", "formats", "8", "--proxy-credentials-file", "/x"}, "--proxy-credentials-file needs --proxy"},
        {{"cdn", "list", "8"}, "missing operand: expected TYPE FORMAT"},
        {{"cdn", "list", "8", "64", "1"}, "unexpected operand '1'"},
        {{"cdn", "formats", "eight"}, "TYPE must be a number, not 'eight'"},
        {{"twitch", "ping", "localhost", "80"}, "ADDRESS must be an IPv4 address"},
        {{"twitch", "ping", "1.2.3.256", "80"}, "ADDRESS must be an IPv4 address"},
        {{"twitch", "ping", "127.0.0.1", "0"}, "PORT must lie between 1 and 65535"},
        {{"twitch", "ping", "127.0.0.1", "80", "--rounds", "0"}, "--rounds must lie between 1"},
        {{"hitbox", "check-token", "--token-file", "/nonexistent/token"},
         "--token-file: cannot read /nonexistent/token"},
        {{"hitbox", "check-token", "--token-file", "-"}, "--token-file: standard input is empty"},
        {{"hitbox", "login", "--login", "simcaster", "--token-out", "-"},
         "--token-out needs a file: the token is not printed"},
        {{"youtube", "login", "--client-id", "c", "--client-secret-file", "/nonexistent/s",
          "--token-out", "/tmp/x"},
         "--client-secret-file: cannot read /nonexistent/s"},
        {{"youtube", "go", "--token-file", "-", "--broadcast", "b", "--to", "sideways"},
         "--to must be testing, live or complete, not 'sideways'"},
        {{"youtube", "create", "--client-id", "c", "--token-file", "-", "--title", "t",
          "--privacy", "secret"},
         "--privacy must be public, unlisted or private, not 'secret'"},
        {{"youtube", "create", "--client-id", "c", "--token-file", "-", "--title",
          std::string(256, 't')},
         "--title is longer than 255 characters"},
        {{"youtube", "status", "--token-file", "-", "--broadcast", "b"}, "missing option --stream ID"},
        {{"ustream", "third-party"}, "missing ustream third-party command: one of channels, stream-url"},
        {{"ustream", "third-party", "list"}, "unknown ustream third-party command 'list': one of channels"},
        {{"ustream", "third-party", "stream-url", "--user", "demo"}, "missing option --channel NAME"},
        {{"--setting", "TwitchApiHost", "hello"}, "--setting: expected Name=Value"},
        {{"--setting", "NicoLivePort=70000", "hello"},
         "--setting: the library refused the setting NicoLivePort (NicoLivePort: a port from 1 to 65535)"},
        {{"--setting", "HitboxAppHash=s3cr3t", "hello"},
         "--setting: HitboxAppHash is a credential and would show in the process list"},
        // The library marks the credentials; the command line holds no list of its own.
        {{"--setting", "UStreamClientId=app-client", "hello"},
         "--setting: UStreamClientId is a credential and would show in the process list"},
        {{"--proxy", "http://bob:hunter2@127.0.0.1:3128", "proxy", "show"},
         "--proxy: a password in the address would show in the process list"},
        {{"--proxy-credentials-file", "/nonexistent/p", "proxy", "show"},
         "--proxy-credentials-file needs --proxy"},
        {{"youtube", "create", "--token-file", "-", "--title", "t", "--format", "4k"},
         "--format must be one of 240p, 360p"},
        {{"youtube", "set-format", "--token-file", "-", "--stream", "s", "--format", "720p'"},
         "--format must be one of 240p, 360p"},
        {{"help", "twitch", "nonsense"}, "unknown twitch command 'nonsense'"},
        {{"completion", "tcsh"}, "no completion for 'tcsh': bash, zsh or fish"},
        {{"help", "nosuch"}, "no help for 'nosuch'"},
        {{"cdn", "list", "999", "64"}, "TYPE 999 is not a CDN type the library knows: 1, 2, 4 or 8"},
        {{"-v"}, "unknown global option -v; did you mean '--version'?"},
        {{"cdn", "formats", "4", "-V"}, "unknown option -V; did you mean '--version'?"},
        {{"--settings-file"}, "--settings-file needs a value"},
        {{"--verbose", "hello"}, "unknown global option --verbose"},
    };
    for (const auto& c : cases) {
        const Outcome o = RunCli(c.args);
        EXPECT_EQ(o.status, 2) << o;
        EXPECT_TRUE(Contains(o.err, "vendrel: " + c.message)) << o;
        EXPECT_TRUE(Contains(o.err, "--help'.")) << o;
        EXPECT_EQ(o.out, "") << o;
    }
    // The pointer to help names the command that was being read, or the program itself for
    // a global option.
    EXPECT_TRUE(Contains(RunCli({"twitch", "ping", "x", "1"}).err, "Try 'vendrel twitch ping --help'."));
    EXPECT_TRUE(Contains(RunCli({"--setting", "X=1", "hello"}).err, "Try 'vendrel --help'."));
    EXPECT_TRUE(Contains(RunCli({"help", "nosuch"}).err, "Try 'vendrel --help'."));
}

TEST(Cli, HelpForTheProgramEveryFamilyAndEveryCommand) {
    const Outcome global = RunCli({"--help"});
    EXPECT_EQ(global.status, 0) << global;
    EXPECT_TRUE(Contains(global.out, "Usage: vendrel [GLOBAL OPTIONS] COMMAND")) << global;
    for (const char* part : {"--settings-file PATH", "--setting NAME=VALUE", "--proxy URL",
                             "Exit status", "sim-twitch-token", "sim-hitbox-token", "simcaster",
                             "demo@example.com", "demo-password", "PingPort"}) {
        EXPECT_TRUE(Contains(global.out, part)) << part;
    }

    const std::vector<std::string> commands[] = {
        {"hello"}, {"proxy", "show"}, {"cdn", "formats"}, {"cdn", "list"},
        {"twitch", "ingests"}, {"twitch", "stream-key"}, {"twitch", "channel"},
        {"twitch", "set-channel"}, {"twitch", "legacy-key"}, {"twitch", "ping"},
        {"twitch", "login"}, {"twitch", "refresh"}, {"twitch", "check"},
        {"settings", "show"}, {"services", "check"},
        {"hitbox", "check-token"}, {"hitbox", "check-user"}, {"hitbox", "login"},
        {"hitbox", "exchange"}, {"hitbox", "user"}, {"hitbox", "ingests"}, {"hitbox", "stream-key"},
        {"nico", "stream"},
        {"youtube", "device-code"}, {"youtube", "poll"}, {"youtube", "login"}, {"youtube", "refresh"},
        {"youtube", "check"}, {"youtube", "user"}, {"youtube", "broadcasts"}, {"youtube", "create"},
        {"youtube", "stream-now"}, {"youtube", "status"}, {"youtube", "go"}, {"youtube", "delete"}, {"youtube", "categories"},
        {"youtube", "stream"}, {"youtube", "set-format"}, {"youtube", "default-stream"},
        {"youtube", "video"}, {"youtube", "set-video"},
        {"ustream", "login"}, {"ustream", "channels"}, {"ustream", "stream-url"},
        {"ustream", "third-party", "channels"}, {"ustream", "third-party", "stream-url"},
        {"help"}, {"completion"},
    };
    for (const auto& command : commands) {
        std::string path = "vendrel";
        for (const auto& word : command) path += " " + word;
        EXPECT_TRUE(Contains(global.out, "  " + path.substr(8))) << path << " is not listed";
        std::vector<std::string> args = command;
        args.push_back("--help");
        const Outcome o = RunCli(args);
        EXPECT_EQ(o.status, 0) << o;
        EXPECT_EQ(o.out.rfind("Usage: " + path, 0), 0u) << o;
        EXPECT_TRUE(Contains(o.out, "-h, --help")) << o;
        EXPECT_TRUE(Contains(o.out, "JSON fields (data, with --json): ")) << o;
        EXPECT_EQ(o.err, "") << o;
        // `vendrel help COMMAND` is the command's --help, also under --json.
        std::vector<std::string> viaHelp = {"--json", "help"};
        viaHelp.insert(viaHelp.end(), command.begin(), command.end());
        EXPECT_EQ(RunCli(viaHelp).out, o.out) << path;
    }
    EXPECT_EQ(RunCli({"help"}).out, global.out);
    // Help wins over everything else on the line, even over mistakes.
    const Outcome ping = RunCli({"twitch", "ping", "nonsense", "-h"});
    EXPECT_EQ(ping.status, 0) << ping;
    EXPECT_TRUE(Contains(ping.out, "Usage: vendrel twitch ping ADDRESS PORT [--rounds N] [--interval-ms MS]"))
        << ping;
    const Outcome family = RunCli({"twitch", "--help"});
    EXPECT_EQ(family.status, 0) << family;
    EXPECT_TRUE(Contains(family.out, "twitch legacy-key")) << family;
}

TEST(Cli, SettingsFileNamesTheBadLineAndNeverEchoesValues) {
    const TempFile malformed("# made by hand\n\nHitboxApiHost=localhost:1\nTwitchApiHost localhost\n");
    Outcome o = RunCli({"--settings-file", malformed.path(), "hello"});
    EXPECT_EQ(o.status, 2) << o;
    EXPECT_TRUE(Contains(o.err, "settings file " + malformed.path() + ", line 4: expected Name=Value"))
        << o;

    const TempFile unknown("  # indented comment\r\nNoSuchSetting=s3cr3t-value\r\n");
    o = RunCli({"--settings-file", unknown.path(), "hello"});
    EXPECT_EQ(o.status, 2) << o;
    EXPECT_TRUE(Contains(o.err, "line 2: the library refused the setting NoSuchSetting")) << o;
    EXPECT_TRUE(Contains(o.err, "-2 (ResultInvalidArgument")) << o;
    EXPECT_FALSE(Contains(o.err, "s3cr3t")) << o;

    o = RunCli({"--settings-file", "/nonexistent/sim.settings", "hello"});
    EXPECT_EQ(o.status, 2) << o;
    EXPECT_TRUE(Contains(o.err, "cannot read /nonexistent/sim.settings")) << o;

    // Good files apply, with Windows line ends, blanks around the parts and comments.
    const TempFile good("# PingPort=1234\r\n\r\n NicoLivePort = 8080 \r\nCaBundle=\n");
    o = RunCli({"--settings-file", good.path(), "hello"});
    EXPECT_EQ(o.status, 0) << o;
    EXPECT_EQ(o.out, "Hello World from DLL!\n");

    // The proxy's credentials from a file, percent-encoded into the address, and masked when
    // shown.
    const TempFile credentials("bob:hunter2@x\n");
    o = RunCli({"--proxy", "http://127.0.0.1:3128", "--proxy-credentials-file", credentials.path(),
                "proxy", "show"});
    EXPECT_EQ(o.status, 0) << o;
    EXPECT_EQ(o.out, "proxy http://bob:****@127.0.0.1:3128\n");
    o = RunCli({"--proxy-credentials-file", "-", "--proxy", "socks5://10.0.0.1:1080", "--json",
                "proxy", "show"},
               "alice:pw\n");
    EXPECT_EQ(o.status, 0) << o;
    EXPECT_EQ(nlohmann::json::parse(o.out)["data"]["proxy"], "socks5://alice:****@10.0.0.1:1080");
    o = RunCli({"--proxy", std::string(300, 'p'), "proxy", "show"});
    EXPECT_EQ(o.status, 2) << o;
    EXPECT_FALSE(Contains(o.err, "ppppp")) << o;
}

TEST(Cli, CdnTablesAndALibraryFailure) {
    Outcome o = RunCli({"cdn", "list", "8", "64"});
    ASSERT_EQ(o.status, 0) << o;
    const auto lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 19u) << o;  // a title, the header and 17 settings
    EXPECT_EQ(lines[0], "17 settings for CDN type 8, format 64 (1280x720):");
    EXPECT_EQ(lines[1], "NAME                          KIND       TYPE     VALUE");
    EXPECT_EQ(lines[2], "video_width                   suggested  number   1280");
    EXPECT_EQ(lines[5], "video_max_bitrate             required   number   4000");
    EXPECT_EQ(lines[11], "video_progressive             suggested  switch   on");
    EXPECT_EQ(lines[18], "audio_aac_audiomode           suggested  bit set  2");

    o = RunCli({"cdn", "list", "1", "5"});
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(Lines(o.out)[0],
              "10 settings for CDN type 1, format 5 (not one of this type's formats: general "
              "settings only):");

    o = RunCli({"cdn", "formats", "4"});
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(o.out,
              "CDN type 4 has settings for the formats 86:\n"
              "BIT  FRAME SIZE\n"
              "2    480x270\n"
              "4    640x360\n"
              "16   960x540\n"
              "64   1280x720\n");

    // A type the library does not know is a mistake of the command line.
    o = RunCli({"cdn", "list", "3", "1"});
    EXPECT_EQ(o.status, 2) << o;
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(Contains(o.err, "TYPE 3 is not a CDN type the library knows")) << o;
}

// The fake server trusted through a settings file, as the simulator writes one.
class CliService : public ::testing::Test {
protected:
    std::string Settings(const std::string& hostSetting, const FakeServer& target) {
        return SettingsFor({hostSetting}, target);
    }
    // Several hosts on the one server, and further Name=Value lines.
    std::string SettingsFor(const std::vector<std::string>& hostSettings, const FakeServer& target,
                         const std::string& extraLines = "") {
        // The fake server plays the services as the recipes know them.
        std::string text = "ServiceApi=original\nCaBundle=" + TrustedCaFile() + "\n" + extraLines;
        for (const auto& name : hostSettings) text += name + "=" + target.hostPort() + "\n";
        settings_.emplace_back(text);
        return settings_.back().path();
    }

    FakeServer server;
    std::deque<TempFile> settings_;  // stays in place as it grows
};

TEST_F(CliService, TwitchIngestsTableAndAnUnauthorizedAnswer) {
    const std::string settings = SettingsFor({"TwitchApiHost"}, server, "ServiceApi=original\n");
    server.Enqueue(ScriptedAnswer::Ok(
        R"({"ingests":[{"name":"EU: Amsterdam","url_template":"rtmp://ams.example/app/{stream_key}"},)"
        R"({"name":"US West: San Jose","url_template":"rtmp://sjc.example/app/{stream_key}"},)"
        R"({"name":"Asia: Tokyo","url_template":"rtmp://tyo.example/app/{stream_key}"}]})"));
    Outcome o = RunCli({"--settings-file", settings, "twitch", "ingests", "--client-id", "cli-test"});
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(server.OnlyRequest().Header("Client-ID"), "cli-test");
    // The library's order: first and last swapped.
    EXPECT_EQ(o.out,
              "INDEX  NAME               URL\n"
              "0      Asia: Tokyo        rtmp://tyo.example/app/\n"
              "1      US West: San Jose  rtmp://sjc.example/app/\n"
              "2      EU: Amsterdam      rtmp://ams.example/app/\n");

    server.Enqueue(ScriptedAnswer::Status(401));
    o = RunCli({"--settings-file", settings, "twitch", "ingests", "--client-id", "cli-test"});
    EXPECT_EQ(o.status, 4) << o;
    EXPECT_EQ(o.err.rfind("GetTwitchIngestServerCount failed: ", 0), 0u) << o;
    EXPECT_TRUE(Contains(o.err, " (-5 ResultUnauthorized)\n")) << o;
}

TEST_F(CliService, HitboxTokenReachesTheServiceButNeverTheScreen) {
    const std::string settings = Settings("HitboxApiHost", server);
    server.Enqueue(ScriptedAnswer::Ok(R"({"success":true,"error":false,"x":1})"));
    Outcome o = RunCli({"--settings-file", settings, "hitbox", "check-token", "--token-file", "-"},
                       "tok-Secret-42\n");
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(server.OnlyRequest().target, "/auth/valid/desktop?token=tok-Secret-42");
    EXPECT_EQ(o.out, "token valid: true\n");
    EXPECT_FALSE(Contains(o.out + o.err, "tok-Secret")) << o;

    // From a file with a Windows line end; an invalid token is an answer, not a failure.
    server.ClearRequests();
    const TempFile token("tok-Secret-43\r\n");
    server.Enqueue(ScriptedAnswer::Ok(R"({"success":false,"error":true,"x":1})"));
    o = RunCli({"--settings-file", settings, "hitbox", "check-token", "--token-file", token.path()});
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(server.OnlyRequest().target, "/auth/valid/desktop?token=tok-Secret-43");
    EXPECT_EQ(o.out, "token valid: false\n");
    EXPECT_FALSE(Contains(o.out + o.err, "tok-Secret")) << o;
}

std::string FileContent(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// A fresh path in the temporary folder for a program to write; removed with the object.
class OutPath {
public:
    OutPath() : file_("") { unlink(file_.path().c_str()); }
    const std::string& path() const { return file_.path(); }
    mode_t Mode() const {
        struct stat info {};
        return stat(path().c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
    }

private:
    TempFile file_;
};

// A token file is replaced whole: a reader that opened the old file keeps the old token, and a
// write that fails midway (here a file-size limit, as a full disk) leaves the old file as it was
// and no half-written file beside it.
TEST_F(CliService, ATokenFileIsReplacedWholeOrNotAtAll) {
    const std::string settings = Settings("HitboxApiHost", server);
    const TempFile tokenFile("old-token\n");
    chmod(tokenFile.path().c_str(), 0600);
    const int reader = open(tokenFile.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string token = "hbx-Token-" + std::string(300, 'n');
    server.SetDefault(ScriptedAnswer::Ok("{\"authToken\":\"" + token + "\"}"));
    const std::vector<std::string> login = {"--settings-file", settings, "hitbox", "login", "--login",
                                            "simcaster", "--token-out", tokenFile.path()};
    Outcome o = RunCli(login, "pa$$-Word-9\n");
    ASSERT_EQ(o.status, 0) << o;
    char old[64] = "";
    EXPECT_EQ(read(reader, old, sizeof old - 1), 10);
    EXPECT_STREQ(old, "old-token\n");
    close(reader);
    EXPECT_EQ(FileContent(tokenFile.path()), token + "\n");
    struct stat info {};
    ASSERT_EQ(stat(tokenFile.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto leftovers = [&] {
        const std::string folder = tokenFile.path().substr(0, tokenFile.path().rfind('/'));
        const std::string prefix = "." + tokenFile.path().substr(folder.size() + 1) + ".new-";
        int found = 0;
        if (DIR* dir = opendir(folder.c_str())) {
            while (const dirent* entry = readdir(dir)) found += std::string(entry->d_name).rfind(prefix, 0) == 0;
            closedir(dir);
        }
        return found;
    };
    const std::string longer = "hbx-Token-" + std::string(1500, 'x');
    server.SetDefault(ScriptedAnswer::Ok("{\"authToken\":\"" + longer + "\"}"));
    o = RunCli(login, "pa$$-Word-9\n", 1024);
    EXPECT_NE(o.status, 0) << o;
    EXPECT_TRUE(Contains(o.err, "the old file is unchanged")) << o;
    EXPECT_EQ(FileContent(tokenFile.path()), token + "\n");
    EXPECT_EQ(leftovers(), 0);
}

// A settings file decides where requests and tokens go: one that group or others may write, or
// that another user owns, is refused before anything is applied.
TEST(Cli, ASettingsFileOthersCanChangeIsRefused) {
    const TempFile settings("NicoLivePort=8080\n");
    chmod(settings.path().c_str(), 0620);
    Outcome o = RunCli({"--settings-file", settings.path(), "settings", "show", "NicoLivePort"});
    EXPECT_EQ(o.status, 2) << o;
    EXPECT_TRUE(Contains(o.err, settings.path() + " is writable by group or others")) << o;
    chmod(settings.path().c_str(), 0602);
    EXPECT_EQ(RunCli({"--settings-file", settings.path(), "settings", "show"}).status, 2);
    chmod(settings.path().c_str(), 0644);
    EXPECT_EQ(RunCli({"--settings-file", settings.path(), "settings", "show", "NicoLivePort"}).status, 0);
    if (geteuid() == 0) {  // only root can hand a file to another user
        ASSERT_EQ(chown(settings.path().c_str(), 65534, 65534), 0);
        o = RunCli({"--settings-file", settings.path(), "settings", "show", "NicoLivePort"});
        EXPECT_EQ(o.status, 2) << o;
        EXPECT_TRUE(Contains(o.err, settings.path() + " is owned by another user")) << o;
    }
}

TEST_F(CliService, HitboxLoginWritesTheTokenToAPrivateFileAndPrintsNoSecret) {
    const std::string settings = Settings("HitboxApiHost", server);
    const OutPath tokenOut;
    // A token longer than the first buffer: asked again with the size the library named.
    const std::string token = "hbx-Token-" + std::string(300, 'z');
    server.SetDefault(ScriptedAnswer::Ok("{\"authToken\":\"" + token + "\"}"));
    Outcome o = RunCli({"--settings-file", settings, "hitbox", "login", "--login", "simcaster",
                        "--token-out", tokenOut.path()},
                       "pa$$-Word-9\n");
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(o.out, "Signed in as simcaster; authentication token written to " +
                         tokenOut.path() + "\n");
    EXPECT_EQ(FileContent(tokenOut.path()), token + "\n");
    EXPECT_EQ(tokenOut.Mode(), 0600u);
    EXPECT_FALSE(Contains(o.out + o.err, "hbx-Token")) << o;
    EXPECT_FALSE(Contains(o.out + o.err, "pa$$")) << o;
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(Contains(requests[1].body, "pa$$-Word-9")) << requests[1].body;

    // A refused sign-in leaves no file and says what failed.
    const OutPath untouched;
    server.SetDefault(ScriptedAnswer::Ok(R"({"success":false,"error_msg":"auth_failed"})"));
    o = RunCli({"--settings-file", settings, "hitbox", "login", "--login", "simcaster",
                "--token-out", untouched.path()},
               "wrong\n");
    EXPECT_EQ(o.status, 4) << o;
    EXPECT_TRUE(Contains(o.err, "GetHitBoxAccessTokenByAccount failed: ")) << o;
    EXPECT_TRUE(Contains(o.err, " (-4 ResultValueMissing)")) << o;
    EXPECT_EQ(untouched.Mode(), 0u);
}

TEST_F(CliService, YoutubeLoginPollsUntilApprovedAndKeepsTheTokensOffTheScreen) {
    const std::string settings =
        SettingsFor({"GoogleAccountsHost", "GoogleOAuthHost", "GoogleApisHost"}, server);
    const TempFile secret("yt-Client-Secret\n");
    const OutPath access;
    const OutPath refresh;
    server.Enqueue(ScriptedAnswer::Ok(
        R"({"device_code":"dev-Code-1","user_code":"ABCD-EFGH",)"
        R"("verification_url":"https:\/\/example.com\/device","expires_in":60,"interval":1})"));
    server.Enqueue(ScriptedAnswer::Ok(R"({"error":"authorization_pending"})"));
    server.Enqueue(ScriptedAnswer::Ok(
        R"({"access_token":"ya29.Access-Tok","expires_in":3599,"refresh_token":"1\/Refresh-Tok"})"));
    const Outcome o = RunCli({"--settings-file", settings, "youtube", "login", "--client-id",
                              "cli.apps.example.com", "--client-secret-file", secret.path(),
                              "--token-out", access.path(), "--refresh-token-out", refresh.path()});
    ASSERT_EQ(o.status, 0) << o;
    const auto lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 5u) << o;
    EXPECT_EQ(lines[0], "Open https://example.com/device and enter the code ABCD-EFGH");
    // What the program waits for, not a slow service.
    for (int check = 1; check <= 2; ++check) {
        EXPECT_EQ(lines[check], "waiting for approval at https://example.com/device, code "
                                "ABCD-EFGH, next check in 1 s");
    }
    EXPECT_EQ(lines[3], "Approved; access token (valid 3599 s) written to " + access.path());
    EXPECT_EQ(lines[4], "Refresh token written to " + refresh.path());
    EXPECT_EQ(FileContent(access.path()), "ya29.Access-Tok\n");
    EXPECT_EQ(FileContent(refresh.path()), "1/Refresh-Tok\n");
    EXPECT_EQ(access.Mode(), 0600u);
    EXPECT_EQ(refresh.Mode(), 0600u);
    for (const char* hidden : {"Access-Tok", "Refresh-Tok", "dev-Code", "yt-Client-Secret"}) {
        EXPECT_FALSE(Contains(o.out + o.err, hidden)) << hidden << "\n" << o;
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(Contains(requests[2].body, "dev-Code-1")) << requests[2].body;
    EXPECT_TRUE(Contains(requests[2].body, "yt-Client-Secret")) << requests[2].body;

    // A code that expires before it is approved ends the polling as a failure, with no file.
    server.ClearRequests();
    const OutPath never;
    server.Enqueue(ScriptedAnswer::Ok(
        R"({"device_code":"d","user_code":"U","verification_url":"v","expires_in":1,"interval":1})"));
    server.SetDefault(ScriptedAnswer::Ok(R"({"error":"authorization_pending"})"));
    const Outcome expired = RunCli({"--settings-file", settings, "youtube", "login", "--client-id",
                                    "cli.apps.example.com", "--client-secret-file", secret.path(),
                                    "--token-out", never.path()});
    EXPECT_EQ(expired.status, 1) << expired;
    EXPECT_EQ(expired.err, "the code U expired before it was approved; sign in again\n");
    EXPECT_EQ(never.Mode(), 0u);
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(CliService, YoutubeBroadcastTableLeavesCompleteOnesOut) {
    const std::string settings = SettingsFor({"GoogleAccountsHost", "GoogleApisHost"}, server);
    auto broadcast = [](const std::string& id, const std::string& state, const std::string& bound) {
        return "{\"kind\":\"youtube#liveBroadcast\",\"id\":\"" + id +
               "\",\"snippet\":{\"title\":\"Title " + id + "\",\"description\":\"D\"},"
               "\"status\":{\"lifeCycleStatus\":\"" + state +
               "\",\"privacyStatus\":\"unlisted\"},\"contentDetails\":{" + bound +
               "\"enableEmbed\": true,\"enableDvr\": false,\"recordFromStart\":true}}";
    };
    server.Enqueue(ScriptedAnswer::Ok(
        "{\"kind\":\"youtube#liveBroadcastListResponse\",\"pageInfo\":{\"totalResults\":3,"
        "\"resultsPerPage\":50},\"items\":[" +
        broadcast("b-ready", "ready", "\"boundStreamId\":\"s-1\",") + "," +
        broadcast("b-done", "complete", "") + "," + broadcast("b-new", "created", "") + "]}"));
    // The state of the bound one is read with the status call: its broadcast, then its stream.
    server.Enqueue(ScriptedAnswer::Ok(R"({"items":[{"status":{"lifeCycleStatus":"testing"}}]})"));
    server.Enqueue(ScriptedAnswer::Ok(R"({"items":[{"status":{"streamStatus":"active"}}]})"));
    const Outcome o = RunCli({"--settings-file", settings, "youtube", "broadcasts", "--client-id",
                              "cli.apps.example.com", "--token-file", "-"},
                             "ya29.List-Tok\n");
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(o.out,
              "ID       STATE        STREAM  PRIVACY   EMBED  DVR  TITLE\n"
              "b-ready  testing      s-1     unlisted  yes    no   Title b-ready\n"
              "b-new    (no stream)  (none)  unlisted  yes    no   Title b-new\n");
    EXPECT_EQ(server.Requests().at(0).Header("Authorization"), "Bearer ya29.List-Tok");
    EXPECT_FALSE(Contains(o.out + o.err, "List-Tok")) << o;
}

TEST_F(CliService, UStreamSignInThenTheChannelTable) {
    const std::string settings = SettingsFor({"UStreamWebHost", "UStreamApiHost"}, server,
                                          "UStreamClientId=cli-client\nUStreamClientCredential=c11c4ed0c11c4ed0c11c4ed0c11c4ed0c11c4ed0\n");
    const OutPath tokenOut;
    server.Enqueue(ScriptedAnswer::Ok(R"({"access_token":"us-Access-77","token_type":"bearer"})"));
    Outcome o = RunCli({"--settings-file", settings, "ustream", "login", "--user", "demo",
                        "--token-out", tokenOut.path()},
                       "us-Pass-1\n");
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(FileContent(tokenOut.path()), "us-Access-77\n");
    EXPECT_EQ(tokenOut.Mode(), 0600u);
    EXPECT_FALSE(Contains(o.out + o.err, "us-Access")) << o;
    EXPECT_FALSE(Contains(o.out + o.err, "us-Pass")) << o;

    // The token file the sign-in wrote is what the other commands read.
    server.ClearRequests();
    server.SetDefault(ScriptedAnswer::Ok(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml><channels>"
        "<array key=\"k1\"><id>1</id><title>First</title><url>http://u/1</url></array>"
        "<array key=\"k2\"><id>2</id><title>Second &amp; more</title><url>http://u/2</url></array>"
        "</channels></xml>"));
    o = RunCli({"--settings-file", settings, "ustream", "channels", "--token-file", tokenOut.path()});
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(o.out,
              "INDEX  TITLE          KEY  PAGE\n"
              "0      First          k1   http://u/1\n"
              "1      Second & more  k2   http://u/2\n");
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(Contains(requests[0].target + requests[0].Header("Authorization"), "us-Access-77"))
        << requests[0].target;
}

TEST_F(CliService, LegacyKeyLongerThanTheFirstBufferArrivesWhole) {
    FakeServer web(FakeServer::Tls::None);
    const std::string settings = Settings("TwitchWebHost", web);
    const std::string key = "live_" + std::string(400, 'k');
    // A control character from the service reaches the terminal as '?'.
    web.SetDefault(ScriptedAnswer::Ok(key + "\x1b[2J"));
    const Outcome o = RunCli({"--settings-file", settings, "twitch", "legacy-key", "--login", "demo"},
                             "pass&word+1\n");
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(o.out, key + "?[2J\n");
    EXPECT_FALSE(Contains(o.out + o.err, "pass&word")) << o;
    // Asked once with the first buffer, once more with the size the library named.
    const auto requests = web.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/live/stream_key?login=demo&password=pass%26word%2B1");
}

TEST_F(CliService, PingPrintsEveryRoundAndFailsWhenARoundFails) {
    const std::string port = std::to_string(server.port());
    Outcome o = RunCli({"twitch", "ping", "127.0.0.1", port, "--rounds", "3", "--interval-ms", "5"});
    ASSERT_EQ(o.status, 0) << o;
    auto lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 4u) << o;
    EXPECT_EQ(lines[0], "Probing 127.0.0.1:" + port + ", 3 rounds, 5 ms apart");
    for (int round = 1; round <= 3; ++round) {
        EXPECT_EQ(lines[round].rfind("round " + std::to_string(round) + "/3: last ", 0), 0u) << o;
        EXPECT_TRUE(Contains(lines[round], " ms, mean ")) << o;
        EXPECT_TRUE(Contains(lines[round], " ms, deviation ")) << o;
    }

    const std::string closed = std::to_string(ClosedPort());
    o = RunCli({"twitch", "ping", "127.0.0.1", closed, "--rounds", "2", "--interval-ms", "0"});
    EXPECT_EQ(o.status, 3) << o;
    EXPECT_TRUE(Contains(o.out, "round 2/2: no connection\n")) << o;
    EXPECT_TRUE(Contains(o.err, "DoTwitchPing failed in 2 of 2 rounds: -1 (ResultFailed")) << o;

    o = RunCli({"twitch", "ping", "127.0.0.1", closed, "--rounds", "1"});
    EXPECT_EQ(o.status, 3) << o;
    EXPECT_TRUE(Contains(o.err, "TwitchPing failed: ")) << o;
    EXPECT_TRUE(Contains(o.err, " (-3 ResultTransportFailed)")) << o;
}

// ---- Failure texts from the call report ----------------------------------------------------

VendrelCallReport MakeReport(int httpStatus, const char* reason, const char* message,
                             int transportCode = 0, const char* detail = "",
                             const char* host = "127.0.0.1:38159") {
    VendrelCallReport r{};
    std::snprintf(r.host, sizeof r.host, "%s", host);
    r.httpStatus = httpStatus;
    r.transportCode = transportCode;
    std::snprintf(r.transportText, sizeof r.transportText, "%s",
                  transportCode ? "libcurl's own words" : "");
    std::snprintf(r.transportDetail, sizeof r.transportDetail, "%s", detail);
    std::snprintf(r.serviceReason, sizeof r.serviceReason, "%s", reason);
    std::snprintf(r.serviceMessage, sizeof r.serviceMessage, "%s", message);
    return r;
}

TEST(CliFailureText, ReadsTheReportAsAPersonWould) {
    using vendrel::cli::FailureText;
    const struct {
        VendrelCallReport report;
        std::string text;
    } cases[] = {
        {MakeReport(0, "", "", 7, "Failed to connect to 127.0.0.1 port 38159 after 0 ms: Connection refused"),
         "connection refused (127.0.0.1:38159)"},
        {MakeReport(0, "", "", 7, "Failed to connect to 10.1.1.1 port 443: No route to host", "10.1.1.1"),
         "could not connect (10.1.1.1): Failed to connect to 10.1.1.1 port 443: No route to host"},
        {MakeReport(0, "", "", 6, "Could not resolve host: api.example", "api.example"),
         "name lookup failed (api.example): Could not resolve host: api.example"},
        {MakeReport(0, "", "", 28, "Operation timed out after 10001 milliseconds with 0 bytes received"),
         "timed out (127.0.0.1:38159): Operation timed out after 10001 milliseconds with 0 bytes "
         "received"},
        {MakeReport(0, "", "", 60, "SSL certificate problem: unable to get local issuer certificate"),
         "certificate not trusted (127.0.0.1:38159): SSL certificate problem: unable to get local "
         "issuer certificate"},
        {MakeReport(0, "", "", 99, "", ""), "libcurl's own words"},
        // A transport failure wins over a status from an earlier answer.
        {MakeReport(500, "backendError", "", 56, "Connection reset by peer"),
         "connection reset (127.0.0.1:38159): Connection reset by peer"},
        {MakeReport(403, "invalidTransition", "Invalid transition"),
         "HTTP 403 invalidTransition: Invalid transition"},
        {MakeReport(400, "", "Status must be under 140 characters"),
         "HTTP 400: Status must be under 140 characters"},
        {MakeReport(400, "invalid_grant", "invalid_grant"), "HTTP 400 invalid_grant"},
        {MakeReport(401, "", "", 0, "", "api.twitch.tv"), "HTTP 401 from api.twitch.tv"},
        // Services that answer 200 with an error of their own.
        {MakeReport(200, "auth_failed", ""), "auth_failed"},
        {MakeReport(200, "1", "Mailaddress or password are incorrect."),
         "error 1: Mailaddress or password are incorrect."},
        {MakeReport(200, "", "", 0, ""), ""},
        {VendrelCallReport{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FailureText(c.report), c.text) << c.text;
}

TEST(CliFailureText, AChainNamesItsStepAndWhatItLeftBehind) {
    VendrelCallReport r = MakeReport(403, "invalidTransition", "Invalid transition");
    std::snprintf(r.step, sizeof r.step, "bind");
    std::snprintf(r.leftBehind, sizeof r.leftBehind, "broadcast b-17");
    EXPECT_EQ(vendrel::cli::FailureLine("CreateYoutubeBroadcastEvent", -8, "ResultForbidden",
                                        "the service forbids the request", r),
              "CreateYoutubeBroadcastEvent failed at step bind: HTTP 403 invalidTransition: "
              "Invalid transition (-8 ResultForbidden); left behind: broadcast b-17");
    // Without anything in the report, the code's own meaning.
    EXPECT_EQ(vendrel::cli::FailureLine("GetTwitchIngestServerCount", -5, "ResultUnauthorized",
                                        "the service refused the credentials", VendrelCallReport{}),
              "GetTwitchIngestServerCount failed: the service refused the credentials (-5 "
              "ResultUnauthorized)");
}

#ifdef VENDREL_SIM_PATH
// Real failing calls against vendrel-sim: the lines carry the simulator's own reasons.
TEST(CliAgainstTheSimulator, FailureLinesCarryTheServicesOwnReasons) {
    const TempFile settings("");
    std::remove(settings.path().c_str());
    // The simulator plays the services as the recipes knew them: the default broadcast is
    // among them.
    const std::string ready = settings.path() + ".ready";
    vendrel::test::BackgroundSim sim(VENDREL_SIM_PATH, settings.path(), ready, {"--service-api", "original"});
    ASSERT_TRUE(sim.ready()) << "vendrel-sim did not get ready";
    const TempFile token("sim-youtube-token\n");
    const TempFile wrong("not-the-password\n");
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string line;
    } cases[] = {
        // The default broadcast is ready: it must be tested before it can go live.
        {{"youtube", "go", "--token-file", token.path(), "--broadcast", "simPersist1", "--to", "live"},
         1, "SetYoutubeLiveStatus failed: HTTP 403 invalidTransition: Invalid transition (-8 ResultForbidden)"},
        {{"hitbox", "login", "--login", "simcaster", "--password-file", wrong.path(), "--token-out",
          settings.path() + ".token"},
         4, "GetHitBoxAccessTokenByAccount failed: HTTP 400 auth_failed (-4 ResultValueMissing)"},
        {{"nico", "stream", "--mail", "demo@example.com", "--password-file", wrong.path()}, 4,
         "GetNicoNicoStreamURLandURL failed at step login: error 1: Mailaddress or password are "
         "incorrect. (-9 ResultLoginTicketMissing)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--settings-file", settings.path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = RunCli(args);
        EXPECT_EQ(o.status, c.exitCode) << o;
        EXPECT_TRUE(Contains(o.err, c.line)) << c.line << "\n" << o;
        EXPECT_FALSE(Contains(o.out + o.err, "not-the-password")) << o;
    }
    sim.Stop();
    std::remove(ready.c_str());
}
#endif

// ---- JSON answers, exit codes, secrets ------------------------------------------------------

nlohmann::json ParseAnswer(const Outcome& o) {
    try {
        return nlohmann::json::parse(o.out);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "not one JSON object: " << error.what() << "\n" << o;
        return nlohmann::json::object();
    }
}

// A case of a command run against scripted answers: what the services answer, what the
// command is given, and what its JSON answer must hold.
struct JsonCase {
    std::string name;
    std::vector<std::string> args;
    std::vector<ScriptedAnswer> answers;  // in order; the last one also answers any further
    std::string input;
    int exitCode;
    std::string resultName;          // "" for a usage mistake, where no export decided
    std::string pointer;             // a field of the answer that must hold `value`
    nlohmann::json value;
};

class CliJson : public CliService {
protected:
    // Every service on the one fake server (NicoNico Live, plain HTTP, on its own), or on a
    // closed port for `unreachable`.
    std::string AllServices(bool unreachable = false) {
        const std::string host = unreachable ? "127.0.0.1:" + std::to_string(ClosedPort())
                                             : server.hostPort();
        // The answers below are the recipes' answers.
        std::string text = "CaBundle=" + TrustedCaFile() + "\nServiceApi=original\n";
        for (const char* name : {"GoogleAccountsHost", "GoogleApisHost", "TwitchApiHost",
                                 "TwitchWebHost", "HitboxApiHost", "UStreamWebHost",
                                 "UStreamApiHost", "UStreamGatewayHost"}) {
            text += std::string(name) + "=" + host + "\n";
        }
        const std::string port = unreachable ? std::to_string(ClosedPort())
                                             : std::to_string(server.port());
        text += "NicoSecureHost=localhost\nNicoSecurePort=" + port + "\n";
        text += "NicoLiveHost=localhost\nNicoLivePort=" + std::to_string(live.port()) + "\n";
        settings_.emplace_back(text);
        return settings_.back().path();
    }

    void Check(const JsonCase& c, const std::string& settings) {
        server.ClearRequests();
        for (const auto& answer : c.answers) server.Enqueue(answer);
        if (!c.answers.empty()) server.SetDefault(c.answers.back());
        std::vector<std::string> args = {"--json", "--settings-file", settings};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = RunCli(args, c.input);
        const nlohmann::json answer = ParseAnswer(o);
        EXPECT_EQ(o.status, c.exitCode) << c.name << "\n" << o;
        EXPECT_EQ(answer.value("exitCode", -1), c.exitCode) << c.name;
        EXPECT_EQ(answer.value("ok", false), c.exitCode == 0) << c.name;
        EXPECT_TRUE(answer.contains("data")) << c.name;
        if (c.resultName.empty()) {
            EXPECT_FALSE(answer.value("error", "").empty()) << c.name;
            EXPECT_FALSE(answer.contains("report")) << c.name;
        } else {
            EXPECT_EQ(answer.value("resultName", ""), c.resultName) << c.name << "\n" << o;
            ASSERT_TRUE(answer.contains("report")) << c.name;
            for (const char* field : {"exportName", "step", "method", "host", "httpStatus",
                                      "transportCode", "transportText", "transportDetail",
                                      "serviceReason", "serviceMessage", "leftBehind", "result"}) {
                EXPECT_TRUE(answer["report"].contains(field)) << c.name << ": " << field;
            }
            EXPECT_EQ(answer.contains("error"), c.exitCode != 0) << c.name;
        }
        if (!c.pointer.empty()) {
            const nlohmann::json::json_pointer at(c.pointer);
            EXPECT_TRUE(answer.contains(at) && answer[at] == c.value)
                << c.name << ": " << c.pointer << "\n" << o;
        }
    }

    FakeServer live{FakeServer::Tls::None};
};

const char kNicoLogin[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<nicovideo_user_response status=\"ok\"><ticket>tk</ticket></nicovideo_user_response>";

TEST_F(CliJson, AResultAndAFailureOfEveryFamilyAreOneObjectEach) {
    const std::string settings = AllServices();
    const TempFile token("tok-Json-1\n");
    const std::string broadcasts =
        R"({"kind":"youtube#liveBroadcastListResponse","pageInfo":{"totalResults":1,"resultsPerPage":50},)"
        R"("items":[{"kind":"youtube#liveBroadcast","id":"b-1","snippet":{"title":"T"},"status":{"lifeCycleStatus":"ready",)"
        R"("privacyStatus":"private"},"contentDetails":{"boundStreamId":"s-1","enableEmbed":true,)"
        R"("enableDvr":true,"recordFromStart":true}}]})";
    const JsonCase cases[] = {
        {"hello", {"hello"}, {}, "", 0, "ResultOk", "/data/written", 22},
        {"hello usage", {"hello", "extra"}, {}, "", 2, "", "/error", "unexpected operand 'extra'"},
        {"proxy", {"proxy", "show"}, {}, "", 0, "ResultOk", "/data/proxy", ""},
        {"cdn", {"cdn", "formats", "4"}, {}, "", 0, "ResultOk", "/data/formats/0/frameSize", "480x270"},
        {"cdn usage", {"cdn", "list", "3", "1"}, {}, "", 2, "", "/error",
         "TYPE 3 is not a CDN type the library knows: 1, 2, 4 or 8"},
        {"twitch",
         {"twitch", "ingests", "--client-id", "c"},
         {ScriptedAnswer::Ok(R"({"ingests":[{"name":"EU","url_template":"rtmp://e/app/{stream_key}"}]})")},
         "", 0, "ResultOk", "/data/ingests/0/url", "rtmp://e/app/"},
        {"twitch failure", {"twitch", "ingests", "--client-id", "c"}, {ScriptedAnswer::Status(401)},
         "", 4, "ResultUnauthorized", "/function", "GetTwitchIngestServerCount"},
        {"hitbox", {"hitbox", "check-token", "--token-file", token.path()},
         {ScriptedAnswer::Ok(R"({"success":false,"error":true,"x":1})")}, "", 0, "ResultOk",
         "/data/valid", false},
        {"hitbox failure", {"hitbox", "user", "--token-file", token.path()},
         {ScriptedAnswer::Status(500)}, "", 1, "ResultFailed", "/result", -1},
        {"nico", {"nico", "stream", "--mail", "demo@example.com"}, {ScriptedAnswer::Ok(kNicoLogin)},
         "nico-Pass\n", 0, "ResultOk", "/data/stream", "lv1"},
        {"youtube", {"youtube", "broadcasts", "--token-file", token.path()},
         {ScriptedAnswer::Ok(broadcasts)}, "", 0, "ResultOk", "/data/broadcasts/0/boundStreamId", "s-1"},
        {"youtube failure",
         {"youtube", "go", "--token-file", token.path(), "--broadcast", "b-1", "--to", "live"},
         {ScriptedAnswer::Status(403, R"({"error":{"errors":[{"reason":"invalidTransition"}],)"
                                      R"("code":403,"message":"Invalid transition"}})")},
         "", 1, "ResultForbidden", "/result", -8},
        {"youtube usage", {"youtube", "create", "--token-file", "-", "--title", "t", "--format", "1080"},
         {}, "", 2, "", "/suggestion", "1080p"},
        {"ustream",
         {"ustream", "channels", "--token-file", token.path()},
         {ScriptedAnswer::Ok("<?xml version=\"1.0\"?>\n<xml><channels><array key=\"k1\"><id>1</id>"
                             "<title>First</title><url>http://u/1</url></array></channels></xml>")},
         "", 0, "ResultOk", "/data/channels/0/title", "First"},
        {"ustream failure", {"ustream", "login", "--user", "demo", "--token-out", token.path() + ".out"},
         {ScriptedAnswer::Status(401, R"({"error":"invalid_grant"})")}, "us-Pass\n", 4,
         "ResultValueMissing", "/function", "GetUStreamAccessToken"},
    };
    live.SetDefault(ScriptedAnswer::Ok(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<getpublishstatus status=\"ok\"><rtmp "
        "is_fms=\"1\"><url>rtmp://nl.example/live</url><stream>lv1</stream></rtmp></getpublishstatus>"));
    for (const auto& c : cases) Check(c, settings);

    // A service out of reach: exit 3, the same in every family.
    const std::string unreachable = AllServices(true);
    const JsonCase away[] = {
        {"twitch", {"twitch", "ingests", "--client-id", "c"}, {}, "", 3, "ResultTransportFailed", "", {}},
        {"hitbox", {"hitbox", "ingests"}, {}, "", 3, "ResultTransportFailed", "", {}},
        {"nico", {"nico", "stream", "--mail", "m@example.com"}, {}, "p\n", 3, "ResultTransportFailed", "", {}},
        {"youtube", {"youtube", "user", "--token-file", token.path()}, {}, "", 3, "ResultTransportFailed", "", {}},
        {"ustream", {"ustream", "channels", "--token-file", token.path()}, {}, "", 3, "ResultTransportFailed", "", {}},
    };
    for (const auto& c : away) Check(c, unreachable);
}

TEST_F(CliJson, ExitCodesAsTheHelpStatesThemAndVerdictsAreAnswers) {
    const std::string settings = AllServices();
    const TempFile token("tok-Exit-1\n");
    const JsonCase cases[] = {
        // A token the service refuses is a verdict, as for Hitbox's check: exit 0, and the
        // result is the refusal's code, as the report says.
        {"youtube check refused", {"youtube", "check", "--token-file", token.path()},
         {ScriptedAnswer::Status(401)}, "", 0, "ResultUnauthorized", "/data/valid", false},
        {"youtube check accepted", {"youtube", "check", "--token-file", token.path()},
         {ScriptedAnswer::Ok(R"({"items":[]})")}, "", 0, "ResultOk", "/data/valid", true},
        {"twitch refused", {"twitch", "stream-key", "--client-id", "c", "--token-file", token.path()},
         {ScriptedAnswer::Status(401)}, "", 4, "ResultUnauthorized", "", {}},
        {"twitch broken", {"twitch", "stream-key", "--client-id", "c", "--token-file", token.path()},
         {ScriptedAnswer::Status(500)}, "", 1, "ResultFailed", "", {}},
        {"usage", {"twitch", "stream-key", "--client-id", "c"}, {}, "", 2, "", "", {}},
        // The client ID that these calls never send is not required.
        {"no client id", {"youtube", "broadcasts", "--token-file", token.path()},
         {ScriptedAnswer::Ok(R"({"kind":"youtube#liveBroadcastListResponse","pageInfo":)"
                             R"({"totalResults":0,"resultsPerPage":50},"items":[]})")}, "", 0, "ResultOk", "/data/broadcasts", nlohmann::json::array()},
    };
    for (const auto& c : cases) Check(c, settings);
}

TEST_F(CliJson, TypingMistakesGetTheNearestName) {
    const std::string settings = AllServices();
    const struct {
        std::vector<std::string> args;
        std::string suggestion;
    } cases[] = {
        {{"hitbox", "exchange", "--token-file", "x", "--token-out", "y"}, "--request-token-file"},
        {{"--setting", "TwitchApiHsot=localhost", "hello"}, "TwitchApiHost"},
        {{"twitch", "pong"}, "ping"},
        {{"youtub", "user"}, "youtube"},
        {{"--jsno", "hello"}, "--json"},
        {{"youtube", "go", "--token-file", "-", "--broadcast", "b", "--to", "lvie"}, "live"},
        {{"youtube", "create", "--token-file", "-", "--title", "t", "--privacy", "pubilc"}, "public"},
        {{"twitch", "ingests", "--clientid", "c"}, "--client-id"},
        {{"frobnicate"}, ""},
    };
    for (const auto& c : cases) {
        const Outcome text = RunCli(c.args);
        EXPECT_EQ(text.status, 2) << text;
        EXPECT_EQ(Contains(text.err, "did you mean '" + c.suggestion + "'?"), !c.suggestion.empty())
            << text;
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const nlohmann::json answer = ParseAnswer(RunCli(args));
        EXPECT_EQ(answer.value("suggestion", ""), c.suggestion) << answer.dump();
    }
}

// Secrets go in by file or standard input; they reach the service, and neither the argument
// list that was used nor anything the program writes holds them, in text or JSON, on success
// or failure.
TEST_F(CliJson, NoSecretInArgumentsOrOutput) {
    const std::string settings = AllServices();
    const std::vector<std::string> secrets = {"tok-Hidden-1", "pw-Hidden-2", "cs-Hidden-3",
                                              "rt-Hidden-4", "px-Hidden-5", "new-Hidden-6"};
    const TempFile token("tok-Hidden-1\n");
    const TempFile password("pw-Hidden-2\n");
    const TempFile clientSecret("cs-Hidden-3\n");
    const TempFile refresh("rt-Hidden-4\n");
    const TempFile proxyCredentials("proxyuser:px-Hidden-5\n");
    const OutPath tokenOut;
    // The services echo what they were sent (target, header lines and body), as a careless
    // one might in the reason and message of an error.
    const auto echoing = [](int status) {
        return [status](const ReceivedRequest& request) {
            std::string sent = request.target + " " + request.body;
            for (const auto& line : request.headerLines) sent += " " + line;
            const std::string echo = nlohmann::json(sent).dump();
            return ScriptedAnswer::Status(
                status, R"({"error":{"errors":[{"reason":)" + echo + R"(}],"message":)" + echo +
                            R"(},"access_token":"new-Hidden-6","authToken":"new-Hidden-6",)"
                            R"("success":true,"error_msg":)" + echo + "}");
        };
    };
    const std::vector<std::vector<std::string>> commands = {
        {"twitch", "channel", "--client-id", "c", "--token-file", token.path()},
        {"hitbox", "login", "--login", "simcaster", "--password-file", password.path(), "--token-out", tokenOut.path()},
        {"hitbox", "exchange", "--request-token-file", token.path(), "--token-out", tokenOut.path()},
        {"youtube", "refresh", "--client-id", "c", "--client-secret-file", clientSecret.path(),
         "--refresh-token-file", refresh.path(), "--token-out", tokenOut.path()},
        {"youtube", "user", "--token-file", token.path()},
        {"ustream", "login", "--user", "demo", "--password-file", password.path(), "--token-out", tokenOut.path()},
        {"nico", "stream", "--mail", "m@example.com", "--password-file", password.path()},
        {"twitch", "legacy-key", "--login", "demo", "--password-file", password.path()},
    };
    for (const int status : {200, 400}) {
        server.SetHandler(echoing(status));
        for (const auto& command : commands) {
            for (const bool json : {false, true}) {
                std::vector<std::string> args = {"--settings-file", settings};
                if (json) args.insert(args.begin(), "--json");
                args.insert(args.end(), command.begin(), command.end());
                const Outcome o = RunCli(args);
                for (const auto& secret : secrets) {
                    for (const auto& arg : args) EXPECT_FALSE(Contains(arg, secret)) << arg;
                    EXPECT_FALSE(Contains(o.out + o.err, secret)) << secret << "\n" << o;
                }
            }
        }
    }
    // They did reach the service, so the silence above means something.
    std::string sent;
    for (const auto& request : server.Requests()) {
        sent += request.target + request.body + request.Header("Authorization");
    }
    for (const char* secret : {"tok-Hidden-1", "pw-Hidden-2", "cs-Hidden-3", "rt-Hidden-4"}) {
        EXPECT_TRUE(Contains(sent, secret)) << secret;
    }
    const Outcome shown = RunCli({"--json", "--proxy", "http://127.0.0.1:3128",
                                  "--proxy-credentials-file", proxyCredentials.path(), "proxy", "show"});
    EXPECT_EQ(shown.status, 0) << shown;
    EXPECT_FALSE(Contains(shown.out + shown.err, "px-Hidden")) << shown;
    EXPECT_TRUE(Contains(shown.out, "proxyuser:****@")) << shown;
}

// ---- Completion ------------------------------------------------------------------------------

TEST(CliCompletion, TheBashScriptCompletesFromTheCommandTable) {
    const Outcome o = RunCli({"completion", "bash"});
    ASSERT_EQ(o.status, 0) << o;
    const TempFile script(o.out);
    const struct {
        std::string line;  // the words so far, the last being completed
        std::string offers;
    } cases[] = {
        {"vendrel twi", "twitch"},
        {"vendrel --js", "--json"},
        {"vendrel --json twitch ing", "ingests"},
        {"vendrel --settings-file x twitch ingests --cl", "--client-id"},
        {"vendrel ustream third-party str", "stream-url"},
        {"vendrel ustream third-party channels --u", "--user"},
        {"vendrel hello --h", "--help"},
        {"vendrel help yout", "youtube"},
        {"vendrel youtube create --for", "--format"},
        {"vendrel --setting TwitchI", "TwitchIngestHost= TwitchIdHost="},
        {"vendrel youtube go --to l", "live"},
        {"vendrel youtube create --privacy p", "private public"},
        {"vendrel youtube set-format --format 1080p_", "1080p_hfr"},
        {"vendrel help exit", "exit-codes"},
        {"vendrel completion f", "fish"},
    };
    for (const auto& c : cases) {
        const TempFile probe("source " + script.path() +
                             "\nCOMP_WORDS=(" + c.line + ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                             "_vendrel\necho \"${COMPREPLY[*]}\"\n");
        const std::string command = "bash " + probe.path();
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string got;
        char chunk[256];
        while (std::fgets(chunk, sizeof chunk, pipe)) got += chunk;
        EXPECT_EQ(pclose(pipe), 0) << c.line;
        EXPECT_EQ(got, c.offers + "\n") << c.line;
    }
}

std::string ShellOutput(const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "(no pipe)";
    std::string got;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, pipe)) got += chunk;
    if (pclose(pipe) != 0) got += "(failed)";
    return got;
}

// zsh takes the bash script through its own layer; fish has its own.
TEST(CliCompletion, ZshAndFishCompleteTheSameWords) {
    const std::string cli = VENDREL_CLI_PATH;
    if (system("command -v zsh >/dev/null 2>&1") == 0) {
        const TempFile script(RunCli({"completion", "zsh"}).out);
        // Arrays from 0 as bash counts them, as zsh's bash layer sets it for the function.
        const TempFile probe("source " + script.path() +
                             "\nsetopt ksharrays\nCOMP_WORDS=(vendrel youtube go --to l)\nCOMP_CWORD=4\n_vendrel\n"
                             "echo \"${COMPREPLY[*]}\"\n");
        // zsh's own completion keeps those that start with the word typed.
        EXPECT_EQ(ShellOutput("zsh -f " + probe.path() + " 2>&1"), "complete live testing\n");
    } else {
        std::printf("zsh is not installed: its script is not tried\n");
    }
    if (system("command -v fish >/dev/null 2>&1") == 0) {
        const TempFile script(RunCli({"completion", "fish"}).out);
        auto complete = [&](const std::string& line) {
            std::string words;
            for (const auto& each : Lines(ShellOutput("fish --no-config -c 'source " + script.path() +
                                                      "; complete -C \"" + line + "\"' 2>&1"))) {
                words += (words.empty() ? "" : " ") + each.substr(0, each.find('\t'));
            }
            return words;
        };
        EXPECT_EQ(complete("vendrel twi"), "twitch");
        EXPECT_EQ(complete("vendrel ustream third-party "), "channels stream-url");
        EXPECT_EQ(complete("vendrel youtube go --to "), "complete live testing");
        EXPECT_EQ(complete("vendrel twitch ingests --cl"), "--client-id");
        EXPECT_TRUE(Contains(complete("vendrel --setting Twitch"), "TwitchIdHost="));
    } else {
        std::printf("fish is not installed: its script is not tried\n");
    }
}

}  // namespace

// ---- Exit statuses over every command ---------------------------------------------------------

namespace exits {

// A folder in the temporary folder, removed with the object.
class TempDir {
public:
    TempDir() {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/vendrel-cli-dir-XXXXXX";
        path_ = mkdtemp(pattern.data()) ? pattern : "";
        EXPECT_FALSE(path_.empty());
    }
    ~TempDir() { rmdir(path_.c_str()); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct ExitCase {
    std::string name;
    std::vector<std::string> args;
    std::vector<ScriptedAnswer> answers;  // in order; the last answers any further request
    int exitCode;
    std::string message;  // on standard error for a failure, on standard output for a success
    std::string input = "";
};

// Every service on two fake servers, one with TLS and one without for the plain-HTTP hosts,
// or every host on a closed port.
class CliExits : public ::testing::Test {
protected:
    std::string Settings(bool unreachable) {
        const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
        const std::string secure = unreachable ? closed : tls.hostPort();
        const std::string plainHost = unreachable ? closed : plain.hostPort();
        // The answers below are the recipes' answers.
        std::string text = "CaBundle=" + TrustedCaFile() + "\nServiceApi=original\n";
        for (const char* name : {"GoogleAccountsHost", "GoogleApisHost", "GoogleOAuthHost",
                                 "TwitchApiHost", "TwitchIngestHost", "TwitchIdHost",
                                 "HitboxApiHost", "UStreamWebHost", "UStreamApiHost"}) {
            text += std::string(name) + "=" + secure + "\n";
        }
        for (const char* name : {"TwitchWebHost", "UStreamGatewayHost"}) {
            text += std::string(name) + "=" + plainHost + "\n";
        }
        const std::string securePort = secure.substr(secure.rfind(':') + 1);
        const std::string plainPort = plainHost.substr(plainHost.rfind(':') + 1);
        text += "NicoSecureHost=localhost\nNicoSecurePort=" + securePort + "\n";
        text += "NicoLiveHost=localhost\nNicoLivePort=" + plainPort + "\n";
        files_.emplace_back(text);
        return files_.back().path();
    }

    Outcome Run(const ExitCase& c, const std::string& settings) {
        auto answers = std::make_shared<std::vector<ScriptedAnswer>>(c.answers);
        auto served = std::make_shared<std::size_t>(0);
        const auto handler = [answers, served](const ReceivedRequest&) {
            if (answers->empty()) return ScriptedAnswer::Status(500);
            const std::size_t at = std::min(*served, answers->size() - 1);
            ++*served;
            return (*answers)[at];
        };
        tls.SetHandler(handler);
        plain.SetHandler(handler);
        std::vector<std::string> args = {"--settings-file", settings};
        args.insert(args.end(), c.args.begin(), c.args.end());
        return RunCli(args, c.input);
    }

    void Check(const ExitCase& c, const std::string& settings) {
        const Outcome o = Run(c, settings);
        EXPECT_EQ(o.status, c.exitCode) << c.name << "\n" << o;
        EXPECT_TRUE(Contains(c.exitCode == 0 ? o.out : o.err, c.message))
            << c.name << ": " << c.message << "\n" << o;
    }

    FakeServer tls;
    FakeServer plain{FakeServer::Tls::None};
    std::deque<TempFile> files_;
};

ScriptedAnswer Json(int status, const std::string& body) { return ScriptedAnswer::Status(status, body); }

TEST_F(CliExits, EveryCommandExitsAsTheTableSays) {
    const std::string settings = Settings(false);
    const TempFile token("tok-Exit-2\n");
    const TempFile secret("cs-Exit-3\n");
    const TempDir folder;
    const std::string out = folder.path() + "/out.token";
    const std::string missingFolder = folder.path() + "/no/such/folder/t";
    const std::vector<std::string> T = {"--token-file", token.path()};
    const std::string google = "c.apps.example.com";
    auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const ScriptedAnswer unauthorized =
        Json(401, R"({"error":{"errors":[{"reason":"authError"}],"code":401,"message":"Invalid Credentials"}})");
    const ScriptedAnswer deviceCode = ScriptedAnswer::Ok(
        R"({"device_code":"dev-X","user_code":"UC-1","verification_url":"https:\/\/example.com\/device",)"
        R"("expires_in":60,"interval":1})");
    const std::vector<ExitCase> cases = {
        // The library's own commands.
        {"hello", {"hello"}, {}, 0, "Hello World"},
        {"hello usage", {"hello", "x"}, {}, 2, "unexpected operand 'x'"},
        {"proxy show", {"proxy", "show"}, {}, 0, "no proxy"},
        {"cdn formats usage", {"cdn", "formats", "16"}, {}, 2, "TYPE 16 is not a CDN type"},
        {"settings show", {"settings", "show", "NicoSecureHost"}, {}, 0, "NicoSecureHost  localhost"},
        {"settings show usage", {"settings", "show", "NicoSecureHots"}, {}, 2,
         "unknown setting NicoSecureHots; did you mean 'NicoSecureHost'?"},
        {"help usage", {"help", "twich"}, {}, 2, "no help for 'twich'; did you mean 'twitch'?"},
        {"completion usage", {"completion"}, {}, 2, "missing operand: expected SHELL"},

        // Twitch.
        {"twitch ingests", {"twitch", "ingests", "--client-id", "c"},
         {ScriptedAnswer::Ok(R"({"ingests":[{"name":"EU","url_template":"rtmp://e/app/{stream_key}"}]})")},
         0, "rtmp://e/app/"},
        {"twitch ingests refused", {"twitch", "ingests", "--client-id", "c"}, {Json(401, "")}, 4,
         "(-5 ResultUnauthorized)"},
        {"twitch ingests usage", {"twitch", "ingests"}, {}, 2, "missing option --client-id ID"},
        {"twitch stream-key refused", with({"twitch", "stream-key", "--client-id", "c"}, T),
         {Json(401, "")}, 4, "GetTwitchStreamKeybyImplicitGrant failed"},
        {"twitch stream-key local", {"twitch", "stream-key", "--client-id", "c", "--token-file", folder.path()},
         {}, 2, "--token-file: " + folder.path() + " is a directory"},
        {"twitch channel refused", with({"twitch", "channel", "--client-id", "c"}, T), {Json(401, "")}, 4,
         "GetTwitchChannelInfo failed"},
        {"twitch set-channel refused",
         with({"twitch", "set-channel", "--client-id", "c", "--channel", "x", "--status", "s", "--game", "g"}, T),
         {Json(401, "")}, 4, "SetTwitchChannelInfo failed"},
        {"twitch legacy-key refused", {"twitch", "legacy-key", "--login", "demo", "--password-file", secret.path()},
         {Json(404, "")}, 4, "GetJustinTVStreamKey failed: HTTP 404"},
        {"twitch ping usage", {"twitch", "ping", "127.0.0.1"}, {}, 2, "missing operand: expected ADDRESS PORT"},
        {"twitch login local", {"twitch", "login", "--client-id", "c", "--token-out", missingFolder,
                                "--refresh-token-out", out},
         {}, 2, "--token-out: cannot write " + missingFolder},
        {"twitch refresh local", {"twitch", "refresh", "--client-id", "c", "--refresh-token-file", folder.path(),
                                  "--token-out", out, "--refresh-token-out", out + "2"},
         {}, 2, "--refresh-token-file: " + folder.path() + " is a directory"},
        {"twitch check usage", {"twitch", "check"}, {}, 2, "missing option --token-file"},

        // Hitbox.
        {"hitbox login refused", {"hitbox", "login", "--login", "simcaster", "--password-file", secret.path(),
                                  "--token-out", out},
         {Json(400, R"({"success":false,"error_msg":"auth_failed"})")}, 4,
         "GetHitBoxAccessTokenByAccount failed: HTTP 400 auth_failed"},
        {"hitbox login local", {"hitbox", "login", "--login", "simcaster", "--password-file", secret.path(),
                                "--token-out", folder.path()},
         {}, 2, "--token-out: " + folder.path() + " is a directory"},
        {"hitbox exchange refused", {"hitbox", "exchange", "--request-token-file", token.path(), "--token-out", out},
         {Json(400, R"({"error_msg":"invalid_request_token"})")}, 4, "GetHitBoxAccessToken failed"},
        {"hitbox user refused", with({"hitbox", "user"}, T), {Json(401, R"({"error_msg":"invalid_token"})")}, 4,
         "GetHitBoxUserName failed"},
        {"hitbox stream-key refused", with({"hitbox", "stream-key", "--channel", "c"}, T),
         {Json(401, R"({"error_msg":"auth_failed"})")}, 4, "GetHitBoxStreamKey failed"},
        {"hitbox check-user usage", {"hitbox", "check-user"}, {}, 2, "missing operand: expected NAME"},
        {"hitbox check-token local", {"hitbox", "check-token", "--token-file", "/nonexistent/t"}, {}, 2,
         "--token-file: cannot read /nonexistent/t"},

        // NicoNico.
        {"nico stream refused", {"nico", "stream", "--mail", "m@example.com", "--password-file", secret.path()},
         {ScriptedAnswer::Ok("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<nicovideo_user_response status=\"fail\">"
                             "<error><code>1</code><description>Mailaddress or password are incorrect."
                             "</description></error></nicovideo_user_response>")},
         4, "GetNicoNicoStreamURLandURL failed"},

        // YouTube.
        {"youtube device-code refused", {"youtube", "device-code", "--client-id", google},
         {Json(401, R"({"error":"invalid_client","error_description":"The OAuth client was not found."})")}, 4,
         "SendYoutubeOauth2Request failed"},
        {"youtube login denied", {"youtube", "login", "--client-id", google, "--client-secret-file", secret.path(),
                                  "--token-out", out},
         {deviceCode, Json(403, R"({"error":"access_denied","error_description":"Forbidden"})")}, 4,
         "GetYoutubeAccessToken failed"},
        {"youtube login local", {"youtube", "login", "--client-id", google, "--client-secret-file", secret.path(),
                                 "--token-out", out, "--refresh-token-out", missingFolder},
         {}, 2, "--refresh-token-out: cannot write " + missingFolder},
        {"youtube refresh refused", {"youtube", "refresh", "--client-id", google, "--client-secret-file", secret.path(),
                                     "--refresh-token-file", token.path(), "--token-out", out},
         {Json(400, R"({"error":"invalid_grant","error_description":"Bad Request"})")}, 4,
         "RefreshYoutubeAccessToken failed"},
        {"youtube check refused", with({"youtube", "check"}, T), {unauthorized}, 0, "token valid: false"},
        {"youtube user refused", with({"youtube", "user"}, T), {unauthorized}, 4, "GetYoutubeUserInfo failed"},
        {"youtube broadcasts refused", with({"youtube", "broadcasts"}, T), {unauthorized}, 4,
         "GetYoutubeBroadcastList failed"},
        {"youtube create refused", with({"youtube", "create", "--title", "t"}, T), {unauthorized}, 4,
         "CreateYoutubeBroadcastEvent failed"},
        {"youtube status refused", with({"youtube", "status", "--broadcast", "b", "--stream", "s"}, T),
         {unauthorized}, 4, "GetYoutubeBroadcastEventStatus failed"},
        {"youtube go refused", with({"youtube", "go", "--broadcast", "b", "--to", "live"}, T), {unauthorized}, 4,
         "SetYoutubeLiveStatus failed"},
        {"youtube delete refused", with({"youtube", "delete", "--broadcast", "b", "--stream", "s"}, T),
         {unauthorized}, 4, "DeleteYoutubeBroadcastEvent failed"},
        {"youtube categories refused", with({"youtube", "categories", "--region", "US"}, T), {unauthorized}, 4,
         "GetYoutubeCategoryListEx failed"},
        {"youtube stream refused", with({"youtube", "stream", "--stream", "s"}, T), {unauthorized}, 4,
         "GetYoutubeStreamInfo failed"},
        {"youtube set-format refused", with({"youtube", "set-format", "--stream", "s", "--format", "720p"}, T),
         {unauthorized}, 4, "SetYoutubeStreamInfo failed"},
        {"youtube default-stream refused", with({"youtube", "default-stream"}, T), {unauthorized}, 4,
         "GetDefaultStreamEX failed"},
        {"youtube video missing", with({"youtube", "video", "--video", "nosuch"}, T),
         {ScriptedAnswer::Ok(R"({"kind":"youtube#videoListResponse","items":[]})")}, 1,
         "no video with ID 'nosuch'"},
        {"youtube set-video refused", with({"youtube", "set-video", "--video", "v", "--title", "t"}, T),
         {unauthorized}, 4, "SetYoutubeBroadcastVideoInfo failed"},
        {"youtube go usage", with({"youtube", "go", "--broadcast", "b", "--to", "lvie"}, T), {}, 2,
         "--to must be testing, live or complete, not 'lvie'; did you mean 'live'?"},

        // UStream.
        {"ustream login refused", {"ustream", "login", "--user", "demo", "--password-file", secret.path(),
                                   "--token-out", out},
         {Json(400, R"({"error":"invalid_grant"})")}, 4, "GetUStreamAccessToken failed"},
        {"ustream channels refused", with({"ustream", "channels"}, T), {Json(401, R"({"error":"invalid_token"})")}, 4,
         "GetUStreamChannelList failed"},
        {"ustream stream-url missing", with({"ustream", "stream-url", "--title", "No such"}, T),
         {ScriptedAnswer::Ok("<?xml version=\"1.0\"?>\n<xml><channels><array key=\"k1\"><id>1</id>"
                             "<title>First</title><url>http://u/1</url></array></channels></xml>")},
         1, "no channel titled 'No such'"},
        {"ustream third-party stream-url refused",
         {"ustream", "third-party", "stream-url", "--user", "demo", "--channel", "c", "--password-file", secret.path()},
         {ScriptedAnswer::Ok(R"({"results":null,"msg":"Invalid login","error":"invalid_login"})")}, 4,
         "GetUStreamUrlStreamBy3rdParty failed"},
        {"ustream third-party usage", {"ustream", "third-party"}, {}, 2,
         "missing ustream third-party command: one of channels, stream-url"},
    };
    for (const auto& c : cases) Check(c, settings);

    // No service within reach: exit 3 from every family, the reason named.
    const std::string away = Settings(true);
    const std::vector<ExitCase> unreachable = {
        {"twitch", {"twitch", "ingests", "--client-id", "c"}, {}, 3, "could not connect"},
        {"twitch legacy-key", {"twitch", "legacy-key", "--login", "d", "--password-file", secret.path()}, {}, 3,
         "could not connect"},
        {"hitbox", {"hitbox", "ingests"}, {}, 3, "could not connect"},
        {"nico", {"nico", "stream", "--mail", "m@example.com", "--password-file", secret.path()}, {}, 3,
         "could not connect"},
        {"youtube", with({"youtube", "broadcasts"}, T), {}, 3, "could not connect"},
        {"youtube login", {"youtube", "login", "--client-id", google, "--client-secret-file", secret.path(),
                           "--token-out", out},
         {}, 3, "could not connect"},
        {"ustream", with({"ustream", "channels"}, T), {}, 3, "could not connect"},
        {"ustream third-party", {"ustream", "third-party", "channels", "--user", "demo"}, {}, 3, "could not connect"},
    };
    for (const auto& c : unreachable) Check(c, away);
}

}  // namespace exits

namespace exits {

TEST_F(CliExits, FilesAreCheckedForWhatTheyAreBeforeAnyRequest) {
    const std::string settings = Settings(false);
    const TempDir folder;
    const TempFile twoLines("tok-Line-1\ntok-Line-2\n");
    const TempFile binary("HitboxApiHost=localhost\n\x01\x02\x7f binary\n");
    const TempFile onlyComments("# nothing but a comment\n\n");
    const TempFile token("tok-Files-1\n");
    const std::string missingFolder = folder.path() + "/no/such/t";
    const std::vector<ExitCase> cases = {
        {"settings file a directory", {"--settings-file", folder.path(), "hello"}, {}, 2,
         "--settings-file: " + folder.path() + " is a directory"},
        {"settings file with a binary line", {"--settings-file", binary.path(), "hello"}, {}, 2,
         "settings file " + binary.path() + ", line 2: cannot be read"},
        {"settings file without a setting", {"--settings-file", onlyComments.path(), "hello"}, {}, 2,
         onlyComments.path() + " holds no setting"},
        {"CA bundle that is not there", {"--setting", "CaBundle=/nonexistent.pem", "hello"}, {}, 2,
         "--setting: CaBundle: cannot read /nonexistent.pem"},
        {"CA bundle a directory", {"--setting", "CaBundle=" + folder.path(), "hello"}, {}, 2,
         "is a directory, not a PEM file"},
        {"token file of two lines", {"hitbox", "user", "--token-file", twoLines.path()}, {}, 2,
         "--token-file: " + twoLines.path() + " has more than one line"},
        {"token file a directory", {"hitbox", "user", "--token-file", folder.path()}, {}, 2,
         "--token-file: " + folder.path() + " is a directory"},
        {"standard input asked twice",
         {"--proxy", "http://127.0.0.1:9", "--proxy-credentials-file", "-", "hitbox", "user", "--token-file", "-"},
         {}, 2, "standard input can feed only one of --proxy-credentials-file and --token-file",
         "u:p\n"},
        {"output in a missing folder",
         {"hitbox", "exchange", "--request-token-file", token.path(), "--token-out", missingFolder}, {}, 2,
         "--token-out: cannot write " + missingFolder + ": No such file or directory"},
        {"output a directory",
         {"ustream", "login", "--user", "demo", "--password-file", token.path(), "--token-out", folder.path()},
         {}, 2, "--token-out: " + folder.path() + " is a directory"},
    };
    for (const auto& c : cases) {
        tls.ClearRequests();
        Check(c, settings);
        EXPECT_EQ(tls.RequestCount(), 0u) << c.name << ": asked a service before the check";
    }

    // A settings file's values reach the library: read back, the credentials masked.
    const TempFile credentials("HitboxAppToken=app-Secret-1\nNicoLivePort=8080\n");
    Outcome o = RunCli({"--settings-file", credentials.path(), "--json", "settings", "show",
                        "HitboxAppToken", "NicoLivePort", "HitboxAppHash"});
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(nlohmann::json::parse(o.out)["data"]["settings"],
              nlohmann::json::parse(R"([{"name":"HitboxAppToken","value":"***","credential":true},
                                        {"name":"NicoLivePort","value":"8080","credential":false},
                                        {"name":"HitboxAppHash","value":"","credential":true}])"));
    EXPECT_FALSE(Contains(o.out + o.err, "app-Secret")) << o;
}

// The answer that cannot be written is a failure, not an empty success.
TEST(CliOutput, AFullDeviceIsAFailure) {
    const std::string command = std::string(VENDREL_CLI_PATH) + " cdn formats 4 > /dev/full 2>&1; echo $?";
    std::FILE* pipe = popen(("sh -c '" + command + "' 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string got;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe)) got += chunk;
    pclose(pipe);
    EXPECT_EQ(got, "1\n");
    const std::string withMessage =
        std::string(VENDREL_CLI_PATH) + " cdn formats 4 2>&1 >/dev/full";
    pipe = popen(withMessage.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    got.clear();
    while (std::fgets(chunk, sizeof chunk, pipe)) got += chunk;
    EXPECT_NE(pclose(pipe), 0);
    EXPECT_EQ(got, "vendrel: cannot write standard output\n");
}

TEST_F(CliExits, GlobalOptionsAfterTheCommandAndAProxyOutOfReach) {
    const std::string settings = Settings(false);
    tls.SetDefault(ScriptedAnswer::Ok(
        R"({"ingests":[{"name":"EU","url_template":"rtmp://e/app/{stream_key}"}]})"));
    // As gh and kubectl take them: --json and --settings-file after the command's words.
    Outcome o = RunCli({"twitch", "ingests", "--client-id", "c", "--json", "--settings-file", settings});
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(nlohmann::json::parse(o.out)["data"]["ingests"][0]["url"], "rtmp://e/app/");

    // Connecting fails at the proxy, not at the service behind it.
    const std::string proxy = "127.0.0.1:" + std::to_string(ClosedPort());
    const TempFile credentials("proxyuser:px-Secret-7\n");
    o = RunCli({"--settings-file", settings, "twitch", "ingests", "--client-id", "c", "--proxy",
                "http://" + proxy, "--proxy-credentials-file", credentials.path()});
    EXPECT_EQ(o.status, 3) << o;
    EXPECT_TRUE(Contains(o.err, "GetTwitchIngestServerCount failed: cannot reach proxy " + proxy)) << o;
    EXPECT_FALSE(Contains(o.out + o.err, "px-Secret")) << o;
}

TEST(CliFailureText, AProxyOutOfReachIsNamedAsTheProxy) {
    using vendrel::cli::FailureText;
    VendrelCallReport viaDetail = MakeReport(0, "", "", 7, "Failed to connect via proxy 10.0.0.5:3128");
    EXPECT_EQ(FailureText(viaDetail), "cannot reach proxy 10.0.0.5:3128");
    const VendrelCallReport refused =
        MakeReport(0, "", "", 7, "Failed to connect to 127.0.0.1 port 9 after 0 ms: Connection refused");
    EXPECT_EQ(FailureText(refused, "http://bob@proxy.example:8080"), "cannot reach proxy proxy.example:8080");
    EXPECT_EQ(FailureText(MakeReport(0, "", "", 5, "Could not resolve proxy: nowhere"), "socks5://nowhere"),
              "cannot reach proxy nowhere:1080");
    // Past the proxy, a failure is the service's as before.
    EXPECT_EQ(FailureText(MakeReport(0, "", "", 28, "Operation timed out"), "http://p:1"),
              "timed out (127.0.0.1:38159): Operation timed out");
}

TEST(CliExitTable, OneTableInTheHelpAndForEveryRefusal) {
    const Outcome table = RunCli({"help", "exit-codes"});
    ASSERT_EQ(table.status, 0) << table;
    const Outcome help = RunCli({"--help"});
    // The program's help shows the same table, word for word.
    const std::string body = table.out.substr(table.out.find('\n') + 1);
    EXPECT_TRUE(Contains(help.out, body)) << table.out;
    for (const auto& entry : vendrel::cli::kExitCodes) {
        EXPECT_TRUE(Contains(table.out, "  " + std::to_string(entry.status) + "  ")) << entry.status;
    }
    // Refusals as the services give them, and failures that are not refusals.
    using vendrel::cli::ExitStatusForFailure;
    const struct {
        const char* function;
        int code;
        VendrelCallReport report;
        int status;
    } cases[] = {
        {"GetYoutubeAccessToken", -1, MakeReport(403, "access_denied", "Forbidden"), 4},
        {"RefreshYoutubeAccessToken", -1, MakeReport(400, "invalid_grant", ""), 4},
        {"GetYoutubeBroadcastList", -1, MakeReport(401, "", ""), 4},
        {"GetHitBoxAccessTokenByAccount", -4, MakeReport(400, "auth_failed", ""), 4},
        {"GetJustinTVStreamKey", -4, MakeReport(404, "", ""), 4},
        {"GetTwitchDeviceAccessToken", -4, MakeReport(400, "", "invalid device code"), 4},
        {"GetNicoNicoStreamURLandURL", -9, MakeReport(200, "1", ""), 4},
        {"GetYoutubeBroadcastVideoInfo", -4, MakeReport(200, "", ""), 1},
        {"SetYoutubeLiveStatus", -8, MakeReport(403, "invalidTransition", ""), 1},
        {"GetYoutubeBroadcastList", -1, MakeReport(0, "", "", 7, "Couldn't connect"), 3},
        {"GetTwitchIngestServerCount", -3, MakeReport(401, "", "", 0), 3},
        {"GetHitBoxUserName", -1, MakeReport(500, "", ""), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExitStatusForFailure(c.function, c.code, c.report), c.status)
            << c.function << " " << c.code;
    }
}

TEST(CliHelp, SecretsInTheClearAreNamedAndDeadOptionsAreGone) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"twitch", "legacy-key"}, {"ustream", "third-party", "stream-url"},
          {"nico", "stream"}}) {
        std::vector<std::string> args = command;
        args.push_back("--help");
        const Outcome o = RunCli(args);
        EXPECT_TRUE(Contains(o.out, "plain HTTP")) << o;
        EXPECT_TRUE(Contains(o.out, "anyone on the path or at a proxy")) << o;
    }
    // Options that never changed anything are shown nowhere, and still taken.
    const Outcome go = RunCli({"youtube", "go", "--help"});
    EXPECT_FALSE(Contains(go.out, "--stream")) << go;
    EXPECT_FALSE(Contains(go.out, "--client-id")) << go;
    const Outcome offline = RunCli({"--help"});
    // The example names no fixed file in a shared folder, and its wait ends.
    EXPECT_TRUE(Contains(offline.out, "dir=$(mktemp -d)")) << offline;
    EXPECT_TRUE(Contains(offline.out, "[ -e \"$dir/sim.ready\" ] || { echo 'vendrel-sim did not start' >&2; exit 1; }"))
        << offline;
    EXPECT_FALSE(Contains(offline.out, "/tmp/")) << offline;  // no name another user could plant first
}

}  // namespace exits

namespace exits {

// Twitch's device sign-in, its token check and its refresh, against answers shaped as
// Twitch's authentication reference gives them:
// https://dev.twitch.tv/docs/authentication/getting-tokens-oauth/#device-code-grant-flow
// https://dev.twitch.tv/docs/authentication/validate-tokens/
// https://dev.twitch.tv/docs/authentication/refresh-tokens/
// These need the library's Twitch device sign-in; a build without it skips them.
TEST_F(CliExits, TwitchDeviceSignInCheckAndRefresh) {
    const std::string settings = Settings(false);
    const TempDir folder;
    const std::string access = folder.path() + "/tw.token";
    const std::string refresh = folder.path() + "/tw.refresh";
    const ExitCase login = {
        "login",
        {"twitch", "login", "--client-id", "cli-client", "--token-out", access, "--refresh-token-out", refresh},
        {ScriptedAnswer::Ok(R"({"device_code":"dev-Tw-Code-1","expires_in":1800,"interval":1,)"
                            R"("user_code":"ABCDEFGH","verification_uri":)"
                            R"("https://www.twitch.tv/activate?public=true&device-code=ABCDEFGH"})"),
         Json(400, R"({"status":400,"message":"authorization_pending"})"),
         ScriptedAnswer::Ok(R"({"access_token":"tw-Access-1","expires_in":14124,"refresh_token":)"
                            R"("tw-Refresh-1","scope":["channel:manage:broadcast","channel:read:stream_key"],)"
                            R"("token_type":"bearer"})")},
        0, "Approved; access token (valid 14124 s) written to " + access};
    Outcome o = Run(login, settings);
    if (o.status != 0 && tls.RequestCount() == 0) {
        unlink(access.c_str());
        GTEST_SKIP() << "the library of this build has no Twitch device sign-in yet";
    }
    ASSERT_EQ(o.status, 0) << o;
    const auto lines = Lines(o.out);
    ASSERT_GE(lines.size(), 3u) << o;
    EXPECT_EQ(lines[0], "Open https://www.twitch.tv/activate?public=true&device-code=ABCDEFGH and enter "
                        "the code ABCDEFGH");
    EXPECT_EQ(lines[1], "waiting for approval at https://www.twitch.tv/activate?public=true&device-code="
                        "ABCDEFGH, code ABCDEFGH, next check in 1 s");
    EXPECT_EQ(FileContent(access), "tw-Access-1\n");
    EXPECT_EQ(FileContent(refresh), "tw-Refresh-1\n");
    struct stat info {};
    ASSERT_EQ(stat(refresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (const char* hidden : {"tw-Access", "tw-Refresh", "dev-Tw-Code"}) {
        EXPECT_FALSE(Contains(o.out + o.err, hidden)) << hidden << "\n" << o;
    }

    const std::vector<ExitCase> cases = {
        {"check valid", {"twitch", "check", "--token-file", access},
         {ScriptedAnswer::Ok(R"({"client_id":"cli-client","login":"twitchdev","scopes":)"
                             R"(["channel:read:stream_key"],"user_id":"141981764","expires_in":5520838})")},
         0, "Login       twitchdev\nUser ID     141981764\nScopes      channel:read:stream_key\n"
            "Expires in  5520838 s\n"},
        {"check refused", {"twitch", "check", "--token-file", access},
         {Json(401, R"({"status":401,"message":"invalid access token"})")}, 0, "token valid: false"},
        // The refresh token may be the file it replaces: Twitch's refresh tokens rotate.
        {"refresh", {"twitch", "refresh", "--client-id", "cli-client", "--refresh-token-file", refresh,
                     "--token-out", access, "--refresh-token-out", refresh},
         {ScriptedAnswer::Ok(R"({"access_token":"tw-Access-2","expires_in":14124,"refresh_token":)"
                             R"("tw-Refresh-2","scope":["channel:read:stream_key"],"token_type":"bearer"})")},
         0, "New access token (valid 14124 s) written to " + access},
        {"refresh refused", {"twitch", "refresh", "--client-id", "cli-client", "--refresh-token-file", refresh,
                             "--token-out", access, "--refresh-token-out", refresh},
         {Json(400, R"({"status":400,"message":"Invalid refresh token"})")}, 4, "RefreshTwitchAccessToken failed"},
        {"login with a refused code",
         {"twitch", "login", "--client-id", "cli-client", "--token-out", folder.path() + "/x",
          "--refresh-token-out", folder.path() + "/y"},
         {login.answers[0], Json(400, R"({"status":400,"message":"invalid device code"})")}, 4,
         "GetTwitchDeviceAccessToken failed"},
    };
    for (const auto& c : cases) Check(c, settings);
    EXPECT_EQ(FileContent(access), "tw-Access-2\n");
    EXPECT_EQ(FileContent(refresh), "tw-Refresh-2\n");

    // The flow in two halves, for a host that shows the code itself: the device code to a
    // private file, never on the screen; the poll from it.
    const std::string code = folder.path() + "/tw.code";
    Check({"device-code", {"twitch", "device-code", "--client-id", "cli-client", "--device-code-out", code},
           {login.answers[0]}, 0, "Device code written to " + code},
          settings);
    EXPECT_EQ(FileContent(code), "dev-Tw-Code-1\n");
    Check({"poll", {"twitch", "poll", "--client-id", "cli-client", "--device-code-file", code,
                    "--interval", "1", "--token-out", access, "--refresh-token-out", refresh},
           {login.answers[1], login.answers[2]}, 0, "Approved; access token (valid 14124 s)"},
          settings);
    EXPECT_EQ(FileContent(refresh), "tw-Refresh-1\n");

    // With --json (here between the family and its command) the address and the code are in
    // the answer; a refused token's verdict agrees with its report.
    Outcome json = Run({"json login", {"twitch", "--json", "login", "--client-id", "cli-client",
                                       "--token-out", access, "--refresh-token-out", refresh},
                        login.answers, 0, ""},
                       settings);
    ASSERT_EQ(json.status, 0) << json;
    const auto answer = nlohmann::json::parse(json.out);
    EXPECT_EQ(answer["schemaVersion"], 1);
    EXPECT_EQ(answer["data"]["userCode"], "ABCDEFGH");
    EXPECT_EQ(answer["data"]["verificationUrl"],
              "https://www.twitch.tv/activate?public=true&device-code=ABCDEFGH");
    json = Run({"json check", {"twitch", "check", "--json", "--token-file", access},
                {Json(401, R"({"status":401,"message":"invalid access token"})")}, 0, ""},
               settings);
    const auto verdict = nlohmann::json::parse(json.out);
    EXPECT_EQ(verdict["data"]["valid"], false);
    EXPECT_EQ(verdict["result"], verdict["report"]["result"]) << json;
    EXPECT_EQ(verdict["result"], ResultUnauthorized);
    unlink(access.c_str());
    unlink(refresh.c_str());
    unlink(code.c_str());
}

// Signing out: the token revoked at Google's documented endpoint, then its files removed; a
// token Google no longer knows leaves nothing to revoke; a failure keeps the files, so that the
// sign-out can be tried again.
// https://developers.google.com/identity/protocols/oauth2/limited-input-device#tokenrevoke
TEST_F(CliExits, YoutubeLogoutRevokesThenForgetsTheTokens) {
    const std::string settings = Settings(false);
    const TempDir folder;
    const std::string access = folder.path() + "/yt.token";
    const std::string refresh = folder.path() + "/yt.refresh";
    const auto write = [](const std::string& path, const char* text) {
        std::ofstream(path) << text;
        chmod(path.c_str(), 0600);
    };
    const std::vector<std::string> logout = {"--setting", "ServiceApi=current", "youtube", "logout",
                                             "--token-file", access, "--refresh-token-file", refresh};
    write(access, "ya29.access-Logout-1\n");
    write(refresh, "1//refresh-Logout-1\n");
    Check({"revoke refused by the service", logout, {ScriptedAnswer::Status(503)}, 1, "RevokeYoutubeToken failed: HTTP 503"},
          settings);
    EXPECT_EQ(FileContent(refresh), "1//refresh-Logout-1\n");
    Check({"revoked", logout, {ScriptedAnswer::Ok("")}, 0, "Signed out: Google revoked the grant"}, settings);
    const auto requests = tls.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().target, "/revoke");
    EXPECT_EQ(requests.back().body, "token=1%2F%2Frefresh-Logout-1");
    struct stat info {};
    EXPECT_NE(stat(access.c_str(), &info), 0);
    EXPECT_NE(stat(refresh.c_str(), &info), 0);

    write(access, "ya29.access-Logout-2\n");
    Check({"unknown token", {"--setting", "ServiceApi=current", "youtube", "logout", "--token-file", access},
           {ScriptedAnswer::Status(400, R"({"error":"invalid_token","error_description":"Token expired or revoked"})")},
           0, "nothing left to revoke"},
          settings);
    EXPECT_NE(stat(access.c_str(), &info), 0);
    Check({"logout usage", {"youtube", "logout"}, {}, 2, "logout needs --token-file FILE or --refresh-token-file FILE"},
          settings);
}

// Whether a vendrel-sim plays today's services as well as the recipes'.
bool SimulatorHasBothFaces() {
#ifdef VENDREL_SIM_PATH
    return Contains(ShellOutput(std::string(VENDREL_SIM_PATH) + " --help 2>&1"), "--service-api");
#else
    return false;
#endif
}

#ifdef VENDREL_SIM_PATH
// The services check against the simulator in both faces: every service answers as the
// library expects when the library speaks the face the simulator plays.
TEST(CliServicesCheck, TheSimulatorAnswersAsExpectedInBothFaces) {
    if (!SimulatorHasBothFaces()) GTEST_SKIP() << "this vendrel-sim plays the recipes' face only";
    for (const std::string mode : {"current", "original"}) {
        const TempDir folder;
        const std::string settings = folder.path() + "/sim.settings";
        const std::string ready = folder.path() + "/sim.ready";
        vendrel::test::BackgroundSim sim(VENDREL_SIM_PATH, settings, ready, {"--service-api", mode});
        ASSERT_TRUE(sim.ready()) << "vendrel-sim did not get ready";
        const Outcome o = RunCli({"--settings-file", settings, "--setting", "ServiceApi=" + mode, "--json",
                                  "services", "check", "--only", "google,youtube,twitch,hitbox,ustream"});
        EXPECT_EQ(o.status, 0) << mode << "\n" << o;
        const nlohmann::json answer = ParseAnswer(o);
        ASSERT_TRUE(answer.contains("data")) << o;
        EXPECT_EQ(answer["data"].value("allExpected", false), true) << mode << "\n" << o;
        for (const auto& service : answer["data"]["services"]) {
            EXPECT_EQ(service.value("verdict", ""), "expected") << mode << ": " << service.dump();
        }
        sim.Stop();
        unlink(settings.c_str());
        unlink(ready.c_str());
        unlink((settings + ".lock").c_str());
    }
}
#endif

// The commands of today's calls, each against the simulator playing today's services: the
// categories to pick a game from, a channel's stream, a YouTube stream's health, and the
// sign-outs, which remove their token files once the token is revoked.
TEST(CliToday, TheCommandsOfTodaysCallsAgainstTheSimulator) {
    if (!SimulatorHasBothFaces()) GTEST_SKIP() << "this vendrel-sim plays the recipes' face only";
    const TempDir folder;
    const std::string settings = folder.path() + "/sim.settings";
    const std::string ready = folder.path() + "/sim.ready";
    vendrel::test::BackgroundSim sim(VENDREL_SIM_PATH, settings, ready);
    ASSERT_TRUE(sim.ready()) << "vendrel-sim did not get ready";
    const auto tokenFile = [&](const std::string& name, const std::string& token) {
        const std::string path = folder.path() + "/" + name;
        std::ofstream(path) << token << "\n";
        chmod(path.c_str(), 0600);
        return path;
    };
    const std::string twitch = tokenFile("twitch.token", "sim-twitch-token");
    const std::string youtube = tokenFile("youtube.token", "sim-youtube-token");
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--settings-file", settings, "--json"});
        const Outcome o = RunCli(args);
        EXPECT_EQ(o.status, 0) << o;
        return ParseAnswer(o);
    };

    auto answer = run({"twitch", "categories", "chat", "--client-id", "c", "--token-file", twitch});
    ASSERT_FALSE(answer["data"]["categories"].empty()) << answer.dump();
    EXPECT_EQ(answer["data"]["categories"][0]["name"], "Just Chatting");
    answer = run({"twitch", "stream-status", "otherchannel", "--client-id", "c", "--token-file", twitch});
    EXPECT_EQ(answer["data"]["live"], true) << answer.dump();
    EXPECT_GT(answer["data"]["viewerCount"].get<int>(), 0);
    answer = run({"twitch", "stream-status", "simchannel", "--client-id", "c", "--token-file", twitch});
    EXPECT_EQ(answer["data"]["live"], false) << answer.dump();

    answer = run({"youtube", "stream-now", "--token-file", youtube, "--title", "Health check"});
    const std::string stream = answer["data"].value("stream", "");
    const std::string broadcast = answer["data"].value("broadcast", "");
    ASSERT_FALSE(stream.empty()) << answer.dump();
    answer = run({"youtube", "health", "--token-file", youtube, "--stream", stream});
    EXPECT_FALSE(answer["data"].value("streamStatus", "").empty()) << answer.dump();
    EXPECT_TRUE(answer["data"]["issues"].is_array());
    // The go-live's stream is the library's reusable one: deleting the broadcast keeps it, and
    // the command says so.
    const Outcome deleted = RunCli({"--settings-file", settings, "youtube", "delete", "--token-file", youtube,
                                    "--broadcast", broadcast, "--stream", stream});
    EXPECT_EQ(deleted.status, 0) << deleted;
    EXPECT_TRUE(Contains(deleted.out, "Broadcast " + broadcast + " deleted; stream " + stream + " kept")) << deleted;

    answer = run({"twitch", "logout", "--client-id", "sim-twitch-client", "--token-file", twitch});
    EXPECT_EQ(answer["data"]["removed"], nlohmann::json::array({twitch})) << answer.dump();
    answer = run({"youtube", "logout", "--token-file", youtube});
    EXPECT_EQ(answer["data"]["revoked"], true) << answer.dump();
    EXPECT_EQ(access(youtube.c_str(), F_OK), -1);
}

// Gone, different and unreachable services told apart; the closed ones decide only when
// named.
TEST_F(CliExits, ServicesCheckTellsGoneFromDifferentFromUnreachable) {
    const std::string settings = Settings(false);
    const auto route = [](const ReceivedRequest& request) {
        const std::string& target = request.target;
        if (Contains(target, "device/code")) {
            return Json(401, R"({"error":"invalid_client","error_description":"The OAuth client was not found."})");
        }
        if (Contains(target, "videoCategories")) {
            return Json(401, R"({"error":{"errors":[{"reason":"authError"}],"code":401,"message":"Invalid Credentials"}})");
        }
        if (Contains(target, "ingest")) {
            return ScriptedAnswer::Ok(R"({"ingests":[{"name":"EU","url_template":"rtmp://e/app/{stream_key}"}]})");
        }
        if (Contains(target, "validate")) return Json(401, R"({"status":401,"message":"invalid access token"})");
        if (Contains(target, "/kraken/") || Contains(target, "/helix/")) {
            return Json(401, R"({"error":"Unauthorized","status":401,"message":"Invalid OAuth token"})");
        }
        if (Contains(target, "channels")) return Json(401, R"({"error":"invalid_token"})");
        return Json(500, "{}");
    };
    tls.SetHandler(route);
    Outcome o = RunCli({"--settings-file", settings, "--json", "services", "check"});
    const nlohmann::json all = ParseAnswer(o);
    // The stub of a library without the Twitch sign-in answers for it without asking.
    bool signInAnswered = false;
    for (const auto& request : tls.Requests()) signInAnswered = signInAnswered || Contains(request.target, "validate");
    if (!signInAnswered) GTEST_SKIP() << "the library of this build has no Twitch token check yet";
    EXPECT_EQ(o.status, 0) << o;
    // Hitbox's ingest list closed.
    tls.SetHandler([route](const ReceivedRequest& request) {
        if (Contains(request.target, "/ingests/default_list")) {
            return Json(410, R"({"message":"this service has closed"})");
        }
        return route(request);
    });
    o = RunCli({"--settings-file", settings, "services", "check"});
    EXPECT_EQ(o.status, 0) << o;
    EXPECT_TRUE(Contains(o.out, "gone")) << o;
    o = RunCli({"--settings-file", settings, "services", "check", "--only", "hitbox"});
    EXPECT_EQ(o.status, 1) << o;
    EXPECT_TRUE(Contains(o.out, "HTTP 410 this service has closed")) << o;
    // A Twitch API that answers 200 to a made-up token does not answer as expected.
    tls.SetHandler([route](const ReceivedRequest& request) {
        if (Contains(request.target, "/kraken/channel") || Contains(request.target, "/helix/")) {
            return ScriptedAnswer::Ok(R"({"surprise":true})");
        }
        return route(request);
    });
    o = RunCli({"--settings-file", settings, "services", "check", "--only", "twitch"});
    EXPECT_EQ(o.status, 1) << o;
    EXPECT_TRUE(Contains(o.out, "answers differently")) << o;
    // Nothing within reach: 3.
    o = RunCli({"--settings-file", Settings(true), "services", "check", "--only", "google,youtube"});
    EXPECT_EQ(o.status, 3) << o;
    EXPECT_TRUE(Contains(o.out, "cannot be reached")) << o;
}

}  // namespace exits

namespace exits {

// A script can start a Google sign-in and wait for it in two steps; the device code goes
// from one to the other in a private file, never through the screen.
TEST_F(CliExits, YoutubeSignInInTwoSteps) {
    const std::string settings = Settings(false);
    const TempDir folder;
    const std::string code = folder.path() + "/device.code";
    const std::string token = folder.path() + "/yt.token";
    const TempFile secret("yt-Secret-9\n");
    Outcome o = Run({"device-code", {"youtube", "device-code", "--client-id", "c.apps.example.com",
                                     "--device-code-out", code},
                     {ScriptedAnswer::Ok(R"({"device_code":"dev-Two-Step","user_code":"WXYZ-1234",)"
                                         R"("verification_url":"https:\/\/example.com\/device","expires_in":60,"interval":1})")},
                     0, ""},
                    settings);
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_TRUE(Contains(o.out, "WXYZ-1234")) << o;
    EXPECT_FALSE(Contains(o.out + o.err, "dev-Two-Step")) << o;
    EXPECT_EQ(FileContent(code), "dev-Two-Step\n");
    tls.ClearRequests();
    o = Run({"poll", {"youtube", "poll", "--client-id", "c.apps.example.com", "--client-secret-file", secret.path(),
                      "--device-code-file", code, "--token-out", token, "--interval", "1"},
             {Json(428, R"({"error":"authorization_pending"})"),
              ScriptedAnswer::Ok(R"({"access_token":"ya29.Two-Step","expires_in":3599,"refresh_token":"1\/Two-Step-Refresh"})")},
             0, ""},
            settings);
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(Lines(o.out)[0], "waiting for approval, next check in 1 s") << o;
    EXPECT_EQ(FileContent(token), "ya29.Two-Step\n");
    const auto requests = tls.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(Contains(requests.back().body, "dev-Two-Step")) << requests.back().body;
    unlink(code.c_str());
    unlink(token.c_str());
}

}  // namespace exits
