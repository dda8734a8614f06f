/*
 * A host-like program for Windows: loads Vendrel.dll the way the encoder does
 * (LoadLibrary, then GetProcAddress for every export of vendrel.h) and walks a short road
 * through it: the greeting, the encoder recommendation tables, the record layouts, the
 * latency probe against a Winsock listener of its own, HTTPS exchanges with peer
 * verification against a server on the other side of Wine, and what the system's own
 * certificate store accepts.
 *
 *   host_smoke.exe --linux-layout FILE --trusted HOST:PORT --untrusted HOST:PORT
 *                  --wrong-name HOST:PORT --expired HOST:PORT --self-signed HOST:PORT
 *                  --ca FILE --store-record FILE
 *
 * Every export of vendrel.h must be present. --linux-layout is the native layout
 * printer's output; --trusted and --untrusted are HTTPS servers whose certificates the CA
 * file does and does not vouch for; --wrong-name and --expired have certificates from that
 * CA for another host name and past their validity, --self-signed one signed by its own
 * key. --store-record holds the verdicts that the system's own store (an empty CaBundle)
 * was seen to give on each of those four.
 * Exit code 0 when every step passed.
 */
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "record_layout.h"
#include "vendrel.h"

/* ----------------------------------------------------------------------- exports */

static const char* const kExports[] = {
#define VENDREL_EXPORT(name) #name,
#include "export_table.h"
#undef VENDREL_EXPORT
};
/* The table is made by expanding export_table.h with a macro that turns each name into a string,
   so this count follows the header with no number to maintain here. */
#define EXPORT_COUNT (sizeof kExports / sizeof kExports[0])

/* Set by load_exports and released at the end of main. The function addresses below are valid only
   between those two points. */
static HMODULE library;
/* Runs parallel to kExports: the address at index i belongs to the name at index i. Static storage
   starts as null, and load_exports skips an absent export, so null means the DLL lacks it. */
static void (*addresses[EXPORT_COUNT])(void);

static int passed, failed;

/* Both counters change only here, and main derives the exit code from them, so a step has to
   report through this function for its failure to count. */
static void step_result(const char* step, int ok) {
    printf("%s %s\n", ok ? "PASS" : "FAIL", step);
    if (ok) ++passed; else ++failed;
}

/* Returns EXPORT_COUNT, one past the last valid index, when the name is not in the table; a caller
   must test for that before indexing. */
static size_t export_index(const char* name) {
    size_t i;
    for (i = 0; i < EXPORT_COUNT; ++i) {
        if (strcmp(kExports[i], name) == 0) return i;
    }
    return EXPORT_COUNT;
}

/* The export's address, or null when the DLL lacks it. A name outside the header is a fault
   of this program, not of the library. */
static void (*lookup(const char* name))(void) {
    const size_t i = export_index(name);
    if (i == EXPORT_COUNT) {
        fprintf(stderr, "host_smoke: %s is not an export of vendrel.h\n", name);
        /* Code 2 keeps a mistake in this program apart from code 1, which stands for a failed load
           or a failed step. */
        exit(2);
    }
    return addresses[i];
}

/* Typed access through the header's own declaration of each function. */
#define FN(name) ((__typeof__(&name))lookup(#name))
/* Goes through lookup, so it yields false only for a name in the table whose address is null. A
   name outside the table ends the program instead. */
#define AVAILABLE(name) (lookup(#name) != NULL)

/* Has to run before the steps, since lookup reads the addresses stored here. A missing export is
   printed and the loop goes on, so one run lists them all and then records a single failed step. */
static void load_exports(void) {
    size_t i, found = 0, missing = 0;
    library = LoadLibraryA("Vendrel.dll");
    if (!library) {
        printf("FAIL LoadLibrary(\"Vendrel.dll\"): error %lu\n", (unsigned long)GetLastError());
        /* Without the DLL no later step can run, so the program ends here without a summary. */
        exit(1);
    }
    step_result("LoadLibrary(\"Vendrel.dll\")", 1);
    for (i = 0; i < EXPORT_COUNT; ++i) {
        FARPROC address = GetProcAddress(library, kExports[i]);
        if (!address) {
            printf("  MISSING  %s (GetProcAddress error %lu)\n", kExports[i], (unsigned long)GetLastError());
            ++missing;
            continue;
        }
        /* The address is kept under one generic function type for the whole table. FN casts it
           back to the type declared in the header before the call, as C requires. */
        addresses[i] = (void (*)(void))address;
        ++found;
    }
    printf("  %lu exports in vendrel.h: %lu found, %lu missing\n", (unsigned long)EXPORT_COUNT,
           (unsigned long)found, (unsigned long)missing);
    step_result("GetProcAddress for every export of vendrel.h", missing == 0);
}

