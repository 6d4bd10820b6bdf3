#pragma once
// The registration SDK's native core: binding checks, picture and SMS codes, registration by
// mobile number, e-mail, user name or device order, password strength and changes, over the
// registration gateway (ZjRegisteProtocol.h). Every request becomes one task on the core's own
// executor; the task hands its outcome to one of the notify operations below on the worker
// thread, which writes the request-statistics record and tells the listeners there.
//
//   zjmember::ZjMemberRegistor core;
//   core.addListener(&listener);
//   core.setBundleId("com.dorvik.velnoria");
//   core.init(75, "velnoria_ios", "3.2.0.1", "Velnoria", vendorId);
//   core.checkBind("13800000000");   // the task id; the answer comes to onCheckBindResult
//   ...
//   core.removeListener(&listener);
//   core.uninit();                   // returns once no task of the core runs
//
// Threads: the requests check that they come on one sequence (the application's main thread;
// `detachRequests` lets a core be handed to another); tasks, notify
// operations and listener calls run on the worker. The configuration, the picture code's key and
// type, the pending picture request and the SMS timing are kept under a lock of their own that
// guards nothing else and is never held while another lock is taken or a listener is called.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "member/core/ZjMemberRegisteListener.h"
#include "member/core/ZjRegisteProtocol.h"
#include "platform/core/ThreadChecks.h"
#include "zjexternal/src/ZjClock.h"
#include "zjtasks/ZjCoreExecutor.h"
#include "zjtasks/ZjListenerSet.h"
#include "zjtasks/ZjExecutorObserver.h"
#include "zjtasks/ZjStatRepInfo.h"
#include "zjtasks/ZjTask.h"

namespace zjmember {

// Command ids of the registration's request-statistics records.
enum ZjRegisteStatCmdId : int32_t {
  ZjStatCmdPhoneRegiste = 200000,
  ZjStatCmdEmailRegiste = 200001,
  ZjStatCmdUserNameRegiste = 200002,
  ZjStatCmdRegisteVerifyCode = 200003,
  ZjStatCmdSmsType2 = 200005,
  ZjStatCmdSmsType1 = 200006,
  ZjStatCmdSmsToRegiste = 200010,  // the time from a type-1 SMS answer to the phone registration
  ZjStatCmdDeviceIdRegiste = 200020,
};

class ZjMemberRegistor : public zjtasks::ZjExecutorObserver {
 public:
  // Not started; no executor.
  ZjMemberRegistor();
  // Runs uninit.
  ~ZjMemberRegistor() override;
  ZjMemberRegistor(const ZjMemberRegistor&) = delete;
  ZjMemberRegistor& operator=(const ZjMemberRegistor&) = delete;

  // Called by the executor after each task; nothing to do.
  void onTaskFinished(zjtasks::ZjTask* task) override;

  // ---- set-up
  // The listener set is ordered by address and holds each listener once; listeners are not owned.
  void addListener(ZjMemberRegisteListener* listener);
  void removeListener(ZjMemberRegisteListener* listener);
  // The application's bundle identifier ("appName" and the device sign); set before init.
  void setBundleId(const std::string& bundleId);
  // Keeps the values and creates the executor; does nothing when already started.
  void init(int32_t businessType, const std::string& from, const std::string& clientVersion,
            const std::string& appName, const std::string& deviceIdentifier);
  // Cancels every task, waits until none runs any more (unless called from a task's own
  // thread) and hands the executor to the registry. After it returns no task of this core runs
  // and no listener hears from it. Does nothing unless started.
  void uninit();
  bool isStarted() const;

  // The request operations bind to the sequence of the next one called (for a core handed over
  // to another thread).
  void detachRequests() { requests_.detach(); }

  // ---- requests: the posted task's id; -1 when the core is not started (nothing is posted)
  int64_t checkBind(const std::string& account);
  int64_t checkIsNeedVerifyCode();
  int64_t checkPassWordStrength(const std::string& password);
  // -1 while a picture request is pending. Without a size, the kept picture type is sent.
  int64_t getVerifyCode(const std::string& size);
  int64_t getVerifyCode();
  // Without a picture code (an empty code too) no picture parameters go; with one, an empty key
  // or type of code is replaced by the kept picture key or type.
  int64_t sendSms(const std::string& mobile, int32_t type);
  int64_t sendSms(const std::string& mobile, int32_t type, const std::string& verifyCode,
                  const std::string& verifyKey, const std::string& verifyType);
  // Both write the SMS timing record first, when a type-1 SMS answer came since the last one.
  int64_t registeWithPhone(const std::string& mobile, const std::string& smsCode);
  int64_t registeWithPhone(const std::string& mobile, const std::string& password, const std::string& smsCode);
  int64_t registWithUsername(const std::string& userName, const std::string& password, const std::string& verifyCode,
                             const std::string& verifyKey, const std::string& verifyType);
  int64_t registeWithEmail(const std::string& email, const std::string& password, const std::string& verifyCode,
                           const std::string& verifyKey, const std::string& verifyType);
  int64_t registeByDeviceIdPkgOrderId(const std::string& packageOrderId);
  int64_t changePassword(const std::string& newPassword, const std::string& userId, const std::string& sessionId);
  // Cancels every task of the core's executor.
  void cancel();

