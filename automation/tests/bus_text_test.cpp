// Device texts that are not UTF-8, as a client gets them over the bus: the
// automation server on a private session bus, on the application's loop
// (virtual clock), the program wired as "remote" wires it and connected to
// the simulated programmer, and a client connection of the test's own. Every
// answer goes out, and its text reads as the device meant it: code page 932
// bytes as their characters, a stand-in where a byte has none.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/bus.h"
#include "automation/tests/loop_bus_bench.h"

// Named, so that its names stay its own in a unity batch.
namespace bus_text {

using automation::ArgType;
using automation::Value;
using automation::testing::L;
using automation::testing::S;

constexpr const char* kClass = "remote_class11";

// One call's answer as the client got it: the error, or the result and the
// out values (strings, and numbers as their decimal text), or the object a
// Create made.
struct Answer {
  bool done = false;
  std::string error, message;
  int result = -1;
  std::vector<std::string> outs;
};

int Take_Answer(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* a = static_cast<Answer*>(userdata);
  a->done = true;
  if (const sd_bus_error* e = sd_bus_message_get_error(m)) {
    a->error = e->name ? e->name : "";
    a->message = e->message ? e->message : "";
    return 0;
  }
  if (sd_bus_message_has_signature(m, "o")) {
    const char* path = nullptr;
    if (sd_bus_message_read_basic(m, 'o', &path) > 0 && path) a->outs.push_back(path);
    return 0;
  }
  int b = 0;
  if (sd_bus_message_read_basic(m, 'b', &b) <= 0) return 0;
  a->result = b;
  for (;;) {
    char type = 0;
    if (sd_bus_message_peek_type(m, &type, nullptr) <= 0) break;
    if (type == 's') {
      const char* s = nullptr;
      if (sd_bus_message_read_basic(m, 's', &s) <= 0) break;
      a->outs.push_back(s ? s : "");
    } else {
      std::int32_t i = 0;
      if (sd_bus_message_read_basic(m, 'i', &i) <= 0) break;
      a->outs.push_back(std::to_string(i));
    }
  }
  return 0;
}

// A client's own bus connection; its answers are taken as the loop turns.
class TextClient : public automation::testing::LoopBusClient {
 public:
  using LoopBusClient::LoopBusClient;

  void Create(Answer& a) {
    sd_bus_message* m = nullptr;
    int r = sd_bus_message_new_method_call(bus_, &m, automation::kBusName, automation::kFactoryPath,
                                           automation::kFactoryInterface, "Create");
    if (r >= 0) r = sd_bus_message_append(m, "s", kClass);
    Send(m, r, a);
  }
  void Call(const std::string& object, const char* method, const std::vector<Value>& args,
            Answer& a) {
    const std::string iface = std::string("org.vantor.") + kClass;
    sd_bus_message* m = nullptr;
    int r = sd_bus_message_new_method_call(bus_, &m, automation::kBusName, object.c_str(),
                                           iface.c_str(), method);
    for (const Value& v : args) {
      if (r < 0) break;
      r = v.type == ArgType::kString ? sd_bus_message_append_basic(m, 's', v.s.c_str())
                                     : sd_bus_message_append_basic(m, 'i', &v.i);
    }
    Send(m, r, a);
  }

 private:
  void Send(sd_bus_message* m, int r, Answer& a) {
    if (r >= 0) r = sd_bus_call_async(bus_, nullptr, m, Take_Answer, &a, 0);
    sd_bus_message_unref(m);
    Sent(r);
  }
};

// U+FF61 .. U+FF9F, the half-width katakana of the single bytes A1 .. DF.
std::string Half_Width(unsigned b) {
  const unsigned cp = 0xFF61 + (b - 0xA1);
  return {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
          static_cast<char>(0x80 | (cp & 0x3F))};
}

// The bytes from..to, each before a "-" (which follows no lead byte), and
// what they read as: the single bytes A1 .. DF are half-width katakana, the
// others have no character of their own.
std::pair<std::string, std::string> Every_Byte(unsigned from, unsigned to) {
  std::string bytes, text;
  for (unsigned b = from; b <= to; ++b) {
    bytes += static_cast<char>(b);
    text += (b >= 0xA1 && b <= 0xDF ? Half_Width(b) : "?") + "-";
    bytes += '-';
  }
  return {bytes, text};
}

// What the device says, and how the client reads it.
struct Said {
  const char* what;
  std::string bytes;
  std::string text;
};

std::vector<Said> Device_Texts() {
  const auto low = Every_Byte(0x80, 0xBF);
  const auto high = Every_Byte(0xC0, 0xFF);
  return {
      {"every byte from 0x80 to 0xBF", low.first, low.second},
      {"every byte from 0xC0 to 0xFF", high.first, high.second},
      {"half-width katakana", "\xB1\xB2\xB3", "\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3"},
      {"a double-byte hiragana", "\x82\xA0", "\xE3\x81\x82"},
      {"a stray lead byte at the end", "ERR\x82", "ERR?"},
      // What is UTF-8 already, a client's own host path among them.
      {"UTF-8", "\xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6", "\xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6"},
  };
}

class BusText : public automation::testing::LoopBusBench<TextClient> {
 public:
  // A program of its own, connected over TCP to a device with a folder
  // tree, served on the bus, with a client of its own and its object.
  void Fresh(const std::function<void(devsim::Config&)>& adapt) {
    devsim::Config config = Saving_Device('C', 2);
    if (adapt) adapt(config);
    Served_On_Bus(std::move(config));
    Answer created;
    client->Create(created);
    ASSERT_TRUE(Answered(created));
    ASSERT_EQ(created.error, "") << created.message;
    object = created.outs.empty() ? "" : created.outs[0];
  }

