/*
 * Serves the automation objects on the session D-Bus through sd-bus. Start opens the bus, adds a
 * filter ahead of all handlers, a fallback handler for the factory path and every path below it,
 * and a NameOwnerChanged match, then claims the name and ties the bus's fd and timeout to the
 * event loop. Message answers introspection, Create and bad calls at once, but only takes a
 * reference to real method calls and Release, records them in pending_ and posts them. Serve_Call
 * and Serve_Release then reply later unless Leave has answered them already. alive_ lets posted
 * tasks notice that the server is gone, and destruction runs Leave before Close.
 */
#include "automation/bus.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/text_encoding.h"

namespace automation {

namespace {

// Standard D-Bus interface and error names used in the replies below.
constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";
constexpr const char* kErrUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* kErrUnknownObject = "org.freedesktop.DBus.Error.UnknownObject";
constexpr const char* kErrInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* kErrAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";
// As a released object: the program's end releases every object.
constexpr const char* kProgramEnding = "The program is ending";

// Escapes the four characters that would break a double-quoted XML attribute. For example, a<b&"c"
// becomes a&lt;b&amp;&quot;c&quot;.
std::string Xml_Escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Always eight upper-case digits after the 0x: 255 gives "0x000000FF", which fits the 16-char
// buffer with its terminator.
std::string Hex_Id(std::uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", id);
  return text;
}

// Class name C with id 7 gives the factory path followed by "/C_7"; Message rebuilds this path to
// check incoming calls.
std::string Object_Path(const std::string& class_name, std::uint64_t id) {
  return std::string(kFactoryPath) + "/" + class_name + "_" + std::to_string(id);
}

// The object id of a path below the factory, 0 when it names none.
std::uint64_t Object_Id(std::string_view path) {
  const std::string_view prefix = std::string_view(kFactoryPath);
  // The path needs the factory prefix, then '/', then at least one more char.
  if (!path.starts_with(prefix) || path.size() <= prefix.size() + 1 || path[prefix.size()] != '/')
    return 0;
  const std::string_view leaf = path.substr(prefix.size() + 1);
  // Takes the last underscore, so a class name that itself has underscores still parses: a leaf of
  // "A_b_12" gives 12. An empty or non-digit suffix gives 0, which Find treats as no object.
  const std::size_t us = leaf.rfind('_');
  if (us == std::string_view::npos || us + 1 >= leaf.size()) return 0;
  std::uint64_t id = 0;
  for (const char c : leaf.substr(us + 1)) {
    if (c < '0' || c > '9') return 0;
    id = id * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return id;
}

// Each parameter's type value is its D-Bus type char, so a (string, int) method has the signature
// "si".
std::string Signature_In(const MethodEntry& method) {
  std::string sig;
  for (const Param& p : method.params) sig += static_cast<char>(p.type);
  return sig;
}

// sd_bus_get_timeout gives an absolute CLOCK_MONOTONIC time in microseconds, so Refresh compares
// it with this.
std::uint64_t Monotonic_Usec() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

const char* kDoctype =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n";

const char* kStandard =
    " <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
    "  <method name=\"Introspect\"><arg name=\"xml_data\" type=\"s\" direction=\"out\"/></method>\n"
    " </interface>\n"
    " <interface name=\"org.freedesktop.DBus.Peer\">\n"
    "  <method name=\"Ping\"/>\n"
    "  <method name=\"GetMachineId\"><arg name=\"machine_uuid\" type=\"s\" "
    "direction=\"out\"/></method>\n"
    " </interface>\n";

}  // namespace

std::string Interface_Name(int version) { return "org.vantor." + Version_Info(version).class_name; }

// Version 0 describes the factory node: Create plus one child node per live object. Any other
// version describes an object: its methods, a Release method and annotations from Version_Info.
std::string Introspection(int version, const std::vector<std::string>& children) {
  std::string x = kDoctype;
  x += "<node>\n";
  x += kStandard;
  if (version == 0) {
    x += std::string(" <interface name=\"") + kFactoryInterface + "\">\n";
    x += "  <method name=\"Create\">\n";
    x += "   <arg name=\"class_name\" type=\"s\" direction=\"in\"/>\n";
    x += "   <arg name=\"object\" type=\"o\" direction=\"out\"/>\n";
    x += "  </method>\n";
    x += " </interface>\n";
    for (const std::string& c : children) x += " <node name=\"" + Xml_Escape(c) + "\"/>\n";
    x += "</node>\n";
    return x;
  }
  const VersionInfo info = Version_Info(version);
  x += " <interface name=\"" + Interface_Name(version) + "\">\n";
  x += "  <annotation name=\"org.vantor.Remote.TypeLibrary\" value=\"Vantor 1.21\"/>\n";
  x += "  <annotation name=\"org.vantor.Remote.Interface\" value=\"" + info.interface_name +
       "\"/>\n";
  x += "  <annotation name=\"org.vantor.Remote.Revision\" value=\"" + info.revision + "\"/>\n";
  std::string older;
  // Older identities are joined with ", ", and the annotation is left out when there are none.
  for (const std::string& o : info.older) older += (older.empty() ? "" : ", ") + o;
  if (!older.empty())
    x += "  <annotation name=\"org.vantor.Remote.OlderIdentities\" value=\"" + older + "\"/>\n";
  for (const Member& m : Interface(version)) {
    x += "  <method name=\"" + std::string(m.method->name) + "\">\n";
    for (const Param& p : m.method->params)
      x += "   <arg name=\"" + std::string(p.name) + "\" type=\"" +
           std::string(1, static_cast<char>(p.type)) + "\" direction=\"in\"/>\n";
    // The out args are the boolean result followed by every by-reference parameter in parameter
    // order, the same order in which Serve_Call builds its reply.
    x += "   <arg name=\"result\" type=\"b\" direction=\"out\"/>\n";
    for (const Param& p : m.method->params)
      if (p.by_ref)
        x += "   <arg name=\"" + std::string(p.name) + "\" type=\"" +
             std::string(1, static_cast<char>(p.type)) + "\" direction=\"out\"/>\n";
    x += "   <annotation name=\"org.vantor.Remote.DispatchId\" value=\"" + Hex_Id(m.dispid) +
         "\"/>\n";
    x += "  </method>\n";
  }
  x += " </interface>\n";
  x += std::string(" <interface name=\"") + kObjectInterface + "\">\n";
  x += "  <method name=\"Release\"/>\n";
  x += " </interface>\n";
  x += "</node>\n";
  return x;
}

BusServer::BusServer(platform::EventLoop& loop, Objects& objects)
    : loop_(loop), objects_(objects) {}

// Leave first, so the calls still pending are answered while the connection is still open; then
// Close frees the slots and the bus.
BusServer::~BusServer() {
  Leave();
  Close();
}

bool BusServer::Start(std::string& error) {
  // A program the bus started itself answers on the bus that started it,
  // which must be a session bus.
  const char* starter = std::getenv("DBUS_STARTER_BUS_TYPE");
  int r = 0;
  // A starter of any other bus type is refused outright rather than falling back to the user bus.
  if (starter && std::strcmp(starter, "session") != 0) {
    error = "started by a bus that is not a session bus";
    return false;
  }
  // sd_bus_open follows the starter's environment; without a starter, the user's session bus is
  // opened.
  r = starter ? sd_bus_open(&bus_) : sd_bus_open_user(&bus_);
  if (r < 0) {
    error = std::string("no session bus: ") + std::strerror(-r);
    return false;
  }
  // The setup steps are chained so that the first failure stops the rest, and a single message
  // reports it with the errno text.
  r = sd_bus_add_filter(bus_, &filter_slot_, &BusServer::On_Any_Message, this);
  if (r >= 0)
    r = sd_bus_add_fallback(bus_, &object_slot_, kFactoryPath, &BusServer::On_Message, this);
  if (r >= 0)
    r = sd_bus_match_signal(bus_, &match_slot_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "NameOwnerChanged",
                            &BusServer::On_Name_Owner_Changed, this);
  if (r >= 0) r = sd_bus_request_name(bus_, kBusName, 0);
  if (r < 0) {
    error = std::string("cannot own ") + kBusName + ": " + std::strerror(-r);
    return false;
  }
  const int fd = sd_bus_get_fd(bus_);
  // The fd is watched for reading only at first; Refresh adds write interest when sd-bus has
  // output queued.
  watch_ = std::make_unique<platform::FdWatch>(loop_, fd, true, false);
  watch_->OnReady = [this](short) { Process(); };
  timer_ = std::make_unique<platform::Timer>(loop_);
  // The timer fires once: it turns itself off, and Process then re-arms it through Refresh if
  // sd-bus still has a timeout.
  timer_->OnTick = [this] {
    timer_->SetEnabled(false);
    Process();
  };
  // Handles whatever is already queued and arms the watch and timer for the first time.
  Process();
  return true;
}

void BusServer::Process() {
  if (!bus_) return;
  for (;;) {
    // sd_bus_process returns more than zero while it did work, zero when idle and below zero when
    // the connection failed.
    const int r = sd_bus_process(bus_, nullptr);
    if (r < 0) {
      Lost();
      return;
    }
    if (r == 0) break;
  }
  Refresh();
}

void BusServer::Refresh() {
  if (!bus_ || !watch_) return;
  const int events = sd_bus_get_events(bus_);
  if (events < 0) {
    Lost();
    return;
  }
  watch_->SetInterest(true, (events & POLLOUT) != 0);
  std::uint64_t until = 0;
  // A failing timeout query, or UINT64_MAX, means sd-bus has nothing due, so the timer stays off.
  if (sd_bus_get_timeout(bus_, &until) < 0 || until == UINT64_MAX) {
    timer_->SetEnabled(false);
    return;
  }
  const std::uint64_t now = Monotonic_Usec();
  // Rounds up to whole milliseconds so the timer never fires early: 1500 µs left gives
  // (1500+999)/1000 = 2 ms, and a time already past gives 1 ms.
  const platform::Millis ms =
      until <= now ? 1 : static_cast<platform::Millis>((until - now + 999) / 1000);
  timer_->SetInterval(ms < 1 ? 1 : ms);
  timer_->SetEnabled(true);
}

void BusServer::Leave() {
  // leaving_ makes Leave run once, whether the program's end or the destructor calls it first.
  if (!bus_ || leaving_) return;
  leaving_ = true;
  // The bus routes nothing more here by the name once it has said the name
  // is free; what it routed before waits in the queue and is answered
  // below. A call after that hears from the bus at once that nobody serves.
  sd_bus_set_method_call_timeout(bus_, 2'000'000);
  sd_bus_release_name(bus_, kBusName);
  // The loop turns no more: what the bus delivered is taken here, and
  // answered as the calls still pending are.
  while (sd_bus_process(bus_, nullptr) > 0) {
  }
  // These messages were posted but not yet served. The error answers them here, and the reference
  // taken in Message is dropped by the posted task, not here.
  for (sd_bus_message* m : pending_)
    sd_bus_reply_method_errorf(m, kErrUnknownObject, kProgramEnding);
  pending_.clear();
  // The connection closes with the process (or this server); the name is
  // given up already.
  sd_bus_flush(bus_);
}

void BusServer::Close() {
  // The watch and timer go first, so the loop never calls Process on a bus that is closing.
  watch_.reset();
  timer_.reset();
  // Each slot is unreferenced before the bus, and its pointer is reset to the null that
  // sd_bus_slot_unref returns.
  if (filter_slot_) filter_slot_ = sd_bus_slot_unref(filter_slot_);
  if (match_slot_) match_slot_ = sd_bus_slot_unref(match_slot_);
  if (object_slot_) object_slot_ = sd_bus_slot_unref(object_slot_);
  // A call still on its way here then gets the bus's answer at once.
  if (bus_) bus_ = sd_bus_flush_close_unref(bus_);
}

void BusServer::Lost() {
  // Dropping the watch stops a broken fd from firing again. on_bus_lost is posted rather than
  // called, so it runs outside sd-bus's dispatch.
  watch_.reset();
  if (timer_) timer_->SetEnabled(false);
  if (on_bus_lost) loop_.Post(on_bus_lost);
}

int BusServer::On_Message(sd_bus_message* m, void* userdata, sd_bus_error*) {
  // Static trampoline: userdata is the BusServer that registered the fallback handler.
  return static_cast<BusServer*>(userdata)->Message(m);
}

// Ahead of every other handler, those of the bus library included: from
// the program's first step out, no call is served, whatever it asks.
int BusServer::On_Any_Message(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* self = static_cast<BusServer*>(userdata);
  // Signals and replies pass through. Returning 1 after the error reply stops any later handler
  // from seeing the call.
  if (!sd_bus_message_is_method_call(m, nullptr, nullptr) || !self->Ending()) return 0;
  sd_bus_reply_method_errorf(m, kErrUnknownObject, kProgramEnding);
  return 1;
}

int BusServer::Message(sd_bus_message* m) {
  // Only method calls are handled here; returning 0 leaves anything else to sd-bus.
  if (!sd_bus_message_is_method_call(m, nullptr, nullptr)) return 0;
  const char* path = sd_bus_message_get_path(m);
  const char* iface_c = sd_bus_message_get_interface(m);
  const char* member_c = sd_bus_message_get_member(m);
  const std::string iface = iface_c ? iface_c : "";
  const std::string member = member_c ? member_c : "";
  // The sender is the caller's unique name, which is compared with the owner recorded when Create
  // made the object.
  const std::string sender = sd_bus_message_get_sender(m) ? sd_bus_message_get_sender(m) : "";

  if (std::string_view(path) == kFactoryPath) {
    // Children are listed as class name, underscore and id, the leaf form that Object_Path builds.
    if (sd_bus_message_is_method_call(m, kIntrospectable, "Introspect")) {
      std::vector<std::string> children;
      for (const std::uint64_t id : objects_.Ids())
        children.push_back(Version_Info(objects_.Find(id)->version()).class_name + "_" +
                           std::to_string(id));
      const std::string xml = Introspection(0, children);
      return sd_bus_reply_method_return(m, "s", xml.c_str());
    }
    // A call without an interface is accepted, since D-Bus lets a caller leave it out.
    if (member == "Create" && (iface.empty() || iface == kFactoryInterface)) {
      if (!sd_bus_message_has_signature(m, "s"))
        return sd_bus_reply_method_errorf(m, kErrInvalidArgs, "Create takes the class name (s)");
      const char* cls = nullptr;
      if (sd_bus_message_read(m, "s", &cls) < 0)
        return sd_bus_reply_method_errorf(m, kErrInvalidArgs, "Create takes the class name (s)");
      const std::uint64_t id = objects_.Create(cls, sender);
      // Create returns id 0 for a class name it does not know.
      if (id == 0) return sd_bus_reply_method_errorf(m, kErrorUnknownClass, "No class %s", cls);
      const std::string p = Object_Path(cls, id);
      return sd_bus_reply_method_return(m, "o", p.c_str());
    }
    return sd_bus_reply_method_errorf(m, kErrUnknownMethod, "No method %s.%s", iface.c_str(),
                                      member.c_str());
  }

  const std::uint64_t id = Object_Id(path);
  RemoteObject* object = objects_.Find(id);
  // The path must equal the rebuilt one, so the right id under the wrong class name is refused.
  // For example, object 4 of class A cannot be reached as B_4.
  if (!object || Object_Path(Version_Info(object->version()).class_name, id) != path)
    return sd_bus_reply_method_errorf(m, kErrUnknownObject, "No object %s", path);
  const int version = object->version();
  // Introspection of an object is answered for any sender, before the owner check.
  if (sd_bus_message_is_method_call(m, kIntrospectable, "Introspect")) {
    const std::string xml = Introspection(version);
    return sd_bus_reply_method_return(m, "s", xml.c_str());
  }
  if (*objects_.Owner(id) != sender)
    return sd_bus_reply_method_errorf(m, kErrAccessDenied,
                                      "The object %s belongs to another client", path);
  if (member == "Release" && (iface.empty() || iface == kObjectInterface)) {
    if (!sd_bus_message_has_signature(m, ""))
      return sd_bus_reply_method_errorf(m, kErrInvalidArgs, "Release takes no argument");
    // The reference keeps the message alive past this handler. pending_ lets Leave answer it, and
    // an expired alive_ means the server is gone, so the task only drops the reference.
    sd_bus_message_ref(m);
    pending_.insert(m);
    std::weak_ptr<char> alive = alive_;
    loop_.Post([this, alive, m, id] {
      if (alive.expired()) {
        sd_bus_message_unref(m);
        return;
      }
      Serve_Release(m, id);
    });
    // Returning 1 tells sd-bus that the call is handled, so it sends no reply of its own; the
    // posted task replies.
    return 1;
  }
  const MethodEntry* method = nullptr;
  if (iface.empty() || iface == Interface_Name(version))
    for (const Member& mem : Interface(version))
      if (member == mem.method->name) method = mem.method;
  if (!method)
    return sd_bus_reply_method_errorf(m, kErrUnknownMethod, "No method %s.%s on %s", iface.c_str(),
                                      member.c_str(), path);
  // A wrong signature is answered at once, so only calls whose arguments can be read get posted.
  if (!sd_bus_message_has_signature(m, Signature_In(*method).c_str()))
    return sd_bus_reply_method_errorf(m, kErrInvalidArgs, "%s takes (%s)", method->name,
                                      Signature_In(*method).c_str());
  sd_bus_message_ref(m);
  pending_.insert(m);
  std::weak_ptr<char> alive = alive_;
  loop_.Post([this, alive, m, id, method] {
    if (alive.expired()) {
      sd_bus_message_unref(m);
      return;
    }
    Serve_Call(m, id, method);
  });
  return 1;
}

void BusServer::Serve_Call(sd_bus_message* m, std::uint64_t id, const MethodEntry* method) {
  // Looked up again, because the object may have been released between the post and this run.
  RemoteObject* object = objects_.Find(id);
  std::vector<Value> args;
  int r = 0;
  for (const Param& p : method->params) {
    Value v;
    v.type = p.type;
    if (p.type == ArgType::kString) {
      const char* s = nullptr;
      r = sd_bus_message_read_basic(m, 's', &s);
      if (r >= 0 && s) v.s = s;
    } else {
      r = sd_bus_message_read_basic(m, 'i', &v.i);
    }
    // A failed read stops reading, and r stays negative so that the call is answered with
    // InvalidArgs.
    if (r < 0) break;
    args.push_back(std::move(v));
  }
  const char* error = nullptr;
  std::string error_text;
  bool result = false;
  // The checks come in this order: a released object, the program ending, bad arguments, and only
  // then Invoke.
  if (!object) {
    error = kErrUnknownObject;
    error_text = "The object was released";
  } else if (objects_.methods().Ending()) {
    error = kErrUnknownObject;
    error_text = kProgramEnding;
  } else if (r < 0) {
    error = kErrInvalidArgs;
    error_text = std::string("Bad arguments for ") + method->name;
  } else {
    const std::string client = *objects_.Owner(id);
    // Any exception becomes a Failed error carrying the client's status text, and for
    // std::exception also its what() text.
    try {
      result = object->Invoke(*method, args);
    } catch (const std::exception& e) {
      // Each part made UTF-8 on its own: a host path in the one stays as it
      // is whatever device bytes the other holds.
      error = kErrorFailed;
      error_text = platform::DisplayText(objects_.methods().Status_Text(client)) + " (" +
                   platform::DisplayText(e.what()) + ")";
    } catch (...) {
      error = kErrorFailed;
      error_text = objects_.methods().Status_Text(client);
    }
  }
  if (!Answer_Due(m)) {
    // The program's leaving answered it while the operation ran.
  } else if (error) {
    // A D-Bus string is UTF-8 or the answer is never sent.
    sd_bus_reply_method_errorf(m, error, "%s", platform::DisplayText(error_text).c_str());
  } else {
    sd_bus_message* reply = nullptr;
    // The reply holds the boolean result, then each by-reference argument in parameter order, with
    // strings converted to UTF-8.
    r = sd_bus_message_new_method_return(m, &reply);
    const int b = result ? 1 : 0;
    if (r >= 0) r = sd_bus_message_append_basic(reply, 'b', &b);
    for (std::size_t i = 0; r >= 0 && i < method->params.size(); ++i) {
      if (!method->params[i].by_ref) continue;
      if (args[i].type == ArgType::kString)
        r = sd_bus_message_append_basic(reply, 's', platform::DisplayText(args[i].s).c_str());
      else
        r = sd_bus_message_append_basic(reply, 'i', &args[i].i);
    }
    // If building the reply failed, the caller gets a Failed error instead of no answer.
    if (r >= 0)
      sd_bus_send(bus_, reply, nullptr);
    else
      sd_bus_reply_method_errorf(m, kErrorFailed, "The answer of %s cannot be sent", method->name);
    sd_bus_message_unref(reply);
  }
  sd_bus_message_unref(m);
  // This runs outside Process, so Refresh is needed to add write interest for the reply just
  // queued.
  Refresh();
}

void BusServer::Serve_Release(sd_bus_message* m, std::uint64_t id) {
  // Once the program is on its way out, a release ends nothing more.
  bool release = false;
  if (!Answer_Due(m)) {
    // The program's leaving answered it.
  } else if (Ending()) {
    sd_bus_reply_method_errorf(m, kErrUnknownObject, kProgramEnding);
  } else if (objects_.Find(id)) {
    // The reply is sent and flushed before objects_.Release runs, after the reference is dropped
    // and the bus refreshed.
    sd_bus_reply_method_return(m, "");
    sd_bus_flush(bus_);
    release = true;
  } else {
    sd_bus_reply_method_errorf(m, kErrUnknownObject, "The object was released");
  }
  sd_bus_message_unref(m);
  Refresh();
  if (release) objects_.Release(id);
}

int BusServer::On_Name_Owner_Changed(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* self = static_cast<BusServer*>(userdata);
  // Returning 0 leaves the signal to any other handler.
  if (self->Ending()) return 0;
  const char* name = nullptr;
  const char* old_owner = nullptr;
  const char* new_owner = nullptr;
  if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) < 0) return 0;
  // Only a unique name (leading ':') whose new owner is empty, meaning a client that left the bus,
  // is acted on.
  if (!name || name[0] != ':' || !new_owner || new_owner[0] != '\0') return 0;
  const std::string client = name;
  if (self->objects_.Owned_By(client).empty()) return 0;
  std::weak_ptr<char> alive = self->alive_;
  // The release is posted; at run time it is skipped if the server is gone or the program has
  // started ending.
  self->loop_.Post([self, alive, client] {
    if (!alive.expired() && !self->Ending()) self->objects_.Release_Owner(client);
  });
  return 0;
}

}  // namespace automation
