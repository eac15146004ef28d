// The automation server end to end: separate processes on a private session
// bus that starts "remote --automation" from the build tree's activation
// file, a python3-dbus client and gdbus as the clients, movra-sim on loopback
// TCP as the programmer. Every wait has a time-out.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "automation/tests/bus_bench.h"
#include "automation/tests/published_interfaces.h"
#include "platform/settings.h"
#include "tests/support/link_bench.h"
#include "tests/support/sim_process.h"
#include "tests/support/trace_bytes.h"

namespace {

namespace fs = std::filesystem;

using automation::testing::Child;
using automation::testing::kPython;
using automation::testing::kWaitMs;
using automation::testing::PidOf;
using automation::testing::WaitGone;

const std::string kClient = std::string(AUTOMATION_TESTS_DIR) + "/bus_client.py";

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BusProcess : public automation::testing::BusBench {
 public:
  ~BusProcess() override {
    if (bus) sd_bus_flush_close_unref(bus);
  }

  // A connection of the test's own.
  sd_bus* Open() {
    sd_bus* b = nullptr;
    EXPECT_GE(sd_bus_open_user(&b), 0);
    sd_bus_set_method_call_timeout(b, kWaitMs * 1000ull);
    return b;
  }

  // Calls a method and returns "" or the D-Bus error name; the reply stays in
  // *reply when asked for.
  static std::string Call(sd_bus* b, const char* path, const char* iface, const char* member,
                          sd_bus_message** reply, const char* types, ...) {
    sd_bus_message* m = nullptr;
    sd_bus_message_new_method_call(b, &m, "org.vantor.Remote", path, iface, member);
    va_list ap;
    va_start(ap, types);
    if (types && *types) sd_bus_message_appendv(m, types, ap);
    va_end(ap);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* r = nullptr;
    const int rc = sd_bus_call(b, m, 0, &error, &r);
    std::string name = rc < 0 ? (error.name ? error.name : "failed") : "";
    sd_bus_error_free(&error);
    sd_bus_message_unref(m);
    if (reply)
      *reply = r;
    else
      sd_bus_message_unref(r);
    return name;
  }

  std::string Create(sd_bus* b, const char* cls, std::string* error = nullptr) {
    sd_bus_message* r = nullptr;
    const std::string e =
        Call(b, "/org/vantor/Remote", "org.vantor.Remote", "Create", &r, "s", cls);
    if (error) *error = e;
    const char* path = nullptr;
    std::string out;
    if (e.empty() && sd_bus_message_read(r, "o", &path) >= 0) out = path;
    sd_bus_message_unref(r);
    return out;
  }

  // The program that owns the bus name now, 0 when none.
  pid_t ServerPid(sd_bus* b) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* r = nullptr;
    std::uint32_t pid = 0;
    if (sd_bus_call_method(b, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "GetConnectionUnixProcessID", &error, &r, "s",
                           "org.vantor.Remote") >= 0)
      sd_bus_message_read(r, "u", &pid);
    sd_bus_error_free(&error);
    sd_bus_message_unref(r);
    return static_cast<pid_t>(pid);
  }

  sd_bus* bus = nullptr;
};

TEST_F(BusProcess, APythonClientRunsACycleAndItsReleaseEndsTheProgram) {
  testsupport::SimProcess sim(MOVRA_SIM_PATH, {"--tcp", "0"});
  ASSERT_GT(sim.Port(), 0);
  Child client({kPython, kClient, "cycle", std::to_string(sim.Port())});
  const std::string created = client.Line();
  ASSERT_NE(created.find("\"created\", \"/org/vantor/Remote/remote_class11_"), std::string::npos)
      << created;
  const pid_t server = PidOf(created);
  ASSERT_GT(server, 0);
  const std::vector<std::string> rest = client.Lines();
  EXPECT_EQ(client.Wait(), 0);
  auto has = [&](const std::string& line) {
    for (const std::string& l : rest)
      if (l == line) return true;
    return false;
  };
  EXPECT_TRUE(has("[\"com_check\", true]"));
  EXPECT_TRUE(has("[\"status\", true, \"\"]"));
  auto starts = [&](const std::string& prefix) {
    for (const std::string& l : rest)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has("[\"block_store\", true]"));
  EXPECT_TRUE(starts("[\"request_sum\", true, "));
  EXPECT_TRUE(starts("[\"program\", true, "));
  EXPECT_TRUE(has("[\"START_program\", true]"));
  EXPECT_TRUE(starts("[\"END_status\", true, \"SUM = "));
  EXPECT_TRUE(has("[\"END_status\", false, \"\"]"));
  EXPECT_TRUE(has("[\"released\"]"));
  EXPECT_TRUE(WaitGone(server, kWaitMs)) << "the release must end the program";
}