  bool Answered(const Answer& a) { return Until(a.done); }
  Answer Call(const char* method, const std::vector<Value>& args = {}) {
    // Kept to the end: an answer that never came may still be delivered.
    Answer& a = answers.emplace_back();
    client->Call(object, method, args, a);
    EXPECT_TRUE(Answered(a)) << method << " got no answer";
    return a;
  }

  std::string object;
  std::deque<Answer> answers;
};

// Every kind of string a client gets, each with the device's bytes in it:
// how the device is made to say them, and the answer the client reads.
struct Kind {
  const char* what;
  // The device as the program finds it, and what happens after.
  std::function<void(devsim::Config& c, const std::string& bytes)> device;
  std::function<void(BusText& t, const std::string& bytes)> make;
  std::function<Answer(BusText& t)> ask;
  // The D-Bus error the call ends with ("" none), the answer's string that
  // carries the text, and what that holds around it.
  const char* error;
  std::function<std::string(const Answer&)> take;
  std::string before, after;
};

std::vector<Kind> Kinds() {
  auto out = [](std::size_t i) {
    return [i](const Answer& a) { return a.outs.size() > i ? a.outs[i] : "<none>"; };
  };
  return {
      {"the status of a refused device function", nullptr,
       [](BusText& t, const std::string& bytes) {
         t.device->Inject(devsim::Refusal{"VC", "77:" + bytes});
         const Answer erase = t.Call("device_erase");
         EXPECT_EQ(erase.error, "") << erase.message;
         EXPECT_EQ(erase.result, 0);
       },
       [](BusText& t) { return t.Call("status", {S("unchanged")}); }, "", out(0), "77:", ""},
      {"END_status of a started run the device refused", nullptr,
       [](BusText& t, const std::string& bytes) {
         t.device->Inject(devsim::Refusal{"VC", "77:" + bytes});
         const Answer start = t.Call("START_device_erase");
         EXPECT_EQ(start.error, "") << start.message;
         t.RunEnds();
       },
       [](BusText& t) { return t.Call("END_status", {S("left by the client")}); }, "", out(0),
       "77:", ""},
      {"the names of a device folder",
       [](devsim::Config& c, const std::string& bytes) {
         c.file_system = "Q\\G\\M\\F" + bytes + "\n";
       },
       [](BusText&, const std::string&) {},
       [](BusText& t) {
         return t.Call("folder_info", {S(":\\Q\\G\\M"), S("")});
       },
       "", out(0), "//F", ""},
      {"the error text of a call that failed", nullptr,
       [](BusText& t, const std::string& bytes) {
         t.methods->drives().CM_Format_Exec = [bytes](int&, int&) -> bool {
           throw std::runtime_error("77:" + bytes);
         };
       },
       [](BusText& t) { return t.Call("control_module_format"); }, automation::kErrorFailed,
       [](const Answer& a) { return a.message; },
       "998:Unexpected failure in control_module_format. (77:", ")"},
  };
}

TEST_F(BusText, EveryTextAClientGetsIsSentAndReadsAsTheDeviceMeantIt) {
  for (const Kind& kind : Kinds()) {
    for (const Said& said : Device_Texts()) {
      SCOPED_TRACE(std::string(kind.what) + ", " + said.what);
      Fresh([&](devsim::Config& c) {
        if (kind.device) kind.device(c, said.bytes);
      });
      kind.make(*this, said.bytes);
      const Answer a = kind.ask(*this);
      if (!a.done) continue;
      EXPECT_EQ(a.error, kind.error) << a.message;
      EXPECT_EQ(kind.take(a), kind.before + said.text + kind.after) << a.error << ": " << a.message;
    }
  }
}

}  // namespace bus_text