/* A step that needs an export the DLL lacks fails without calling through a null address. */
static int lacks_exports(const char* step, int available) {
    if (!available) {
        printf("  %s needs exports that are not there\n", step);
        step_result(step, 0);
    }
    return !available;
}

/* ----------------------------------------------------------------------- steps */

static void hello_world(void) {
    int written;
    if (lacks_exports("HelloWorld", AVAILABLE(HelloWorld))) return;
    written = FN(HelloWorld)();
    printf("  HelloWorld returned %d\n", written);
    step_result("HelloWorld prints its line through the shared C runtime", written == 22);
}

static void cdn_tables(void) {
    /* Pairs each type with the exact formats value expected for it. Type 3 is absent because it is
       the refused one, tried after the loop. */
    static const struct { unsigned int type; int formats; } kSupport[] = {
        {1, 205}, {2, 205}, {4, 86}, {8, 973}};
    CdnRecommendationList* list = NULL;
    CdnRecommendationItem item;
    int formats = -1, count = -1, ok = 1, i;
    size_t t;
    if (lacks_exports("encoder recommendation tables",
                      AVAILABLE(GetCdnSupportVideoFormat) && AVAILABLE(GetCdnRecommendationList) &&
                      AVAILABLE(GetCdnRecommendation) && AVAILABLE(FreeCdnRecommendationList)))
        return;
    for (t = 0; t < sizeof kSupport / sizeof kSupport[0]; ++t) {
        const int rc = FN(GetCdnSupportVideoFormat)(kSupport[t].type, &formats);
        printf("  GetCdnSupportVideoFormat(%u) = %d, formats %d\n", kSupport[t].type, rc, formats);
        ok = ok && rc == 0 && formats == kSupport[t].formats;
    }
    /* The last successful call left 973 in formats, so finding 0 here shows that a refused type
       overwrites the output. */
    ok = ok && FN(GetCdnSupportVideoFormat)(3, &formats) == ResultInvalidArgument && formats == 0;

    if (FN(GetCdnRecommendationList)(1, 64, &list, &count) != 0 || !list) {
        step_result("encoder recommendation tables", 0);
        return;
    }
    printf("  GetCdnRecommendationList(1, 64): %d items\n", count);
    for (i = 0; i < count; ++i) {
        if (FN(GetCdnRecommendation)(list, (unsigned int)i, &item) != 0) {
            ok = 0;
            /* The item is skipped after a failed call, since its contents cannot be relied on for
               printing or comparing. */
            continue;
        }
        printf("    %-26s %-9s type %d value %d\n", item.name, item.required ? "required" : "suggested",
               item.valueType, item.value);
        if (i == 0) ok = ok && strcmp(item.name, "video_min_bitrate") == 0 && item.value == 1800;
    }
    ok = ok && count == 12;
    /* Valid indexes run from 0 to count - 1, so for twelve items index 12 is the first one that
       must be refused. */
    ok = ok && FN(GetCdnRecommendation)(list, (unsigned int)count, &item) == ResultTransportFailed;
    ok = ok && FN(FreeCdnRecommendationList)(list) == 0;
    step_result("encoder recommendation tables", ok);
}

/* Compares the two layouts line by line in file order, so both builds must print the same figures
   in the same sequence. One extra or absent line shifts those after it and makes them differ as
   well. */