TEST_F(BusProcess, APythonClientWorksOnFilesTransfersAndModules) {
  testsupport::SimProcess sim(MOVRA_SIM_PATH,
                              {"--tcp", "0", "--kind", "D", "--gen", "1", "--firmware", "1300"});
  ASSERT_GT(sim.Port(), 0);
  const std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / ("bus_files_" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "back");
  Child client({kPython, kClient, "files", std::to_string(sim.Port()), dir.string()});
  const std::string created = client.Line();
  const pid_t server = PidOf(created);
  ASSERT_GT(server, 0);
  const std::vector<std::string> rest = client.Lines();
  EXPECT_EQ(client.Wait(), 0);
  const std::vector<std::string> expected = {
      "[\"com_check\", true]",
      "[\"file_select\", true]",
      "[\"file_purge\", true]",
      "[\"file_load\", false]",
      "[\"status\", true, \"100:File not found.\"]",
      "[\"dosfile_download\", true]",
      "[\"file_select\", true]",
      "[\"dosfile_upload\", true]",
      "[\"round trip\", true]",
      "[\"file_purge\", true]",
      "[\"select_module2\", true]",
      "[\"select_status\", false, \"201:Module not found.\"]",
      "[\"select_status\", false, \"Not Execute\"]",
      "[\"control_module_format2\", true]",
      "[\"status\", true, \"\"]",
      "[\"released\"]",
  };
  EXPECT_EQ(rest, expected);
  EXPECT_TRUE(WaitGone(server, kWaitMs));
}

// Object files made by GNU objcopy from random bytes go down into the
// programmer's buffer, synchronously and started, and its dump comes back into
// host files that objcopy turns into bytes again; object files also go
// into the file area, synchronously and started, and come back unchanged;
// and the parameter table goes out to a file, back in and out again the same.
TEST_F(BusProcess, APythonClientMovesObjectFilesDownAndBack) {
  const fs::path trace = dir.path() / "transfers.trace";
  testsupport::SimProcess sim(MOVRA_SIM_PATH, {"--tcp", "0", "--kind", "D", "--gen", "1",
                                               "--firmware", "1300", "--trace", trace.string()});
  ASSERT_GT(sim.Port(), 0);
  const fs::path work = dir.path() / "transfers";
  fs::create_directories(work);
  Child client({kPython, kClient, "transfers", std::to_string(sim.Port()), work.string()});
  const pid_t server = PidOf(client.Line());
  ASSERT_GT(server, 0);
  const std::vector<std::string> rest = client.Lines();
  EXPECT_EQ(client.Wait(), 0);
  const std::vector<std::string> expected = {
      R"(["com_check", true])",
      R"(["file_download", true])",
      R"(["file_upload", true])",
      R"(["first in the buffer", true])",
      R"(["START_file_download", true])",
      R"(["END_status", true, ""])",
      R"(["file_upload", true])",
      R"(["second in the buffer", true])",
      R"(["first kept", true])",
      R"(["file_download", false])",
      R"(["status", true, "100:File not found."])",
      R"(["dosfile_download", true])",
      R"(["dosfile_upload", true])",
      R"(["stored file same", true])",
      R"(["stored bytes", true])",
      R"(["START_dosfile_download", true])",
      R"(["END_status", true, ""])",
      R"(["dosfile_upload", true])",
      R"(["started bytes", true])",
      R"(["parameter_upload", true])",
      R"(["parameter_download", true])",
      R"(["parameter_upload", true])",
      R"(["table kept", true])",
      R"(["released"])",
  };
  EXPECT_EQ(rest, expected);
  EXPECT_TRUE(WaitGone(server, kWaitMs));

  // The records the programmer took are the ones objcopy wrote.
  const std::string sent = testsupport::HostToDevice(FileText(trace));
  for (const char* file : {"FIRST.HEX", "SECOND.MOT"}) {
    SCOPED_TRACE(file);
    std::ifstream object(work / file);
    std::string record;
    ASSERT_TRUE(std::getline(object, record));
    if (!record.empty() && record.back() == '\r') record.pop_back();
    EXPECT_NE(sent.find(record), std::string::npos) << sent.substr(0, 400);
  }
}

