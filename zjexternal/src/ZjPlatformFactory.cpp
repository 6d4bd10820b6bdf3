/*
 * Creates the platform services: each create function pairs one operation of the override factory
 * with the built-in maker used when there is no override or it returns null. The override is one
 * process-wide pointer, read anew at each creation, so changing it does not affect objects already
 * made.
 */
#include "zjexternal/src/ZjPlatformFactory.h"

#include <atomic>
#include <mutex>

#include "platform/home/SharedObject.h"
#include "zjexternal/src/CurlHttp.h"
#include "zjexternal/src/OpenSSLCrypto.h"
#include "zjexternal/src/PThreadImp.h"
#include "zjexternal/src/PthreadCondition.h"
#include "zjexternal/src/PthreadLock.h"
#include "zjexternal/src/ZjIosKvStorage.h"
#include "zjexternal/src/ZjIosOsProperty.h"
#include "zjexternal/src/ZjIosSqliteStorage.h"

namespace zjexternal {
namespace {
// Not owned: replacing or clearing it deletes nothing. The release store pairs with the acquire
// load, so a thread that sees the pointer also sees the factory fully built.
std::atomic<ZjPlatformFactory*> overrideFactory{nullptr};
}  // namespace

ZjPlatformFactory* getPlatformFactory() { return overrideFactory.load(std::memory_order_acquire); }

void setPlatformFactory(ZjPlatformFactory* factory) {
  // A test's factory never outlives the test environment that ends it.
  static std::once_flag hooked;
  // Registered once however often a factory is set, and before the pointer is stored.
  std::call_once(hooked, [] { platform::onTestReset([] { overrideFactory.store(nullptr, std::memory_order_release); }); });
  overrideFactory.store(factory, std::memory_order_release);
}

ZjHttp* createHttp() { return createWithOverride(&ZjPlatformFactory::createHttp, &newCurlHttp); }

ZjThread* createThread() { return createWithOverride(&ZjPlatformFactory::createThread, &newPThreadImp); }

ZjLock* createLock() { return createWithOverride(&ZjPlatformFactory::createLock, &newPthreadLock); }

ZjCondition* createCondition() {
  return createWithOverride(&ZjPlatformFactory::createCondition, &newPthreadCondition);
}

ZjCrypto* createCrypto() { return createWithOverride(&ZjPlatformFactory::createCrypto, &newOpenSSLCrypto); }

ZjKVStorage* createKVStorage() {
  return createWithOverride(&ZjPlatformFactory::createKVStorage, &newIosKvStorage);
}

ZjSqliteStorage* createSqliteStorage() {
  return createWithOverride(&ZjPlatformFactory::createSqliteStorage, &newIosSqliteStorage);
}

ZjOsProperty* createOsProperty() {
  return createWithOverride(&ZjPlatformFactory::createOsProperty, &newIosOsProperty);
}

}  // namespace zjexternal