static void record_layouts(const char* linuxPath) {
    RecordLayoutLine mine[512];
    /* fgets keeps the line ending, hence the two extra bytes. The ending is cut at the first CR or
       LF, so a file with either style compares equal. */
    char theirs[VENDREL_LAYOUT_LINE + 2];
    const size_t count = record_layout(mine, sizeof mine / sizeof mine[0]);
    size_t i = 0, differ = 0, records = 0;
    /* A count above the 512 entries of the array would lead to reading past it, so ok starts false
       in that case and the loop is not entered. */
    int ok = count <= sizeof mine / sizeof mine[0];
    FILE* f = fopen(linuxPath, "r");
    printf("  this build: sizeof(void*) = %lu\n", (unsigned long)sizeof(void*));
    if (!f) {
        printf("  cannot read the Linux figures at %s\n", linuxPath);
        step_result("record layouts equal to the Linux build's", 0);
        return;
    }
    while (ok && fgets(theirs, sizeof theirs, f)) {
        theirs[strcspn(theirs, "\r\n")] = '\0';
        if (i >= count) {
            printf("  the Linux build has more figures: %s\n", theirs);
            ok = 0;
            break;
        }
        /* A line containing " size " stands for a whole record and is also printed. The text
           before that marker is the name, and adding 6 skips the marker's own six characters to
           reach the figure. */
        if (strstr(mine[i].text, " size ") && strstr(theirs, " size ")) {
            ++records;
            printf("    %-24.*s here %-12s Linux %s\n", (int)(strstr(mine[i].text, " size ") - mine[i].text),
                   mine[i].text, strstr(mine[i].text, " size ") + 6, strstr(theirs, " size ") + 6);
        }
        /* A line of this build that contains "differs" counts as a difference even when the Linux
           line is identical, so equal text alone is not enough. */
        if (strcmp(mine[i].text, theirs) != 0 || strstr(mine[i].text, "differs")) {
            printf("  DIFFERENT: here \"%s\", Linux \"%s\"\n", mine[i].text, theirs);
            ++differ;
        }
        ++i;
    }
    fclose(f);
    /* Catches a Linux file that ended early. When it had too many lines the loop stopped with i
       equal to count, so that case is not reported again here. */
    if (i != count) {
        printf("  the Linux build has %lu figures, this one %lu\n", (unsigned long)i, (unsigned long)count);
        ok = 0;
    }
    printf("  %lu records, %lu figures (sizes and field offsets) compared, %lu differ\n",
           (unsigned long)records, (unsigned long)count, (unsigned long)differ);
    /* Requiring at least one figure keeps an empty layout compared with an empty file from
       passing. */
    step_result("record layouts equal to the Linux build's", ok && differ == 0 && count > 0);
}

/* A Winsock listener on 127.0.0.1 with an ephemeral port; connections wait in its backlog. */
static SOCKET listen_on_loopback(char* port, size_t portSize) {
    struct sockaddr_in address;
    int length = (int)sizeof address;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    /* Port 0 asks the system to pick a free port, so the run cannot collide with a fixed one
       already in use. */
    address.sin_port = 0;
    /* The order matters: the port is known only after bind, and getsockname then writes it into
       the same address structure, from which it is printed as text for the caller. */
    if (bind(s, (struct sockaddr*)&address, sizeof address) != 0 || listen(s, 16) != 0 ||
        getsockname(s, (struct sockaddr*)&address, &length) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    snprintf(port, portSize, "%u", (unsigned)ntohs(address.sin_port));
    return s;
}

static void latency_probe(void) {
    WSADATA wsa;
    char port[16];
    SOCKET listener;
    int latency = -1, rc, ok = 1, i, last = -1, average = -1;
    double deviation = -1.0;
    PingService* service;
    if (lacks_exports("latency probe", AVAILABLE(TwitchPing) && AVAILABLE(InitPingService) &&
                                           AVAILABLE(DoTwitchPing) && AVAILABLE(ClosePingService)))
        return;
    /* Winsock must be started before the first socket call. From here on, each way out of the
       function calls WSACleanup once to balance it. */
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        step_result("latency probe (Winsock listener on 127.0.0.1)", 0);
        return;
    }
    listener = listen_on_loopback(port, sizeof port);
    if (listener == INVALID_SOCKET) {
        printf("  cannot listen on 127.0.0.1: %d\n", WSAGetLastError());
        WSACleanup();
        step_result("latency probe (Winsock listener on 127.0.0.1)", 0);
        return;
    }
    /* Nothing in this program calls accept. The system completes the TCP handshake for connections
       waiting in the backlog, which is enough for a connect to succeed and be timed. */
    rc = FN(TwitchPing)("127.0.0.1", port, &latency);
    printf("  TwitchPing(127.0.0.1, %s) = %d, %d ms\n", port, rc, latency);
    ok = rc == 0 && latency >= 0 && latency < 1000;

    service = FN(InitPingService)("127.0.0.1", port);
    ok = ok && service != NULL;
    /* With a null service the loop is skipped, and ok is already false from the check above. The
       same service is used for the three rounds, each of which returns a last value, a mean and a
       deviation. */
    for (i = 0; service && i < 3; ++i) {
        rc = FN(DoTwitchPing)(service, &last, &average, &deviation);
        printf("  DoTwitchPing #%d = %d: last %d ms, mean %d ms, deviation %.3f\n", i + 1, rc, last,
               average, deviation);
        ok = ok && rc == 0 && last >= 0 && average >= 0 && deviation >= 0.0;
    }
    if (service) ok = ok && FN(ClosePingService)(service) == 0;

    /* Nothing listens once the listener is closed: the connection is refused. */
    closesocket(listener);
    /* Reset to -1 so that the 0 expected below must have been written by the failing call. */
    latency = -1;
    rc = FN(TwitchPing)("127.0.0.1", port, &latency);
    printf("  TwitchPing(127.0.0.1, %s) after closing the listener = %d\n", port, rc);
    ok = ok && rc == ResultTransportFailed && latency == 0;
    WSACleanup();
    step_result("latency probe (Winsock listener on 127.0.0.1)", ok);
}