// The first call starts the program; gdbus leaves the bus right after its
// call, which releases its object and so ends the program again.
TEST_F(BusProcess, GdbusCreatesAnObjectByActivationAndItsLeavingEndsTheProgram) {
  bus = Open();
  ASSERT_EQ(ServerPid(bus), 0);
  Child gdbus({"/usr/bin/gdbus", "call", "--session", "--dest", "org.vantor.Remote",
               "--object-path", "/org/vantor/Remote", "--method", "org.vantor.Remote.Create",
               "remote_class11"});
  EXPECT_EQ(gdbus.Line(), "(objectpath '/org/vantor/Remote/remote_class11_1',)");
  EXPECT_EQ(gdbus.Wait(), 0);
  // The name goes when the program ends.
  sd_bus_match_signal(bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus", "NameOwnerChanged", nullptr, nullptr);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (ServerPid(bus) != 0 && std::chrono::steady_clock::now() < end) sd_bus_wait(bus, 200'000);
  EXPECT_EQ(ServerPid(bus), 0);
}

TEST_F(BusProcess, BadCallsGetADBusErrorAndTheServerGoesOn) {
  bus = Open();
  std::string error;
  EXPECT_EQ(Create(bus, "remote_class12", &error), "");
  EXPECT_EQ(error, "org.vantor.Remote.Error.UnknownClass");
  const std::string path = Create(bus, "remote_class9");
  ASSERT_FALSE(path.empty());
  const pid_t server = ServerPid(bus);
  const std::string iface = "org.vantor.remote_class9";

  struct Bad {
    const char* what;
    const char* member;
    const char* types;
    const char* expected;
  };
  const Bad cases[] = {
      {"a Long where a String belongs", "status", "i", "org.freedesktop.DBus.Error.InvalidArgs"},
      {"too few arguments", "com_check", "s", "org.freedesktop.DBus.Error.InvalidArgs"},
      {"no such method", "no_such_method", "", "org.freedesktop.DBus.Error.UnknownMethod"},
      {"a method of a later version", "new_univ_cmd", "",
       "org.freedesktop.DBus.Error.UnknownMethod"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.what);
    sd_bus_message* m = nullptr;
    sd_bus_message_new_method_call(bus, &m, "org.vantor.Remote", path.c_str(), iface.c_str(),
                                   c.member);
    if (std::string(c.types) == "i") sd_bus_message_append(m, "i", 7);
    if (std::string(c.types) == "s") sd_bus_message_append(m, "s", "E");
    sd_bus_error e = SD_BUS_ERROR_NULL;
    EXPECT_LT(sd_bus_call(bus, m, 0, &e, nullptr), 0);
    EXPECT_STREQ(e.name, c.expected);
    sd_bus_error_free(&e);
    sd_bus_message_unref(m);
  }
  // Another client may neither call nor release this client's object.
  sd_bus* other = Open();
  EXPECT_EQ(Call(other, path.c_str(), iface.c_str(), "status", nullptr, "s", ""),
            "org.freedesktop.DBus.Error.AccessDenied");
  EXPECT_EQ(Call(other, path.c_str(), "org.vantor.Remote.Object", "Release", nullptr, ""),
            "org.freedesktop.DBus.Error.AccessDenied");
  sd_bus_flush_close_unref(other);

  // Still served: the object answers and its introspection carries the
  // version's identifiers.
  sd_bus_message* r = nullptr;
  ASSERT_EQ(Call(bus, path.c_str(), iface.c_str(), "status", &r, "s", "x"), "");
  int ok = 0;
  const char* data = nullptr;
  ASSERT_GE(sd_bus_message_read(r, "bs", &ok, &data), 0);
  EXPECT_TRUE(ok);
  sd_bus_message_unref(r);
  ASSERT_EQ(Call(bus, path.c_str(), "org.freedesktop.DBus.Introspectable", "Introspect", &r, ""),
            "");
  const char* xml = nullptr;
  sd_bus_message_read(r, "s", &xml);
  const std::string x = xml ? xml : "";
  sd_bus_message_unref(r);
  EXPECT_NE(x.find("<method name=\"status\">\n   <arg name=\"data\" type=\"s\" direction=\"in\"/>\n"
                   "   <arg name=\"result\" type=\"b\" direction=\"out\"/>\n"
                   "   <arg name=\"data\" type=\"s\" direction=\"out\"/>\n"
                   "   <annotation name=\"org.vantor.Remote.DispatchId\" value=\"0x60030024\"/>"),
            std::string::npos)
      << x;
  EXPECT_NE(x.find("\"org.vantor.Remote.Interface\" value=\"_remote_class9\""), std::string::npos);
  // Served from version 8 on; new_univ_cmd came with version 10.
  EXPECT_NE(x.find("<method name=\"univ_cmd2\">"), std::string::npos);
  EXPECT_EQ(x.find("new_univ_cmd"), std::string::npos);
  EXPECT_EQ(ServerPid(bus), server);

  EXPECT_EQ(Call(bus, path.c_str(), "org.vantor.Remote.Object", "Release", nullptr, ""), "");
  EXPECT_TRUE(WaitGone(server, kWaitMs));
}

// What a client of each version finds on the bus: its interface holds
// exactly that version's methods, in the version's order, each with the
// dispatch identifier of that version, under the version's type-library
// identity; a method of a later version is not there to call, and the
// methods it has answer as the newest version does.
TEST_F(BusProcess, EveryVersionIntrospectsWithItsOwnMethodsOrderAndIdentifiers) {
  struct Identity {
    const char* revision;
    const char* older;  // "" when the class answers no older identity
  };
  const Identity identities[] = {
      {},
      {"1.3", "remote_class___v0 1.0, remote_class___v1 1.1, remote_class___v2 1.2"},
      {"1.0", ""},
      {"1.0", ""},
      {"1.2", "remote_class4___v0 1.0, remote_class4___v1 1.1"},
      {"1.0", ""},
      {"1.0", ""},
      {"1.2", "remote_class7___v0 1.0, remote_class7___v1 1.1"},
      {"1.0", ""},
      {"1.0", ""},
      {"1.0", ""},
      {"1.4",
       "remote_class11___v0 1.0, remote_class11___v1 1.1, remote_class11___v2 1.2, "
       "remote_class11___v3 1.3"},
  };
  bus = Open();
  const auto newest = automation::testing::Published_Interface(11);
  for (int v = 1; v <= 11; ++v) {
    const std::string cls = v == 1 ? "remote_class" : "remote_class" + std::to_string(v);
    SCOPED_TRACE(cls);
    const std::string path = Create(bus, cls.c_str());
    ASSERT_FALSE(path.empty());
    sd_bus_message* r = nullptr;
    ASSERT_EQ(Call(bus, path.c_str(), "org.freedesktop.DBus.Introspectable", "Introspect", &r, ""),
              "");
    const char* xml = nullptr;
    sd_bus_message_read(r, "s", &xml);
    const std::string x = xml ? xml : "";
    sd_bus_message_unref(r);

    const std::string iface = "org.vantor." + cls;
    const std::size_t begin = x.find("<interface name=\"" + iface + "\">");
    ASSERT_NE(begin, std::string::npos) << x;
    const std::string block = x.substr(begin, x.find("</interface>", begin) - begin);
    // The value of an annotation in text, "(none)" when it has none.
    auto annotation = [](const std::string& text, const std::string& name) {
      const std::string tag = "<annotation name=\"org.vantor.Remote." + name + "\" value=\"";
      const std::size_t at = text.find(tag);
      if (at == std::string::npos) return std::string("(none)");
      const std::size_t from = at + tag.size();
      return text.substr(from, text.find('"', from) - from);
    };
    EXPECT_EQ(annotation(block, "Interface"), "_" + cls);
    EXPECT_EQ(annotation(block, "TypeLibrary"), "Vantor 1.21");
    EXPECT_EQ(annotation(block, "Revision"), identities[v].revision);
    EXPECT_EQ(annotation(block, "OlderIdentities"),
              *identities[v].older ? identities[v].older : "(none)");

    std::vector<automation::testing::PublishedMember> found;
    const std::string open = "<method name=\"";
    for (std::size_t at = block.find(open); at != std::string::npos;
         at = block.find(open, at + 1)) {
      const std::size_t name_end = block.find('"', at + open.size());
      const std::size_t end = block.find("</method>", at);
      ASSERT_NE(end, std::string::npos);
      const std::string id = annotation(block.substr(at, end - at), "DispatchId");
      std::uint32_t value = 0;
      if (id.size() == 10 && id.starts_with("0x") &&
          id.find_first_not_of("0123456789ABCDEF", 2) == std::string::npos)
        value = static_cast<std::uint32_t>(std::stoul(id, nullptr, 16));
      found.emplace_back(block.substr(at + open.size(), name_end - at - open.size()), value);
    }
    EXPECT_EQ(found, automation::testing::Published_Interface(v));

    // The newer methods are there in the implementation, not for this client.
    if (v < 11) {
      for (const auto& [name, id] : newest) {
        const auto own = automation::testing::Published_Interface(v);
        if (std::any_of(own.begin(), own.end(), [&](const auto& m) { return m.first == name; }))
          continue;
        EXPECT_EQ(Call(bus, path.c_str(), iface.c_str(), name.c_str(), nullptr, ""),
                  "org.freedesktop.DBus.Error.UnknownMethod")
            << name;
        break;
      }
    }

    // Through every version a call reaches the one implementation, and a
    // by-reference value comes back through the version's own signature.
    ASSERT_EQ(Call(bus, path.c_str(), iface.c_str(), "request_sum", &r, "i", 4711), "");
    int ok = -1;
    std::int32_t sum = 0;
    ASSERT_GE(sd_bus_message_read(r, "bi", &ok, &sum), 0);
    sd_bus_message_unref(r);
    EXPECT_FALSE(ok);
    EXPECT_EQ(sum, 4711);
    ASSERT_EQ(Call(bus, path.c_str(), iface.c_str(), "status", &r, "s", "x"), "");
    const char* text = nullptr;
    ASSERT_GE(sd_bus_message_read(r, "bs", &ok, &text), 0);
    EXPECT_TRUE(ok);
    EXPECT_STREQ(text, "110:Can not Connected to Movra. 01");
    sd_bus_message_unref(r);
  }
  const pid_t server = ServerPid(bus);
  sd_bus_flush_close_unref(bus);
  bus = nullptr;
  EXPECT_TRUE(WaitGone(server, kWaitMs)) << "the client's leaving must end the program";
}

// A programmer that takes the connection and never answers keeps the first
// client's com_check pending; meanwhile a second client is refused, and when
// the first client is killed its object goes and the program with it. The
// next client's call starts a fresh program.
TEST_F(BusProcess, ASecondClientIsBusyAndAKilledClientEndsTheProgram) {
  const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&a), len), 0);
  ASSERT_EQ(listen(silent, 4), 0);
  getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len);

  Child holder({kPython, kClient, "hold", std::to_string(ntohs(a.sin_port))});
  const pid_t server = PidOf(holder.Line());
  ASSERT_GT(server, 0);
  pollfd p{silent, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, kWaitMs), 1) << "com_check never connected";
  const int conn = accept4(silent, nullptr, nullptr, SOCK_CLOEXEC);

  Child second({kPython, kClient, "busy"});
  EXPECT_EQ(PidOf(second.Line()), server);
  EXPECT_EQ(second.Line(), "[\"set_rs232c_parameter\", false]");
  EXPECT_EQ(second.Line(), "[\"status\", true, \"Busy\"]");
  EXPECT_EQ(second.Wait(), 0);
  // The second client left, which released its object: that ends the
  // program too. So the killed holder is tried with a fresh program.
  EXPECT_TRUE(WaitGone(server, kWaitMs));
  holder.Kill();
  close(conn);

  Child holder2({kPython, kClient, "hold", std::to_string(ntohs(a.sin_port))});
  const pid_t server2 = PidOf(holder2.Line());
  ASSERT_GT(server2, 0);
  EXPECT_NE(server2, server);
  ASSERT_EQ(poll(&p, 1, kWaitMs), 1);
  const int conn2 = accept4(silent, nullptr, nullptr, SOCK_CLOEXEC);
  holder2.Kill();
  EXPECT_TRUE(WaitGone(server2, kWaitMs)) << "a killed client's objects must be released";
  close(conn2);
  close(silent);
}

