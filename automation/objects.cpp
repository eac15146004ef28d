/*
 * Keeps the automation objects that clients create, each the head of a chain of RemoteObjects
 * reaching to version kVersions. Objects hands out ids from a map. Invoke passes a call down the
 * chain to the layer that runs it through the shared Methods, and live_ counts every layer as it
 * is built and destroyed. Release removes the map entry first and then terminates the chain, whose
 * last layer calls on_terminate.
 */
#include "automation/objects.h"

#include <utility>

namespace automation {

// Each layer builds the next in its constructor, so a head made at version kVersions - 2 creates
// three objects and raises live_ by three. Every layer copies the owner.
RemoteObject::RemoteObject(Objects& objects, int version, std::string owner)
    : objects_(objects), version_(version), owner_(std::move(owner)) {
  ++objects_.live_;
  if (version_ < kVersions)
    Next_Version = std::make_unique<RemoteObject>(objects_, version_ + 1, owner_);
}

RemoteObject::~RemoteObject() { --objects_.live_; }

bool RemoteObject::Invoke(const MethodEntry& method, std::vector<Value>& args) {
  if (version_ == kVersions) return objects_.methods_.Run(method, args, owner_);
  // The one method the version-8 class answers itself.
  if (version_ == 8 && method.run == &Methods::univ_cmd2_v8)
    return objects_.methods_.Run(method, args, owner_);
  // By-reference values are the caller's own: the same vector all the way.
  return Next_Version->Invoke(method, args);
}

void RemoteObject::Terminate() {
  if (Next_Version) {
    // Moved into a local so that the layer below is destroyed, and live_ lowered, as soon as its
    // own Terminate has returned. Only the layer with nothing below calls on_terminate.
    std::unique_ptr<RemoteObject> next = std::move(Next_Version);
    next->Terminate();
    return;
  }
  if (objects_.on_terminate) objects_.on_terminate();
}

Objects::Objects(Methods& methods) : methods_(methods) {}

Objects::~Objects() = default;

std::uint64_t Objects::Create(const std::string& class_name, const std::string& owner) {
  const int version = Version_Of_Class(class_name);
  if (version == 0) return 0;
  // Ids start at 1 and only grow, so 0 never names an object and the map's order is creation
  // order.
  const std::uint64_t id = next_id_++;
  objects_[id] = Entry{owner, std::make_unique<RemoteObject>(*this, version, owner)};
  return id;
}

RemoteObject* Objects::Find(std::uint64_t id) const {
  const auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second.head.get();
}

const std::string* Objects::Owner(std::uint64_t id) const {
  const auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : &it->second.owner;
}

std::vector<std::uint64_t> Objects::Ids() const {
  std::vector<std::uint64_t> ids;
  for (const auto& [id, e] : objects_) ids.push_back(id);
  return ids;
}

std::vector<std::uint64_t> Objects::Owned_By(const std::string& owner) const {
  std::vector<std::uint64_t> ids;
  for (const auto& [id, e] : objects_)
    if (e.owner == owner) ids.push_back(id);
  return ids;
}

void Objects::Release(std::uint64_t id) {
  const auto it = objects_.find(id);
  if (it == objects_.end()) return;
  std::unique_ptr<RemoteObject> head = std::move(it->second.head);
  // Erased before Terminate so that Find, Owner and Ids no longer see the object while
  // on_terminate runs.
  objects_.erase(it);
  // Each layer lets go of the next; the last one ends the program.
  head->Terminate();
}

void Objects::Release_Owner(const std::string& owner) {
  // Owned_By returns a copy of the ids, so Release erasing entries does not disturb this loop.
  for (const std::uint64_t id : Owned_By(owner)) Release(id);
  methods_.Forget_Client(owner);
}

}  // namespace automation