/* Turns the library's 0 for success into 1, so that calls can be chained with &&. */
static int set_setting(const char* name, const char* value) {
    const int rc = FN(SetVendrelSetting)(name, value);
    printf("  SetVendrelSetting(\"%s\", \"%s\") = %d\n", name, value, rc);
    return rc == 0;
}

/* What the last call's report says of its transport, after a refused HTTPS exchange. */
static void print_transport_report(void) {
    VendrelCallReport report;
    if (!AVAILABLE(GetVendrelLastCallReport)) return;
    memset(&report, 0, sizeof report);
    if (FN(GetVendrelLastCallReport)(&report) != 0 || report.transportCode == 0) return;
    printf("    report: transport %d (%s): %s\n", report.transportCode, report.transportText,
           report.transportDetail);
}

static void https_exchange(const char* trusted, const char* untrusted, const char* caFile) {
    char verdict[16];
    int size = -1, rc, ok;
    if (lacks_exports("HTTPS exchange", AVAILABLE(SetVendrelSetting) && AVAILABLE(GetHITBOXCheckAccessToken)))
        return;
    if (!trusted || !untrusted || !caFile) {
        printf("  no HTTPS servers given (--trusted, --untrusted, --ca)\n");
        step_result("HTTPS exchange, CA bundle from CaBundle", 0);
        return;
    }
    ok = set_setting("CaBundle", caFile) && set_setting("HitboxApiHost", trusted);
    memset(verdict, 0, sizeof verdict);
    rc = FN(GetHITBOXCheckAccessToken)("smoke-token", verdict, &size);
    printf("  GetHITBOXCheckAccessToken = %d, verdict \"%s\", size %d\n", rc, verdict, size);
    print_transport_report();
    step_result("HTTPS exchange, CA bundle from CaBundle", ok && rc == 0 && strcmp(verdict, "true") == 0 && size == 4);

    /* The same request to a server whose certificate the bundle does not vouch for. */
    ok = set_setting("HitboxApiHost", untrusted);
    memset(verdict, 0, sizeof verdict);
    size = -1;
    rc = FN(GetHITBOXCheckAccessToken)("smoke-token", verdict, &size);
    printf("  GetHITBOXCheckAccessToken = %d, verdict \"%s\", size %d\n", rc, verdict, size);
    step_result("HTTPS refused for a certificate the CA bundle does not vouch for",
                ok && rc == ResultTransportFailed && verdict[0] == '\0' && size == -1);
    set_setting("HitboxApiHost", "");
    set_setting("CaBundle", "");
}

/* What the system's certificate store (CaBundle empty) makes of certificates that Windows
   would refuse. Under Wine it accepts them; the verdicts are compared with the ones recorded
   for this architecture, so that a change in Wine's behaviour shows. */
static const char* store_verdict(int rc, const char* verdict) {
    if (rc == 0 && strcmp(verdict, "true") == 0) return "accepted";
    if (rc == ResultTransportFailed) return "refused";
    return "other";
}

/* The recorded verdict of CASE for this architecture in FILE (lines "ARCH CASE VERDICT",
   "#" comments), or NULL. */