// --- universal commands, link state, QSV and display lines ---

const std::string kScriptClient = std::string(AUTOMATION_TESTS_DIR) + "/script_client.py";

// The lines a client printed, and the trace the programmer wrote.
struct FamilyRun {
  std::vector<std::string> lines;
  std::string trace;
  bool Has(const std::string& line) const {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }
  // Everything one side sent ("H>D" the host, "D>H" the programmer), as
  // the trace escapes it.
  std::string Sent(const std::string& side) const { return testsupport::TraceBytes(trace, side); }
  std::string Joined() const {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }
};

class ScriptFamilies : public BusProcess {
 public:
  FamilyRun Run(const std::string& family, std::vector<std::string> sim_args) {
    const fs::path trace = dir.path() / (family + ".trace");
    const fs::path tree = dir.path() / "tree.txt";
    const fs::path job = dir.path() / "JOB.UCM";
    std::ofstream(tree) << "Q\\G\\M\\F1.HEX\nQ\\RUN.QSV\nQ\\NOTE.TXT\nLOG\\\n";
    std::ofstream(job) << "OUT job $1\r\nRET R-$1 R-$2\r\n";
    std::vector<std::string> args = {"--tcp",         "0",
                                     "--trace",       trace.string(),
                                     "--files",       tree.string(),
                                     "--module-path", "Q\\G\\M",
                                     "--module-file", "JOB.UCM=" + job.string()};
    args.insert(args.end(), sim_args.begin(), sim_args.end());
    FamilyRun out;
    {
      testsupport::SimProcess sim(MOVRA_SIM_PATH, args);
      EXPECT_GT(sim.Port(), 0);
      Child client({kPython, kScriptClient, family, std::to_string(sim.Port())});
      const pid_t server = PidOf(client.Line());
      out.lines = client.Lines();
      EXPECT_EQ(client.Wait(), 0);
      EXPECT_TRUE(WaitGone(server, kWaitMs));
    }
    out.trace = FileText(trace);
    return out;
  }
};

