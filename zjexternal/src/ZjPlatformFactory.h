#pragma once

namespace zjexternal {

class ZjHttp;
class ZjThread;
class ZjLock;
class ZjCondition;
class ZjCrypto;
class ZjKVStorage;
class ZjSqliteStorage;
class ZjOsProperty;

// An optional process-wide override of the platform services. Each operation returns a new
// object owned by the caller, or null to leave that service to the platform implementation
// (so a test can replace one service and keep the others).
class ZjPlatformFactory {
 public:
  virtual ~ZjPlatformFactory() = default;
  virtual ZjHttp* createHttp() { return nullptr; }
  virtual ZjThread* createThread() { return nullptr; }
  virtual ZjLock* createLock() { return nullptr; }
  virtual ZjCondition* createCondition() { return nullptr; }
  virtual ZjCrypto* createCrypto() { return nullptr; }
  virtual ZjKVStorage* createKVStorage() { return nullptr; }
  virtual ZjSqliteStorage* createSqliteStorage() { return nullptr; }
  virtual ZjOsProperty* createOsProperty() { return nullptr; }
};

// The override in force (null at start: the platform implementations are used). Installing
// one is for tests; the factory must outlive its installation.
ZjPlatformFactory* getPlatformFactory();
void setPlatformFactory(ZjPlatformFactory* factory);

// What every create function does: the override's object when it gives one, else the
// platform implementation, e.g.
//   ZjLock* createLock() { return createWithOverride(&ZjPlatformFactory::createLock, &newPthreadLock); }
template <class T>
T* createWithOverride(T* (ZjPlatformFactory::*overrideOperation)(), T* (*platformImplementation)()) {
  if (ZjPlatformFactory* factory = getPlatformFactory()) {
    if (T* object = (factory->*overrideOperation)()) return object;
  }
  return platformImplementation();
}

}  // namespace zjexternal