static const char* recorded_verdict(const char* path, const char* arch, const char* name, char* out,
                                    size_t outSize) {
    char line[256], a[32], c[64], v[32];
    FILE* f = fopen(path, "r");
    const char* found = NULL;
    if (!f) return NULL;
    while (!found && fgets(line, sizeof line, f)) {
        if (line[0] == '#') continue;
        if (sscanf(line, "%31s %63s %31s", a, c, v) == 3 && strcmp(a, arch) == 0 && strcmp(c, name) == 0) {
            snprintf(out, outSize, "%s", v);
            found = out;
        }
    }
    fclose(f);
    return found;
}

/* One server a certificate fault: with CaBundle set it must be refused; with CaBundle empty
   (the system's store) the verdict must be the recorded one. */
typedef struct StoreCase {
    const char* name;
    const char* host;
} StoreCase;

static const char* store_try(const char* host, int* rc) {
    char verdict[16];
    int size = -1;
    memset(verdict, 0, sizeof verdict);
    set_setting("HitboxApiHost", host);
    *rc = FN(GetHITBOXCheckAccessToken)("smoke-token", verdict, &size);
    print_transport_report();
    return store_verdict(*rc, verdict);
}

static void system_store(const char* recordPath, const char* caFile, const StoreCase* cases, size_t count) {
    const char* arch = sizeof(void*) == 8 ? "x64" : "x86";
    char recorded[32];
    size_t i;
    int ok = 1;
    if (lacks_exports("system store", AVAILABLE(SetVendrelSetting) && AVAILABLE(GetHITBOXCheckAccessToken)))
        return;
    for (i = 0; i < count; ++i) {
        if (!cases[i].host) ok = 0;
    }
    if (!recordPath || !caFile || !ok) {
        printf("  no record, CA file or servers given (--store-record, --ca, --untrusted, --wrong-name, "
               "--expired, --self-signed)\n");
        step_result("certificate faults: refused with CaBundle, the system store as recorded", 0);
        return;
    }
    for (i = 0; i < count; ++i) {
        int rc = 0;
        const char* withBundle;
        const char* seen;
        const char* expected;
        ok = set_setting("CaBundle", caFile) && ok;
        withBundle = store_try(cases[i].host, &rc);
        printf("  %s certificate, CaBundle set: %s (result %d)\n", cases[i].name, withBundle, rc);
        ok = ok && strcmp(withBundle, "refused") == 0;
        ok = set_setting("CaBundle", "") && ok;
        seen = store_try(cases[i].host, &rc);
        expected = recorded_verdict(recordPath, arch, cases[i].name, recorded, sizeof recorded);
        printf("  %s certificate, CaBundle empty (system store): %s (result %d; recorded for %s: %s)\n",
               cases[i].name, seen, rc, arch, expected ? expected : "nothing");
        if (!expected || strcmp(seen, expected) != 0) {
            printf("  CHANGED: the system store's verdict on the %s certificate is not the recorded one\n",
                   cases[i].name);
            ok = 0;
        }
    }
    set_setting("HitboxApiHost", "");
    step_result("certificate faults: refused with CaBundle, the system store as recorded", ok);
}

/* ----------------------------------------------------------------------- main */

static const char* option(int argc, char** argv, const char* name) {
    int i;
    for (i = 1; i + 1 < argc; ++i) {
        if (strcmp(argv[i], name) == 0) return argv[i + 1];
    }
    return NULL;
}

int main(int argc, char** argv) {
    const char* layoutPath = option(argc, argv, "--linux-layout");
    /* The DLL writes to the same C runtime's stdout: keep the two in order. */
    setvbuf(stdout, NULL, _IONBF, 0);
    printf("host_smoke: %lu-bit Windows host\n", (unsigned long)(sizeof(void*) * 8));

    load_exports();
    hello_world();
    cdn_tables();
    record_layouts(layoutPath ? layoutPath : "record_layout_linux.txt");
    latency_probe();
    https_exchange(option(argc, argv, "--trusted"), option(argc, argv, "--untrusted"),
                   option(argc, argv, "--ca"));
    {
        const StoreCase faults[] = {{"unknown-ca", option(argc, argv, "--untrusted")},
                                    {"wrong-name", option(argc, argv, "--wrong-name")},
                                    {"expired", option(argc, argv, "--expired")},
                                    {"self-signed", option(argc, argv, "--self-signed")}};
        system_store(option(argc, argv, "--store-record"), option(argc, argv, "--ca"), faults,
                     sizeof faults / sizeof faults[0]);
    }

    FreeLibrary(library);
    printf("host_smoke: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