TEST_F(ScriptFamilies, UniversalCommandsAndLinkStateThroughTheBus) {
  const FamilyRun r = Run("univ", {});
  SCOPED_TRACE(r.Joined());
  EXPECT_TRUE(r.Has("[\"univ_cmd\", true]"));
  EXPECT_TRUE(r.Has("[\"univ_cmd2\", true, \"p\", \"q\"]"));
  EXPECT_TRUE(r.Has("[\"univ_cmd2_status\", true, \"\", \"R-P\", \"R-Q\"]"));
  EXPECT_TRUE(r.Has("[\"START_univ_cmd\", true]"));
  EXPECT_TRUE(r.Has("[\"END_status\", true, \"\"]"));
  EXPECT_TRUE(r.Has("[\"univ_cmd\", false]"));
  EXPECT_TRUE(r.Has("[\"status\", true, \"U1:COMMAND FILE NOT FOUND\"]"));
  EXPECT_TRUE(r.Has("[\"get_ver\", false, 0, 0, 0]"));
  EXPECT_TRUE(r.Has("[\"com_check2\", true]"));
  EXPECT_TRUE(r.Has("[\"power_check\", false]"));
  EXPECT_TRUE(r.Has("[\"comm_break\", false]"));
  EXPECT_TRUE(r.Has("[\"ether_close\", true]"));
  EXPECT_TRUE(r.Has("[\"com_check2\", false]"));
  EXPECT_TRUE(r.Has("[\"status\", true, \"110:Can not Connected to Movra. 02:12\"]"));
  EXPECT_TRUE(r.Has("[\"released\"]"));
  // The programmer ran the command file: its results came from it.
  const std::string host = r.Sent("H>D");
  EXPECT_NE(host.find("V00JOB.UCM OUT.TXT"), std::string::npos) << host;
  EXPECT_NE(host.find("V01JOB.UCM R.TXT P Q"), std::string::npos);
  EXPECT_NE(r.Sent("D>H").find("R-P R-Q[C]"), std::string::npos);
}