  // ---- services for the tasks (any thread)
  // The device sign, computed afresh.
  std::string getDeviceSign() const;
  // The number after the last "." of a version text; 1 when it has none.
  static int32_t getSdkVersionNumber(const std::string& version);
  std::string getFrom() const;
  int32_t getBusinessType() const;
  std::string getBundleId() const;
  std::string getClientVersion() const;
  std::string getDeviceIdentifier() const;
  // The common parameters of a request made now.
  ZjRegisteCommon commonParams() const;
  // The picture code's key and type kept from the last picture (the type also from an SMS
  // answer's "verifyType").
  std::string getPictureKey() const;
  std::string getPictureType() const;
  void setPictureKeyAndType(const std::string& key, const std::string& type);
  // Ends the pending picture request when it is the task's (a newer one stays pending).
  void clearPictureRequestPending(int64_t taskId);
  bool isPictureRequestPending() const;
  // Milliseconds on the core's clock (the native clock in force when the core was made).
  int64_t nowMs() const;

  // ---- results, called by the tasks on the worker thread: the statistics record (where the
  // answer has one), then every listener of a copy of the set, in address order.
  void notifyCheckBindResult(int32_t result, int32_t bind, const std::string& message);
  void notifyCheckNeedVerifyCodeResult(int32_t result, int32_t need, const std::string& message);
  void notifyChangePasswordResult(int32_t result, const std::string& message);
  void notifyCheckPassWordStrengthResult(int32_t result, int32_t strength, const std::string& message);
  void notifyVerifyProtocolResult(const std::string& path, int64_t elapsedMs);
  // A non-empty verify type becomes the picture type; a type-1 SMS answer starts the SMS timing.
  void notifySendSmsResult(int32_t result, const std::string& message, const std::string& verifyType,
                           int32_t smsType, int64_t elapsedMs);
  void notifyRegisteResult(int32_t result, const ZjRegisteResultMap& userInfo, const std::string& message,
                           int64_t elapsedMs);
  void notifyPhoneRegisteResult(int32_t result, const ZjRegisteResultMap& userInfo, const std::string& message,
                                int64_t elapsedMs);
  void notifyEmailRegisteResult(int32_t result, const ZjRegisteResultMap& userInfo, const std::string& message,
                                int64_t elapsedMs);
  void notifyDeviceIdRegisteResult(int32_t result, const ZjRegisteResultMap& userInfo, const std::string& message,
                                   int64_t elapsedMs);

 private:
  // What init keeps; read-only until the next init.
  struct Config {
    bool started = false;
    int32_t businessType = 0;
    std::string from;
    std::string bundleId;
    std::string clientVersion;
    std::string appName;
    std::string deviceIdentifier;
  };

  // Posts a task, which the executor then owns; deletes it and gives -1 when not started.
  int64_t postTask(zjtasks::ZjTask* task);
  int64_t postPictureRequest(const std::string& size);
  // Sets a task's picture code with its key and type, the kept ones where the caller gave empty
  // ones (the user-name and e-mail registrations, an SMS with a code).
  template <class Task>
  void setPictureCode(Task& task, const std::string& verifyCode, const std::string& verifyKey,
                      const std::string& verifyType) const;
  // Writes the SMS timing record when a type-1 SMS answer is waiting for it, and forgets it.
  void recordSmsTiming();
  // A record with the fields every record of the core shares, and the request's own.
  ZjStatRepInfo newStatRecord(int32_t cmdId, int32_t errorCode, int64_t responseTime) const;
  void postStatRecord(const ZjStatRepInfo& record);
  // A registration's record: its "userid" is the map's `userIdKey` after 200 or 201.
  void recordRegistration(int32_t cmdId, int32_t result, const ZjRegisteResultMap& userInfo,
                          const std::string& userIdKey, int64_t elapsedMs);
  std::vector<ZjMemberRegisteListener*> copyListeners();

  const std::shared_ptr<zjexternal::ZjClock> clock_;

  // Guarded by state_.
  platform::SequenceChecker requests_;  // the requests' sequence
  mutable std::mutex state_;
  Config config_;
  std::string pictureKey_;
  std::string pictureType_;
  int64_t pendingPictureTask_ = 0;  // the pending picture request's task id; 0 for none
  bool smsTimingPending_ = false;
  int64_t smsAnswerMs_ = 0;

  // Nothing is posted once uninit has let the executor go.
  zjtasks::ZjCoreExecutor executor_;

  zjtasks::ZjListenerSet<ZjMemberRegisteListener> listeners_;
};

}  // namespace zjmember
