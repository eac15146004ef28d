// The host file transfer subsystem on top of the application: the dialog
// "File" with the procedures it runs, and the data-file check bridge. Made
// once after the application and kept for as long as the application lives.
#pragma once

#include "devfunc/transfers.h"
#include "hostfile/engines.h"
#include "hostfile/file.h"
#include "hostfile/movra_file.h"
#include "hostfile/quenby_s2.h"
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
  QuenbyS2& checker() { return checker_; }
  TransferEngines& engines() { return engines_; }
  // The dialog's single instance (made, not loaded, on first use).
  File& file();
  // The device-to-host dialog's single instance, and what it needs of the
  // folder tree.
  MovraFile& movra_file();
  MovraFileServices& movra_services() { return movra_services_; }

  // The download engines the dialog runs; their asynchronous endings come
  // back to the dialog. Kept until the end of the subsystem.
  void Use_Transfers(devfunc::Transfers& transfers);

 private:
  mainwin::Application& app_;
  params::PrmTransfer prm_;
  QuenbyS2 checker_;
  TransferEngines engines_;
  MovraFileServices movra_services_;
  devfunc::Transfers* transfers_ = nullptr;
};

}  // namespace hostfile
