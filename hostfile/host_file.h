// The host file transfer subsystem on top of the application: the dialog
// "File" with the procedures it runs, and the data-file check bridge. Made
// once after the application and kept for as long as the application lives.
#pragma once

#include <memory>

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
  // back to the dialog. The subsystem owns them from here on, so they never
  // outlive the dialog their endings call.
  void Use_Transfers(std::unique_ptr<devfunc::Transfers> transfers);
  devfunc::Transfers& transfers() { return *transfers_; }

 private:
  mainwin::Application& app_;
  params::PrmTransfer prm_;
  QuenbyS2 checker_;
  TransferEngines engines_;
  MovraFileServices movra_services_;
  // Last: destroyed first, while what its endings reach still stands.
  std::unique_ptr<devfunc::Transfers> transfers_;
};

}  // namespace hostfile
