#include "hostfile/host_file.h"

#include <memory>

namespace hostfile {

HostFile::HostFile(mainwin::Application& app)
    : app_(app),
      prm_(app.link(), app.opening(), app.remote(), app.remote(), app.receiver(), app.lists(),
           app.GrLst(), app.images(), app.boxes()) {
  app.forms().SetFactory<File>(
      [this] { return std::make_unique<File>(app_.forms(), app_.state(), prm_); });
  prm_.services().COMM_TEST_GO = [this] { return app_.remote().COMM_TEST_GO(); };
  prm_.services().Para_Send = [this] { return app_.upload().Para_Send(); };
  // Every command resets the bar; only a dialog on the screen shows it, so
  // a closed one is not loaded for it.
  app.link().services().ProgressBar1 = [this](int percent) {
    File* dlg = app_.forms().Find<File>();
    if (dlg && dlg->IsLoaded()) dlg->ProgressBar1.SetValue(percent);
  };
}

HostFile::~HostFile() {
  app_.link().services().ProgressBar1 = [](int) {};
}

File& HostFile::file() { return app_.forms().Get<File>(); }

}  // namespace hostfile
