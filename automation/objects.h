// The automation objects: a client creates an object of any class, which
// builds the chain of one object per version down to version 11; a call on
// an older version passes unchanged down the chain, and releasing an object
// releases its chain, whose version-11 object ends the program.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/methods.h"
#include "automation/table.h"

namespace automation {

class Objects;

// One object of one class. Versions 1 to 10 hold only the next version's
// object; version 11 holds nothing and runs the methods. Each knows the
// client whose chain it is, so a run's end and text stay with that client.
class RemoteObject {
 public:
  // owner: the client that created the chain's head.
  RemoteObject(Objects& objects, int version, std::string owner = {});
  ~RemoteObject();
  RemoteObject(const RemoteObject&) = delete;
  RemoteObject& operator=(const RemoteObject&) = delete;

  int version() const { return version_; }
  // Calls the method of this class: forwards, or runs it at version 11.
  bool Invoke(const MethodEntry& method, std::vector<Value>& args);
  // Class_Terminate: releases the chain below, and at version 11 ends the
  // program.
  void Terminate();

 private:
  Objects& objects_;
  int version_;
  std::string owner_;
  std::unique_ptr<RemoteObject> Next_Version;
};

class Objects {
 public:
  explicit Objects(Methods& methods);
  ~Objects();
  Objects(const Objects&) = delete;
  Objects& operator=(const Objects&) = delete;

  Methods& methods() { return methods_; }

  // Creates an object of the class for the owner; 0 for an unknown class.
  std::uint64_t Create(const std::string& class_name, const std::string& owner);
  // The object, or null when there is none (released or never made).
  RemoteObject* Find(std::uint64_t id) const;
  const std::string* Owner(std::uint64_t id) const;
  // Every object, oldest first.
  std::vector<std::uint64_t> Ids() const;
  // Every object the owner created, oldest first.
  std::vector<std::uint64_t> Owned_By(const std::string& owner) const;

  // Releases the object and its chain. The version-11 release ends the
  // program through on_terminate; the object is gone before that runs.
  void Release(std::uint64_t id);
  // Releases every object the owner created (a client that left), and
  // forgets what the methods kept for it.
  void Release_Owner(const std::string& owner);

  // Objects of every class alive now, chain members included.
  int Live() const { return live_; }

  // The version-11 object's release: No_Exit_Confirm and the Exit button.
  std::function<void()> on_terminate;

 private:
  friend class RemoteObject;
  Methods& methods_;
  struct Entry {
    std::string owner;
    std::unique_ptr<RemoteObject> head;
  };
  std::map<std::uint64_t, Entry> objects_;
  std::uint64_t next_id_ = 1;
  int live_ = 0;
};

}  // namespace automation
