// The device status header: the short read of the device's state that the
// connection check uses instead of the whole parameter table.
#pragma once

#include <functional>
#include <string>

#include "params/records.h"

namespace devlink {
class Link;
}

namespace params {

// The main-window texts the header sets. Stand-ins show nothing.
struct HeaderView {
  std::function<void(const std::string&)> F_F5_F = [](const std::string&) {};
  std::function<void(const std::string&)> F_F5_L = [](const std::string&) {};
  std::function<void(const std::string&)> BA_F5_F = [](const std::string&) {};
  std::function<void(const std::string&)> BA_F5_L = [](const std::string&) {};
  std::function<void(const std::string&)> C_module = [](const std::string&) {};
};

// Asks for the status header (Ctrl-Z) and stores its fields into the
// images and the view; closes with the attention handshake unless SI_Flag
// says otherwise. False on a time-out, a header that does not hold all its
// fields, or a failed handshake; Conn_Start is 0 afterwards either way.
bool Para_Get(devlink::Link& link, ParamImages& images, const HeaderView& view = {});

}  // namespace params