TEST_F(ScriptFamilies, QsvScriptAndDisplayLinesThroughTheBus) {
  const FamilyRun r = Run("qsv", {});
  SCOPED_TRACE(r.Joined());
  EXPECT_TRUE(r.Has("[\"led_disp1\", true]"));
  EXPECT_TRUE(r.Has("[\"led_disp2\", false]"));
  EXPECT_TRUE(r.Has("[\"status\", true, \"133:Format Error!\"]"));
  EXPECT_TRUE(r.Has("[\"qsv_check\", true]"));
  EXPECT_TRUE(r.Has("[\"status\", true, \"1066:Full Path Error!\"]"));
  EXPECT_TRUE(r.Has("[\"qsv_status\", true, \"[C]\"]"));
  EXPECT_TRUE(r.Has("[\"qsv_break\", false]"));
  EXPECT_TRUE(r.Has("[\"status\", true, \"[BREAK]\"]"));
  EXPECT_TRUE(r.Has("[\"released\"]"));
  const std::string host = r.Sent("H>D");
  EXPECT_NE(host.find("UC40LINE ONE  16 CHR"), std::string::npos) << host;
  EXPECT_EQ(host.find("UC41"), std::string::npos);
  EXPECT_EQ(host.find("NOTE.TXT"), std::string::npos);
  EXPECT_NE(host.find("UC30:\\\\Q\\\\RUN.QSV/2"), std::string::npos);
  // The programmer took the break during the run and confirmed it.
  EXPECT_NE(r.Sent("D>H").find("[BREAK]"), std::string::npos);
}

