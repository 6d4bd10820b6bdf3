#pragma once
// Interface descriptions ("nibs") by name. The code that carries an interface description
// registers a factory under its name; loading the nib runs the factory with the owner and gives
// its top-level objects, each of them (and every view below a view) told "awakeFromNib" by name
// once the factory has made them all. A name nobody registered loads nothing.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/NSBundle.h"
#include "platform/core/Values.h"

class UINib : public NSObject {
  VELNORIA_OBJECT(UINib, NSObject)
 public:
  using Factory = std::function<std::vector<Id>(const Id& owner)>;
  static void registerNibNamed(const std::string& name, Factory factory);
  // Null when the package has no interface description of that name.
  static std::shared_ptr<UINib> nibWithNameBundle(const std::string& name, const std::shared_ptr<NSBundle>& bundle);
  std::vector<Id> instantiateWithOwnerOptions(const Id& owner, const std::shared_ptr<NSDictionary>& options) const;

  UINib(std::string name, Factory factory) : name_(std::move(name)), factory_(std::move(factory)) {}

 private:
  std::string name_;
  Factory factory_;
};

// The bundle's nib loading (loadNibNamed:owner:options:): the top-level objects, empty when
// there is no such nib.
namespace NSBundleUINibLoading {
std::vector<Id> loadNibNamedOwnerOptions(const std::shared_ptr<NSBundle>& bundle, const std::string& name,
                                         const Id& owner, const std::shared_ptr<NSDictionary>& options);
}
