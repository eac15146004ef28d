// A whole application with the Folder / File List window wired in, started
// against the in-process simulated programmer on the virtual clock.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devfs/tree_service.h"
#include "mainwin/tests/app_bench.h"

namespace treetest {

class TreeBench : public appbench::AppBench {
 public:
  // As AppBench::Start, with the tree service made before the load;
  // before_load sees the application just made. The device is on TCP, or
  // with serial on RS-232C.
  mainwin::Application& StartWithTree(
      devsim::Config config = {},
      const std::function<void(mainwin::Application&)>& before_load = {}, bool serial = false) {
    Stop();
    if (serial)
      ServeSerial(std::move(config));
    else
      Serve(std::move(config));
    app = std::make_unique<mainwin::Application>(*loop, boxes, mainwin::AppPaths{program, user},
                                                 std::string(), "127.0.0.1");
    service = std::make_unique<devfs::TreeService>(*app);
    app->settings().SaveSetting("WINSOCK2", "No", std::to_string(listen_port));
    if (serial) app->settings().SaveSetting("Ports", "1", serial_path);
    app->state().Auto_Start = false;
    app->state().Full_Refresh = true;
    if (before_load) before_load(*app);
    app->remote().Load();
    return *app;
  }
  void Stop() {
    service.reset();
    app.reset();
  }
  ~TreeBench() override { Stop(); }

  devfs::frmTreeView& window() { return service->window(); }
  mainwin::Remote& remote() { return app->remote(); }

  // "key text image parent-key" of every node, in collection order.
  std::vector<std::string> Nodes() {
    std::vector<std::string> out;
    for (const platform::TreeNode& n : window().TreeView1.AllNodes()) {
      const platform::TreeNode p = n.Parent();
      out.push_back(n.Key() + "|" + n.Text() + "|" + n.Image() + "|" + (p ? p.Key() : ""));
    }
    return out;
  }

  std::unique_ptr<devfs::TreeService> service;
};

}  // namespace treetest