// One production-line client per family of the folder-tree, QIM folder, log
// and settings methods; what the programmer got is read back through the
// client's own queries, the host files and the simulator's trace. Each runs
// with whole answers over TCP, and with answers in pieces over TCP and over
// RS-232C: the results are the same.
TEST_F(BusProcess, FolderQimLogAndSettingsClientsAgainstTheSimulator) {
  const std::string script = std::string(AUTOMATION_TESTS_DIR) + "/tree_qim_client.py";
  struct Family {
    const char* name;
    std::vector<std::string> lines;  // in order; a line ending in "*" is a prefix
    std::vector<std::string> sent;   // what the trace must hold (a backslash written twice)
  } families[] = {
      {"folders",
       {R"(["com_check", true])", R"(["folder_create", true])", R"(["folder_copy", true])",
        R"(["folder_info", true, "MOD//"])", R"(["folder_select", true])",
        R"(["file_fullpath_download", true])", R"(["file_fullpath_upload", true])",
        R"(["host same", true])", R"(["folder_file_get", true, "//A.BIN"])",
        R"(["file_fullpath_purge", true])", R"(["folder_info", true, "//"])",
        R"(["folder_delete", true])", R"(["folder_file_get", true, "E2F//"])",
        R"(["folder_create", false])", R"(["status", true, "1066:Full Path Error!"])",
        R"(["dos_area_get", true, "DOS AREA 0000100000/0004000000"])",
        R"(["program_count", true, 5])", R"(["released"])"},
       {R"(UC13:\\E2E/:\\E2F)", R"(UC10:\\E2F\\SUB\\MOD)", R"(UC22:\\E2F\\SUB\\MOD\\A.BIN)"}},
      {"qim",
       {R"(["com_check", true])", R"(["QIM_folder_load", true])", R"(["QIM_folder_save", true])",
        R"(["host same", true])", R"(["get_currentqim_info", true, "MVR_SAMPLE", "1.00", *)",
        R"(["released"])"},
       {"UB7", "UB8"}},
      {"logs",
       {R"(["com_check", true])", R"(["logfile_upload", false])",
        R"(["status", true, "100:File not found."])", R"(["logfile_upload", true])",
        R"(["host files", ["LOG0001.TXT"]])", R"(["logfile_purge", true])",
        R"(["logfile_allupload", true])", R"(["host files", ["LOG0002.TXT"]])",
        R"(["logfile_allpurge", true])", R"(["logfile_allupload", *)", R"(["host files", []])",
        R"(["released"])"},
       {"UCA5LOG0001.TXT", "UCA6"}},
      {"settings",
       {R"(["com_check", true])", R"(["set_programmer_time", true])",
        R"(["set_programmer_time", false])", R"(["status", true, "131:Time Parameter Error"])",
        R"(["set_log_parameter", true])", R"(["set_probe_select", true])",
        R"(["set_log_parameter", false])", R"(["status", true, "128:Log Function Set Error"])",
        R"(["released"])"},
       {"UCA2\\rU\\r2026/01/01 15:30:00", "UCA0", "UCD0"}},
  };
  // Pieces are checked against the same link's whole run: some methods
  // work over TCP only.
  const struct Way {
    const char* name;
    bool serial;
    std::vector<std::string> sim_args;
  } ways[] = {
      {"whole", false, {}},
      {"pieces", false, {"--pieces", "7"}},
      {"rs232c-whole", true, {}},
      {"rs232c-pieces", true, {"--pieces", "11"}},
  };
  std::map<std::string, std::vector<std::string>> whole;  // by family, over RS-232C
  for (const Way& way : ways)
    for (const Family& f : families) {
      SCOPED_TRACE(std::string(f.name) + ", " + way.name);
      const fs::path work = dir.path() / way.name / f.name;
      fs::create_directories(work);
      const fs::path trace = dir.path() / way.name / (std::string(f.name) + ".trace");
      std::vector<std::string> sim_args = {"--firmware", "1300",    "--module-ver",
                                           "0100",       "--trace", trace.string()};
      sim_args.insert(sim_args.begin(), way.serial ? "--pty" : "--tcp");
      if (!way.serial) sim_args.insert(sim_args.begin() + 1, "0");
      sim_args.insert(sim_args.end(), way.sim_args.begin(), way.sim_args.end());
      testsupport::SimProcess sim(MOVRA_SIM_PATH, sim_args);
      std::string port = std::to_string(sim.Port());
      if (way.serial) {
        // Serial port 1 of the program is the simulator's pseudo-terminal.
        ASSERT_TRUE(sim.first_line.starts_with("pty ")) << sim.first_line;
        platform::SettingsStore(dir.path() / "user")
            .SaveSetting("Ports", "1", sim.first_line.substr(4));
        port = "1";
      } else {
        ASSERT_GT(sim.Port(), 0);
      }
      Child client({kPython, script, f.name, port, work.string(), way.serial ? "R" : "E"});
      const std::string created = client.Line();
      ASSERT_NE(created.find("\"created\""), std::string::npos) << created;
      const pid_t server = PidOf(created);
      const std::vector<std::string> got = client.Lines();
      EXPECT_EQ(client.Wait(), 0);
      EXPECT_TRUE(WaitGone(server, kWaitMs)) << "the release must end the program";
      const std::string trace_text = FileText(trace);
      EXPECT_EQ(testsupport::BrokenExchanges(trace_text), std::vector<std::string>{});
      if (way.serial) {
        EXPECT_NE(trace_text.find("connected (serial)"), std::string::npos);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front(), f.lines.front());  // the link came up
        if (way.sim_args.empty())
          whole[f.name] = got;
        else
          EXPECT_EQ(got, whole[f.name]);
        continue;
      }
      ASSERT_EQ(got.size(), f.lines.size()) << ::testing::PrintToString(got);
      for (std::size_t i = 0; i < got.size(); ++i) {
        const std::string& want = f.lines[i];
        if (want.ends_with("*"))
          EXPECT_TRUE(got[i].starts_with(want.substr(0, want.size() - 1))) << got[i];
        else
          EXPECT_EQ(got[i], want);
      }
      const std::string sent = testsupport::HostToDevice(trace_text);
      for (const std::string& s : f.sent) EXPECT_NE(sent.find(s), std::string::npos) << s;
    }
}

}  // namespace
