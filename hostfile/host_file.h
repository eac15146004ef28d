// The host file transfer subsystem on top of the application: the dialog
// "File" with the parameter-file procedures it runs. Made once after the
// application and kept for as long as the application lives.
#pragma once

#include "hostfile/file.h"
#include "mainwin/application.h"
#include "params/prm_transfer.h"

namespace hostfile {

class HostFile {
 public:
  explicit HostFile(mainwin::Application& app);
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  params::PrmTransfer& prm() { return prm_; }
  // The dialog's single instance (made, not loaded, on first use).
  File& file();

 private:
  mainwin::Application& app_;
  params::PrmTransfer prm_;
};

}  // namespace hostfile
